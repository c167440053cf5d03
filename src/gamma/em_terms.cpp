/*
 * Steers the ascent in gamma_mode: em_constants gathers the terms free of alpha before the loop,
 * and em_direction combines them with digamma terms at an iterate inside the bounds.
 * em_direction_at rebuilds both from the statistics and the prior for a single alpha.
 */
#include <cmath>

#include "gamma/em_terms.h"

EmConstants em_constants(const GammaStats& stats, const GammaPrior& prior) {
  const double N = stats.n;
  const double kappa = prior.kappa;
  const double data_rate = prior.beta * prior.eta - N * stats.ldetxbarg;
  // Returns before either logarithm, since mu0 may be unchecked here and ln(0) is infinite.
  if (kappa == 0) return {R_NaN, data_rate};
  return {data_rate - kappa * std::log(prior.mu0),
          data_rate - kappa * std::log(kappa * prior.mu0)};
}

double em_direction(const GammaLogPosterior& log_f, double muhat, double score_constant, double a) {
  const double N = log_f.N;
  const double M = log_f.M;
  const double beta = log_f.beta;
  const double kappa = log_f.kappa;
  if (kappa > 0) {
    // N + kappa and -M cancel in exact arithmetic; both are kept.
    return (beta - 1) / a + M * std::log(a) + N + kappa - N * R::digamma(a) -
           kappa * R::digamma(kappa * a) - score_constant - M -
           M * (std::log(muhat * a * M) - R::digamma(a * M));
  }
  // With kappa = 0, M is N and kappa digamma(kappa a) would be 0 times a pole.
  return (beta - 1) / a + N * std::log(a) - N * R::digamma(a) - score_constant -
         N * (std::log(muhat * a * N) - R::digamma(a * N));
}

double em_direction_at(const GammaStats& stats, const GammaPrior& prior, double alpha) {
  const GammaPosteriorCentre centre = posterior_centre(stats, prior);
  return em_direction(gamma_log_posterior(prior, centre), centre.muhat,
                      em_constants(stats, prior).score, alpha);
}
