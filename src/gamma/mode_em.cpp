#include <cmath>
#include <limits>

#include "gamma/mode_em.h"

#include "foundations/checks.h"
#include "foundations/cover_check.h"
#include "foundations/mode_polish.h"
#include "foundations/posterior_integral.h"
#include "foundations/r_memory.h"
#include "gamma/em_terms.h"
#include "gamma/log_posterior.h"
#include "gamma/prior.h"

namespace {

const int max_halvings = 200;

// The first two derivatives of log f in alpha, from digamma and trigamma.
// Near the mode the score is a difference of terms of the order of lambda,
// so it keeps about 16 - log10(lambda) digits, where log f itself, whose
// terms are of the order of lambda alpha, resolves the mode only to the square
// root of its rounding relative to the curvature.
struct ScoreCurvature {
  double score;
  double curvature;
};

ScoreCurvature score_curvature(const GammaLogPosterior& log_f, double alpha) {
  const double N = log_f.N;
  const double M = log_f.M;
  const double kappa = log_f.kappa;
  const double prior = (log_f.beta - 1) / alpha;
  if (kappa == 0) {
    return {N * (R::digamma(N * alpha) - R::digamma(alpha) - log_f.log_N) + prior - log_f.lambda,
            N * N * R::trigamma(N * alpha) - N * R::trigamma(alpha) - prior / alpha};
  }
  return {M * (R::digamma(M * alpha) - log_f.log_M) - N * R::digamma(alpha) -
              kappa * (R::digamma(kappa * alpha) - log_f.log_kappa) + prior - log_f.lambda,
          M * M * R::trigamma(M * alpha) - N * R::trigamma(alpha) -
              kappa * kappa * R::trigamma(kappa * alpha) - prior / alpha};
}

// How far above 0 the sampler's log ratio of target to cover can reach when
// the mode is taken at alpha: about the score s times the distance t from
// alpha plus half the curvature h of log target - log cover times t^2,
// over 8 cover spreads each side (beyond 6 lies less than 1e-9 of the
// proposals).
double worst_log_ratio(const GammaLogPosterior& log_f, double alpha, const ScoreCurvature& d) {
  const double spread = cover_spread(alpha, log_f.lambda);
  const double h = d.curvature + log_f.lambda / alpha;  // the cover's log density has -lambda / alpha
  const double right = 8 * spread;
  const double left = std::min(right, alpha);
  const auto r = [&](double t) { return d.score * t + 0.5 * h * t * t; };
  double worst = std::max(r(right), r(-left));
  if (h < 0) {
    const double t = -d.score / h;
    if (t > -left && t < right) worst = std::max(worst, r(t));
  }
  return worst;
}

// When the posterior is narrow (a strong prior: beta of 1e5 and more), a mode
// polished on log f alone can leave a score whose linear error over the
// cover's reach exceeds the sampler's rounding allowance. There the mode is
// moved to the root of the score by Newton steps kept inside a bracket,
// until that error is a thousandth of the allowance. A mode already good
// enough is returned unchanged, to the last bit.
ModePoint polish_to_cover(const GammaLogPosterior& log_f, ModePoint mode) {
  if (!std::isfinite(mode.alpha) || !(mode.alpha > 0) || !(log_f.lambda > 0)) return mode;
  const double tolerance = cover_tolerance(log_f.M, 1, mode.alpha);
  ScoreCurvature d = score_curvature(log_f, mode.alpha);
  if (!std::isfinite(d.score) || !(worst_log_ratio(log_f, mode.alpha, d) > 0.5 * tolerance)) {
    return mode;
  }
  // A bracket [lo, hi] with a positive score at lo and a negative one at hi.
  const double spread = cover_spread(mode.alpha, log_f.lambda);
  double lo = mode.alpha, hi = mode.alpha;
  double step = 1e-3 * spread;
  for (int k = 0; k < 200; ++k) {
    if (d.score > 0) {
      const double next = hi + step;
      if (!(score_curvature(log_f, next).score > 0)) { hi = next; break; }
      lo = hi = next;
    } else {
      const double next = std::max(0.5 * lo, lo - step);
      if (!(score_curvature(log_f, next).score < 0)) { lo = next; break; }
      lo = hi = next;
    }
    step *= 2;
  }
  if (!(lo < hi)) return mode;
  double best = mode.alpha;
  double best_score = std::fabs(d.score);
  double a = std::min(std::max(mode.alpha, lo), hi);
  for (int k = 0; k < 100; ++k) {
    poll_interrupt(k, 6);
    d = score_curvature(log_f, a);
    if (!std::isfinite(d.score)) break;
    if (std::fabs(d.score) < best_score) {
      best = a;
      best_score = std::fabs(d.score);
    }
    if (!(worst_log_ratio(log_f, a, d) > 1e-3 * tolerance)) break;
    if (d.score > 0) lo = a; else hi = a;
    double next = d.curvature < 0 ? a - d.score / d.curvature : 0.5 * (lo + hi);
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    if (next == a || hi - lo <= 4 * std::numeric_limits<double>::epsilon() * hi) break;
    a = next;
  }
  if (best == mode.alpha) return mode;
  return ModePoint{best, log_f(best)};
}

// Whether an EM step that changed log f by f_change (more than tol) changed
// it only by rounding: log f sums terms as large as beta ln(alpha), lambda
// alpha and ln Gamma(M alpha), and once their rounding exceeds tol (beta of
// 1e6 and more) the ascent can go on trading ulps for ever. It has settled
// when the change is within 64 roundings of those terms and the score puts
// the mode within a hundredth of the posterior's spread (the polish that
// follows the ascent takes it the rest of the way).
bool settled_but_for_rounding(const GammaLogPosterior& log_f, double alpha, double f_change) {
  const double M = log_f.M;
  const double terms = std::fabs((log_f.beta - 1) * std::log(alpha)) +
                       alpha * std::fabs(log_f.lambda) + std::fabs(R::lgammafn(M * alpha)) +
                       log_f.N * std::fabs(R::lgammafn(alpha)) +
                       (log_f.kappa > 0 ? std::fabs(R::lgammafn(log_f.kappa * alpha)) : 0.0) +
                       M * alpha * (std::fabs(log_f.log_M) + std::fabs(log_f.log_kappa));
  if (!(f_change <= 64 * std::numeric_limits<double>::epsilon() * terms)) return false;
  const double score = score_curvature(log_f, alpha).score;
  return std::fabs(score) * cover_spread(alpha, log_f.lambda) <= 1e-2;
}


}  // namespace

Mode gamma_mode(const GammaStats& stats, const GammaPrior& prior, const FitSettings& settings,
                bool settle_at_rounding) {
  const GammaPosteriorCentre centre = posterior_centre(stats, prior);
  const double N = centre.N;
  const double M = centre.M;
  const double muhat = centre.muhat;
  const double lambda = centre.lambda;
  const double beta = prior.beta;
  const double kappa = prior.kappa;
  const double v = 0.5 * N;
  const double u = v + beta - 1;
  if (stats.n == 2 && kappa == 0 && beta == 0) {
    Rcpp::stop(
        "Posterior mode (gamma/p=1, improper prior) has no interior stationary point for n = 2: "
        "the log-posterior's supremum sits exactly at the domain boundary alpha = 0 for ANY "
        "dataset in this regime -- this is a structural property of the model at n = 2, not a "
        "data-dependent numerical issue. Consider using more data or switching to a proper prior "
        "(supply beta, eta, kappa, mu0).");
  }
  const GammaLogPosterior log_f = gamma_log_posterior(prior, centre);
  const EmConstants constants = em_constants(stats, prior);
  const double tol = settings.tol;
  const int max_em_iter = settings.max_em_iter;

  // Starting value: a root of a quadratic approximation to the score.
  double w = u / lambda;
  bool fallback_checked = false;
  if (kappa > 0) {
    const double K = (1 / kappa + N) * (12 * lambda) + 36 * u * u;
    if (K < 0) {
      w = std::max(v, 1.0);
      fallback_checked = true;
    } else {
      w = std::sqrt(K) / (12 * lambda) + u / (lambda + lambda);
    }
  }
  if (!fallback_checked && (!std::isfinite(w) || w <= 0)) w = std::max(v, 1.0);

  double a = w;
  double f = log_f(w);
  double change = 999;
  int i = 0;
  const char* non_convergence =
      "mode_alphaEM_gamma failed to converge within max_em_iter = %d iterations (last alpha = "
      "%.6f, |change| = %.3e > tol = %.3e).";
  if (max_em_iter <= 0 && !(change <= tol)) Rcpp::stop(non_convergence, max_em_iter, a, change, tol);

  while (max_em_iter > 0 && !(change <= tol)) {
    poll_interrupt(i, 8);
    const double a_t = a;
    // EM bounds [L, U] on the next iterate.
    double D, L, U;
    if (kappa == 0) {
      D = (std::log(a_t * N) - R::digamma(a_t * N)) * N + lambda;
      L = u / D;
      U = (N + beta - 1) / D;
    } else {
      D = (std::log(muhat * (a_t * M)) - R::digamma(a_t * M)) * M + constants.bound;
      L = ((N - 1) * 0.5 + beta) / D;
      U = (N + beta) / D;
    }
    if (settings.verbose) {
      Rcpp::Rcout << "em_iter=" << i << "  a=" << a_t << "  bounds=[" << L << ", " << U << "]"
                  << std::endl;
    }
    double a_p = L > a_t ? L : a_t;
    if (a_t > U) a_p = U;
    const double f_p = log_f(a_p);

    double a_new = a_p;
    double f_new = f_p;
    if (L <= a_t && a_t <= U) {
      // Inside the bounds: step towards the end the score points to, halving
      // until log f does not decrease.
      const double q = em_direction(log_f, muhat, constants.score, a_t);
      double step = (q < 0 ? L : U) - a_t;
      bool improved = false;
      for (int t = 0; t < max_halvings && !improved; ++t) {
        const double a_try = a_t + step;
        const double f_try = log_f(a_try);
        if (std::isfinite(f_try) && f_try >= f_p) {
          a_new = a_try;
          f_new = f_try;
          improved = true;
        } else {
          step *= 0.5;
        }
      }
      if (!improved) {
        Rcpp::stop("mode_alphaEM_gamma: line search did not find an improving step after %d "
                   "halvings near alpha = %.6f",
                   max_halvings, a_t);
      }
    }
    change = std::max(std::fabs(f_new - f), std::fabs(a_new - a_t));
    ++i;
    const bool last = i >= max_em_iter;
    const bool rounding_only = (settle_at_rounding || last) && !(change <= tol) &&
                               settled_but_for_rounding(log_f, a_new, std::fabs(f_new - f));
    a = a_new;
    f = f_new;
    if (rounding_only) break;
    if (last) {
      if (change <= tol) break;
      Rcpp::stop(non_convergence, max_em_iter, a, change, tol);
    }
  }
  if (i > 0) {  // a start value handed back unchanged (tol >= 999) stays as it is
    const ModePoint mode =
        polish_to_cover(log_f, polish_mode(log_f, 0.0, cover_spread(a, lambda), ModePoint{a, f}));
    a = mode.alpha;
    f = mode.log_f;
  }
  return {a, f};
}

Rcpp::NumericVector mode_alphaEM_gamma(const GammaStats& stats, const GammaPriorSettings& given,
                                       const FitSettings& settings) {
  check_gamma_statistics(stats);
  check_tol(settings.tol);
  const Mode mode = gamma_mode(stats, gamma_prior(given), settings, false);
  return Rcpp::NumericVector::create(mode.ahat, mode.mxlfa);
}
