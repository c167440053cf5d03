#include <cmath>

#include "gamma/driver.h"

#include "foundations/checks.h"
#include "foundations/driver_support.h"
#include "foundations/rescaling.h"
#include "gamma/log_posterior.h"
#include "gamma/mode_em.h"
#include "gamma/sampler.h"

namespace {

// The pipeline from the statistics on, which both entry points share. xbar,
// ldetxbarg and mu0 are on the working scale 2^-e of the data (e = 0 for
// ordinary data); the reported statistics and the draws of mu are scaled back.
Rcpp::List infer_from_statistics(int n, double xbar, double ldetxbarg, double mu0, double beta,
                                 double eta, double kappa, int nsamp, double tol, bool verbose,
                                 int max_em_iter, int e, SteadyTime t0) {
  const Rcpp::NumericVector mode =
      mode_alphaEM_gamma(n, xbar, ldetxbarg, beta, eta, kappa, mu0, tol, verbose, max_em_iter);
  const double ahat = mode[0];
  const Rcpp::List s =
      rejection_sampler_gamma(n, xbar, ldetxbarg, ahat, mode[1], beta, eta, kappa, mu0, nsamp);
  Rcpp::NumericVector mu_draws = s["mu_sample"];
  scale_draws_back(mu_draws, e, true);

  // Recomputed for the report, summed in this order.
  const double N = n;
  const double muhat = gamma_muhat(n, xbar, kappa, mu0);
  const double cover_rate = beta * eta + (std::log(muhat) - ldetxbarg) * N +
                            gamma_prior_rate_term(muhat, kappa, mu0);
  const double cover_shape = cover_rate * ahat + 1;
  const double elapsed = seconds_since(t0);
  const double ldetxbarg_data = e == 0 ? ldetxbarg : ldetxbarg + e * std::log(2.0);

  return inference_result(s, ahat, std::ldexp(xbar, e), std::ldexp(muhat, e), ldetxbarg_data,
                          cover_shape, cover_rate, elapsed);
}

// Statistics beyond 2^+-500 are worked on at a power-of-two scale, as the
// raw data are.
Rcpp::List fit_statistics(int n, double xbar, double ldetxbarg, double mu0, double beta,
                          double eta, double kappa, int nsamp, double tol, bool verbose,
                          int max_em_iter, SteadyTime t0) {
  const int e = rescaling_exponent(&xbar, 1);
  const double ldetxbarg_work = e == 0 ? ldetxbarg : ldetxbarg - e * std::log(2.0);
  return infer_from_statistics(n, std::ldexp(xbar, -e), ldetxbarg_work, std::ldexp(mu0, -e), beta,
                               eta, kappa, nsamp, tol, verbose, max_em_iter, e, t0);
}

}  // namespace

Rcpp::List gamma_inference(const Rcpp::NumericVector& x, double mu0, double beta, double eta,
                           double kappa, int nsamp, double tol, bool verbose, int max_em_iter) {
  const int n = static_cast<int>(x.size());
  check_sample_size(n);
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(x[i]) || x[i] <= 0) {
      Rcpp::stop("all observations in x must be finite and > 0 (x[%d] = %f)", i + 1, x[i]);
    }
  }
  check_nsamp(nsamp);
  check_tol(tol);
  check_gamma_prior_params(beta, eta, kappa, mu0, is_improper_gamma_prior(beta, eta, kappa));

  return run_guarded([&](SteadyTime t0) {
    // The statistics of the data as they are (any rescaling acts on them, so
    // that the fit from the same statistics draws the same), summed in index
    // order; a sum beyond the largest double falls back to a running mean.
    double sum = 0;
    double sum_log = 0;
    for (int i = 0; i < n; ++i) sum += x[i];
    for (int i = 0; i < n; ++i) sum_log += std::log(x[i]);
    const double N = n;
    double xbar = sum / N;
    if (!std::isfinite(xbar)) {
      xbar = 0;
      for (int i = 0; i < n; ++i) xbar += (x[i] - xbar) / (i + 1);
    }
    return fit_statistics(n, xbar, sum_log / N, mu0, beta, eta, kappa, nsamp, tol, verbose,
                          max_em_iter, t0);
  });
}

namespace {

void check_statistics_call(int n, double xbar, double ldetxbarg, double mu0, double beta,
                           double eta, double kappa, int nsamp, double tol) {
  check_gamma_statistics(n, xbar, ldetxbarg);
  check_jensen_bound(ldetxbarg, std::log(xbar), 1);
  check_nsamp(nsamp);
  check_tol(tol);
  check_gamma_prior_params(beta, eta, kappa, mu0, is_improper_gamma_prior(beta, eta, kappa));
}


}  // namespace

Rcpp::List gamma_inference_stats(int n, double xbar, double ldetxbarg, double mu0, double beta,
                                 double eta, double kappa, int nsamp, double tol, bool verbose,
                                 int max_em_iter) {
  check_statistics_call(n, xbar, ldetxbarg, mu0, beta, eta, kappa, nsamp, tol);
  return run_guarded([&](SteadyTime t0) {
    return fit_statistics(n, xbar, ldetxbarg, mu0, beta, eta, kappa, nsamp, tol, verbose,
                          max_em_iter, t0);
  });
}

Rcpp::List gamma_inference_stats_or_throw(int n, double xbar, double ldetxbarg, double mu0,
                                          double beta, double eta, double kappa, int nsamp,
                                          double tol, int max_em_iter) {
  const SteadyTime t0 = std::chrono::steady_clock::now();
  check_statistics_call(n, xbar, ldetxbarg, mu0, beta, eta, kappa, nsamp, tol);
  return fit_statistics(n, xbar, ldetxbarg, mu0, beta, eta, kappa, nsamp, tol, false, max_em_iter,
                        t0);
}
