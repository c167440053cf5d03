// One EM skeleton serves both priors: a bracketed Newton M-step solving
// Q1(alpha | alpha_t) = 0, a one-halving safeguard against a fall of the log
// marginal posterior, a change test and a boundary test. What differs between
// the priors (log posterior, c^t, bracket, Q1, Q2 and the messages) is supplied
// by ImproperSteps or ProperSteps.
#include <cmath>

#include "wishart/mode_em.h"

#include "foundations/checks.h"
#include "foundations/int_product.h"
#include "foundations/ldet.h"
#include "foundations/mode_polish.h"
#include "foundations/posterior_integral.h"
#include "foundations/multigamma.h"
#include "wishart/em_terms.h"
#include "wishart/log_posterior.h"
#include "wishart/near_bound.h"
#include "wishart/prior.h"

namespace {

struct Bracket {
  double lo;
  double hi;
};

// The clamps pass a NaN proposal through unchanged, so that the safeguard
// rather than a clamp rejects it.
double clamp_below(double x, double lo) { return x < lo ? lo : x; }
double clamp_above(double x, double hi) { return x > hi ? hi : x; }

// Each prior's steps extend its log posterior, whose fields (n, p, the
// statistics and the hyper-parameters) they read.
struct ImproperSteps : WishartLogPosterior {
  double b;
  const WishartStats& stats;

  ImproperSteps(const WishartLogPosterior& log_f, const WishartStats& stats)
      : WishartLogPosterior(log_f), b(domain_bound(log_f.p)), stats(stats) {}

  double lfa(double a) const { return (*this)(a); }
  double ct(double alpha_t) const {
    if (n * alpha_t <= b) Rcpp::stop("a must be > (p-1)/2");
    const double ct = compute_ct_improper(stats, alpha_t);
    if (ct <= 0) Rcpp::stop("c^t is non-positive in improper mode finder");
    return ct;
  }
  Bracket bracket(double ct) const {
    const double lo = std::max(b + 1e-8, b + (n - 2) / (2 * ct));
    const double hi =
        std::max(lo + 1e-8, b + (int_product(n, p, p + 1) - 2) / (2 * ct));
    return {lo, hi};
  }
  double q1(double a, double ct) const { return q1_improper_given_ct(a, n, p, ct); }
  double q2(double a) const { return Q2fun_improper(a, n, p); }

  const char* non_convergence_message() const {
    return "mode_alphaEM (improper prior) failed to converge within max_em_iter = %d iterations "
           "(last alpha = %.6f, |change| = %.3e > tol = %.3e). Try increasing max_em_iter, or "
           "check whether n and p are large enough to be informative.";
  }
  const char* boundary_message() const {
    return "Posterior mode (improper prior) converged to the domain boundary alpha = (p-1)/2 = "
           "%.4f (alpha - bound = %.3e) rather than an interior point. The improper prior is "
           "singular at this boundary, so no proper posterior mode exists here -- n = %d "
           "observations is likely too few relative to p = %d. Consider using more data or "
           "switching to the proper prior (supply beta, eta, kappa, mu0).";
  }
};

struct ProperSteps : WishartLogPosterior {
  double b;

  explicit ProperSteps(const WishartLogPosterior& log_f)
      : WishartLogPosterior(log_f), b(domain_bound(log_f.p)) {}

  double lfa(double a) const { return (*this)(a); }
  double ct(double alpha_t) const {
    if ((n + kappa) * alpha_t <= b) Rcpp::stop("a must be > (p-1)/2");
    const double ct = compute_ct(*this, alpha_t);
    if (ct <= 0) Rcpp::stop("c^t is non-positive in proper mode finder");
    return ct;
  }
  Bracket bracket(double ct) const {
    // This lower candidate bounds alpha itself, not alpha - b.
    const double n1 = int_product(p, n + 1LL);
    const double lower = beta <= 1 ? n1 / (2 * ct) : (2 * (beta - 1) + n1) / (2 * ct);
    const double lo = std::max(b + 1e-8, lower);
    const double hi = std::max(
        lo + 1e-8,
        b + (0.5 * int_product(n, p, p + 1) + (beta - 1) + 0.5 * int_product(p, p + 1)) / ct);
    return {lo, hi};
  }
  double q1(double a, double ct) const { return q1_proper_given_ct(*this, a, ct); }
  double q2(double a) const { return Q2fun_proper(*this, a); }

  const char* non_convergence_message() const {
    return "mode_alphaEM (proper prior) failed to converge within max_em_iter = %d iterations "
           "(last alpha = %.6f, |change| = %.3e > tol = %.3e). Try increasing max_em_iter, or "
           "check whether the prior and data are in extreme conflict.";
  }
  const char* boundary_message() const {
    return "Posterior mode (proper prior) converged to the truncation boundary alpha = (p-1)/2 = "
           "%.4f (alpha - bound = %.3e) rather than an interior point, indicating the truncation "
           "is binding. This usually means the prior and data are in strong conflict, or n = %d "
           "is too small relative to p = %d. Consider revisiting the prior (beta, eta) or "
           "gathering more data.";
  }
};

// A mode is on the boundary only when the log posterior does not turn
// below it: no point between b and alpha, halfway, where it is lower (the
// point itself not told from b or alpha in double precision counts as no
// turn). The density vanishes at the bound like (alpha - b)^e0 with e0 > 0
// for n >= 2, so a mode found by the search is interior unless it lies
// closer to b than doubles can tell.
template <typename Steps>
bool interior_mode(const Steps& steps, double b, double alpha, double lfa) {
  if (!(alpha > b) || !std::isfinite(lfa)) return false;
  const double left = b + 0.5 * (alpha - b);
  if (!(left > b && left < alpha)) return false;
  return steps.lfa(left) < lfa;
}

// Newton iteration on Q1(. | alpha_t) = 0 inside [lo, hi], from alpha_t.
template <typename Steps>
double newton_m_step(const Steps& steps, double alpha_t, double ct, const Bracket& br, double tol,
                     int max_nr_iter) {
  double a = alpha_t;
  double step = 999;
  for (int it = 0; step > tol && it < max_nr_iter; ++it) {
    poll_interrupt(it, 8);
    const double q1 = steps.q1(a, ct);
    const double q2 = steps.q2(a);
    if (q2 >= 0) return q1 > 0 ? br.hi : br.lo;  // no concavity: jump to the end Q1 points to
    const double a_new = clamp_above(clamp_below(a - q1 / q2, br.lo + 1e-8), br.hi);
    step = std::fabs(a_new - a);
    a = a_new;
  }
  return a;
}

// alpha starts at a0 with log posterior lfa0 (already evaluated by the caller).
template <typename Steps>
Mode em_mode(const Steps& steps, double a0, double lfa0, const FitSettings& settings) {
  const double tol = settings.tol;
  const int max_em_iter = settings.max_em_iter;
  const double b = steps.b;
  double alpha = a0;
  double lfa = lfa0;
  double change = 999;
  int k = 0;
  if (max_em_iter < 1 && change > tol) {
    Rcpp::stop(steps.non_convergence_message(), max_em_iter, alpha, change, tol);
  }
  while (max_em_iter >= 1 && change > tol) {
    poll_interrupt(k, 8);
    const double alpha_t = alpha;
    const double ct = steps.ct(alpha_t);
    const Bracket br = steps.bracket(ct);
    if (settings.verbose) {
      Rcpp::Rcout << "em_iter=" << k << "  a=" << alpha_t << "  bounds=[" << br.lo << ", "
                  << br.hi << "]" << std::endl;
    }
    double a = newton_m_step(steps, alpha_t, ct, br, tol, settings.max_nr_iter);

    double lfa_new = steps.lfa(a);
    if (lfa > lfa_new) {  // the posterior fell: try halfway back, once
      const double a_mid = (a + alpha_t) / 2;
      const double lfa_mid = steps.lfa(a_mid);
      if (lfa_mid > lfa) {
        a = a_mid;
        lfa_new = lfa_mid;
      } else {
        a = alpha_t;
        lfa_new = lfa;
      }
    }
    change = std::max(std::fabs(lfa_new - lfa), std::fabs(a - alpha_t));
    ++k;
    alpha = a;
    lfa = lfa_new;
    if (k >= max_em_iter) {
      if (change > tol) {
        Rcpp::stop(steps.non_convergence_message(), max_em_iter, alpha, change, tol);
      }
      break;
    }
  }
  if (k > 0) {  // a start value handed back unchanged (tol >= 999) stays as it is
    const ModePoint mode = polish_mode(steps, b, cover_spread(alpha, steps.rate),
                                       ModePoint{alpha, lfa});
    alpha = mode.alpha;
    lfa = mode.log_f;
    if (mode_near_bound(alpha, b, steps.rate)) {
      // Close to the bound the search runs in t = alpha - b, whose relative
      // digits a search in alpha loses.
      const auto log_f_t = [&](double t) { return steps.lfa(b + t); };
      const ModePoint in_t = polish_mode(log_f_t, 0.0, cover_spread(alpha, steps.rate),
                                         ModePoint{alpha - b, lfa});
      if (in_t.log_f > lfa) {
        alpha = b + in_t.alpha;
        lfa = steps.lfa(alpha);
      }
    }
    if (!interior_mode(steps, b, alpha, lfa)) {
      Rcpp::stop(steps.boundary_message(), b, alpha - b, steps.n, steps.p);
    }
  } else if (alpha - b < 1e-4) {  // an unsearched start value
    Rcpp::stop(steps.boundary_message(), b, alpha - b, steps.n, steps.p);
  }
  return {alpha, lfa};
}

}  // namespace

Mode mode_alphaEM_improper(const WishartStats& stats, const WishartLogPosterior& log_f,
                           const FitSettings& settings) {
  const int n = stats.n;
  const int p = stats.p;
  const double b = domain_bound(p);
  const double ldet_xbar = log_f.ldet_muhat;
  const double lambda = n * (ldet_xbar - stats.ldetxbarg);
  if (!(lambda > 1e-8)) {  // also catches a NaN lambda
    Rcpp::stop(
        "lambda = n*(log|xbar| - mean(log|X_i|)) is numerically zero or negative (%.3e). By "
        "Jensen's inequality this is always >= 0, with equality only when the observations in X "
        "are exactly identical to one another (merely proportional observations, e.g. X and "
        "2*X, do NOT trigger this -- log-det is strictly concave, so any genuine difference "
        "between observations keeps this quantity strictly positive). The improper prior's "
        "posterior for alpha has no well-defined upper tail in this regime -- check X for "
        "duplicated or near-duplicated observations.",
        lambda);
  }
  double a0 = b + (n * ((p + 1.0) * (p + 1.0) + 2) - 12) / (8 * lambda);
  if (!std::isfinite(a0) || a0 <= b) a0 = b + std::max(p * 0.5, 1.0);

  const ImproperSteps steps(log_f, stats);
  return em_mode(steps, a0, steps.lfa(a0), settings);
}

Mode mode_alphaEM_proper(const WishartLogPosterior& log_f, const FitSettings& settings) {
  const int n = log_f.n;
  const int p = log_f.p;
  const double beta = log_f.beta;
  const double b = domain_bound(p);

  // Starting value: the average of two approximate stationary points, with
  // S the coefficient of alpha in lfafun_proper.
  const double S = log_f.rate;
  const double p_squared_terms = static_cast<double>(
      static_cast<long long>(n) * p * p + static_cast<long long>(n) * p + p * p + p);
  const double A1 = b + (0.5 * p_squared_terms + (beta - 1)) / S;
  const double A2 = (beta - 1 - p - 0.5 * int_product(p, p - 1) > 0)
                        ? ((beta - 1 - p) - 0.5 * int_product(p, p + static_cast<long long>(n))) / S
                        : b;
  double a0 = (A1 + A2) / 2;
  if (!(std::isfinite(a0) && a0 > b && S > 1e-8)) a0 = b + std::max(p * 0.5, 1.0);

  const ProperSteps steps(log_f);
  return em_mode(steps, a0, steps.lfa(a0), settings);
}

Mode find_mode(const WishartStats& stats, const WishartLogPosterior& log_f,
               const FitSettings& settings) {
  return log_f.improper ? mode_alphaEM_improper(stats, log_f, settings)
                        : mode_alphaEM_proper(log_f, settings);
}

Rcpp::NumericVector mode_alphaEM(const WishartStats& stats, const PriorSettings& given,
                                 const FitSettings& settings) {
  check_dimension(stats.p);
  check_sample_size(stats.n);
  check_finite_square(stats.xbar, stats.p, "xbar");
  check_finite(stats.ldetxbarg, "ldetxbarg");
  check_tol(settings.tol);
  check_iteration_limits(settings.max_em_iter, settings.max_nr_iter);
  const WishartPrior prior = wishart_prior(given, stats.p);
  const WishartLogPosterior log_f =
      wishart_log_posterior(stats, prior, posterior_centre(stats, prior));
  const Mode mode = find_mode(stats, log_f, settings);
  return Rcpp::NumericVector::create(mode.ahat, mode.mxlfa);
}
