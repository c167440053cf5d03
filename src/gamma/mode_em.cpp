#include <cmath>

#include "gamma/mode_em.h"

#include "foundations/checks.h"
#include "foundations/mode_polish.h"
#include "foundations/posterior_integral.h"
#include "foundations/r_memory.h"
#include "gamma/log_posterior.h"

namespace {

const int max_halvings = 200;

}  // namespace

Rcpp::NumericVector mode_alphaEM_gamma(int n, double xbar, double ldetxbarg, double beta,
                                       double eta, double kappa, double mu0, double tol,
                                       bool verbose, int max_em_iter) {
  check_gamma_statistics(n, xbar, ldetxbarg);
  check_tol(tol);
  check_gamma_prior_params(beta, eta, kappa, mu0, is_improper_gamma_prior(beta, eta, kappa));

  const double N = n;
  const double M = N + kappa;
  const double muhat = gamma_muhat(n, xbar, kappa, mu0);
  const double lambda = gamma_lambda(n, xbar, ldetxbarg, beta, eta, kappa, mu0);
  const double v = 0.5 * N;
  const double u = v + beta - 1;
  if (n == 2 && kappa == 0 && beta == 0) {
    Rcpp::stop(
        "Posterior mode (gamma/p=1, improper prior) has no interior stationary point for n = 2: "
        "the log-posterior's supremum sits exactly at the domain boundary alpha = 0 for ANY "
        "dataset in this regime -- this is a structural property of the model at n = 2, not a "
        "data-dependent numerical issue. Consider using more data or switching to a proper prior "
        "(supply beta, eta, kappa, mu0).");
  }
  const GammaLogPosterior log_f = gamma_log_posterior(n, xbar, ldetxbarg, beta, eta, kappa, mu0);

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
      D = (std::log(muhat * (a_t * M)) - R::digamma(a_t * M)) * M +
          (beta * eta - N * ldetxbarg - kappa * std::log(mu0));
      L = ((N - 1) * 0.5 + beta) / D;
      U = (N + beta) / D;
    }
    if (verbose) {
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
      const double q = Q1fun_gamma(a_t, a_t, n, xbar, ldetxbarg, beta, eta, kappa, mu0);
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
    a = a_new;
    f = f_new;
    if (i >= max_em_iter) {
      if (change <= tol) break;
      Rcpp::stop(non_convergence, max_em_iter, a, change, tol);
    }
  }
  if (i > 0) {  // a start value handed back unchanged (tol >= 999) stays as it is
    const ModePoint mode = polish_mode(log_f, 0.0, cover_spread(a, lambda), ModePoint{a, f});
    a = mode.alpha;
    f = mode.log_f;
  }
  return Rcpp::NumericVector::create(a, f);
}
