#include <cmath>

#include "gamma/driver.h"

#include "foundations/checks.h"
#include "foundations/driver_support.h"
#include "foundations/rescaling.h"
#include "gamma/log_posterior.h"
#include "gamma/mode_em.h"
#include "gamma/sampler.h"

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
    // Extreme data are worked on at a power-of-two scale: see rescaling.h.
    // 2^-e itself may not be a double: each value is scaled by ldexp.
    const int e = rescaling_exponent(x.begin(), static_cast<std::size_t>(n));
    const double mu0_work = std::ldexp(mu0, -e);
    double sum = 0;
    double sum_log = 0;
    for (int i = 0; i < n; ++i) sum += std::ldexp(x[i], -e);
    for (int i = 0; i < n; ++i) sum_log += std::log(std::ldexp(x[i], -e));
    const double N = n;
    const double xbar = sum / N;
    const double ldetxbarg = sum_log / N;

    const Rcpp::NumericVector mode = mode_alphaEM_gamma(n, xbar, ldetxbarg, beta, eta, kappa,
                                                        mu0_work, tol, verbose, max_em_iter);
    const double ahat = mode[0];
    const Rcpp::List s = rejection_sampler_gamma(n, xbar, ldetxbarg, ahat, mode[1], beta, eta,
                                                 kappa, mu0_work, nsamp);
    Rcpp::NumericVector mu_draws = s["mu_sample"];
    scale_draws_back(mu_draws, e, true);

    // Recomputed for the report, summed in this order.
    const double muhat = gamma_muhat(n, xbar, kappa, mu0_work);
    const double cover_rate = beta * eta + (std::log(muhat) - ldetxbarg) * N +
                              gamma_prior_rate_term(muhat, kappa, mu0_work);
    const double cover_shape = cover_rate * ahat + 1;
    const double elapsed = seconds_since(t0);
    const double ldetxbarg_data = e == 0 ? ldetxbarg : ldetxbarg + e * std::log(2.0);

    return inference_result(s, ahat, std::ldexp(xbar, e), std::ldexp(muhat, e), ldetxbarg_data,
                            cover_shape, cover_rate, elapsed);
  });
}
