#include <cmath>

#include "gamma/driver.h"

#include "foundations/checks.h"
#include "foundations/cover.h"
#include "foundations/driver_support.h"
#include "foundations/rescaling.h"
#include "gamma/mode_em.h"
#include "gamma/sampler.h"

namespace {

// The pipeline from the statistics on, which both entry points share. The
// statistics and the prior are on the working scale 2^-e of the data (e = 0
// for ordinary data); the reported statistics and the draws of mu are scaled
// back.
Rcpp::List infer_from_statistics(const GammaStats& stats, const GammaPrior& prior,
                                 const FitSettings& settings, int e, SteadyTime t0) {
  const Mode mode = gamma_mode(stats, prior, settings, false);
  check_sampler_mode(mode);
  const Rcpp::List s = sample_gamma(stats, prior, mode, settings.nsamp);
  Rcpp::NumericVector mu_draws = s["mu_sample"];
  scale_draws_back(mu_draws, e, true);

  const GammaPosteriorCentre centre = posterior_centre(stats, prior);
  const Cover cover = cover_at(mode, centre.lambda);
  const double elapsed = seconds_since(t0);
  const double ldetxbarg_data = e == 0 ? stats.ldetxbarg : stats.ldetxbarg + e * std::log(2.0);

  return inference_result(s, cover, std::ldexp(stats.xbar, e), std::ldexp(centre.muhat, e),
                          ldetxbarg_data, elapsed);
}

// Statistics beyond 2^+-500 are worked on at a power-of-two scale, as the
// raw data are. The prior mean moves with them and is checked again there:
// 2^-e mu0 can leave the range of doubles.
Rcpp::List fit_statistics(const GammaStats& stats, const GammaPrior& prior,
                          const FitSettings& settings, SteadyTime t0) {
  double xbar = stats.xbar;
  const int e = rescaling_exponent(&xbar, 1);
  const double ldetxbarg_work =
      e == 0 ? stats.ldetxbarg : stats.ldetxbarg - e * std::log(2.0);
  const GammaStats working{stats.n, std::ldexp(xbar, -e), ldetxbarg_work};
  const GammaPrior working_prior =
      gamma_prior({std::ldexp(prior.mu0, -e), prior.beta, prior.eta, prior.kappa});
  return infer_from_statistics(working, working_prior, settings, e, t0);
}

void check_observations(const Rcpp::NumericVector& x) {
  const int n = static_cast<int>(x.size());
  check_sample_size(n);
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(x[i]) || x[i] <= 0) {
      Rcpp::stop("all observations in x must be finite and > 0 (x[%d] = %f)", i + 1, x[i]);
    }
  }
}

// The statistics of the data as they are (any rescaling acts on them, so that
// the fit from the same statistics draws the same), summed in index order; a
// sum beyond the largest double falls back to a running mean.
GammaStats statistics_of(const Rcpp::NumericVector& x) {
  const int n = static_cast<int>(x.size());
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
  return {n, xbar, sum_log / N};
}

void check_settings(const FitSettings& settings) {
  check_nsamp(settings.nsamp);
  check_tol(settings.tol);
}

}  // namespace

Rcpp::List gamma_inference(const Rcpp::NumericVector& x, const GammaPriorSettings& given,
                           const FitSettings& settings) {
  check_observations(x);
  check_settings(settings);
  const GammaPrior prior = gamma_prior(given);
  return run_guarded(
      [&](SteadyTime t0) { return fit_statistics(statistics_of(x), prior, settings, t0); });
}

Rcpp::List gamma_inference_stats(const GammaStats& stats, const GammaPriorSettings& given,
                                 const FitSettings& settings) {
  check_gamma_sample(stats);
  check_settings(settings);
  const GammaPrior prior = gamma_prior(given);
  return run_guarded([&](SteadyTime t0) { return fit_statistics(stats, prior, settings, t0); });
}

Rcpp::List gamma_inference_stats_or_throw(const GammaStats& stats, const GammaPrior& prior,
                                          const FitSettings& settings) {
  const SteadyTime t0 = std::chrono::steady_clock::now();
  check_gamma_sample(stats);
  return fit_statistics(stats, prior, settings, t0);
}
