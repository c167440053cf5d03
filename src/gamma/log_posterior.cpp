/*
 * Evaluates log f in two stages: gamma_log_posterior gathers the constants, then at() needs just a
 * few log-gamma calls per alpha. operator() adds the logarithm, and lfafun_gamma runs the whole
 * chain for one value.
 */
#include <cmath>

#include <RcppArmadillo.h>

#include "gamma/log_posterior.h"

GammaLogPosterior gamma_log_posterior(const GammaPrior& prior, const GammaPosteriorCentre& centre) {
  const double kappa = prior.kappa;
  return {centre.N,
          centre.M,
          prior.beta,
          kappa,
          centre.lambda,
          std::log(centre.N),
          std::log(centre.M),
          kappa > 0 ? std::log(kappa) : 0.0};
}

double GammaLogPosterior::operator()(double alpha) const {
  // Tested before the logarithm; the -Inf makes a line search reject the step.
  if (!std::isfinite(alpha) || alpha <= 0) return R_NegInf;
  return at(alpha, std::log(alpha));
}

double GammaLogPosterior::at(double alpha, double log_alpha) const {
  if (!std::isfinite(alpha) || alpha <= 0) return R_NegInf;
  if (kappa == 0) {
    // With N = 2, beta = 0 and alpha = 1 this is 0 - 0 - 2 ln 2 + 0 - lambda.
    return R::lgammafn(N * alpha) - N * R::lgammafn(alpha) - N * alpha * log_N +
           (beta - 1) * log_alpha - alpha * lambda;
  }
  return kappa * alpha * log_kappa +
         (R::lgammafn(M * alpha) - N * R::lgammafn(alpha) - R::lgammafn(kappa * alpha)) -
         M * alpha * log_M + (beta - 1) * log_alpha - alpha * lambda;
}

double lfafun_gamma(double alpha, const GammaStats& stats, const GammaPriorSettings& given) {
  check_gamma_statistics(stats);
  const GammaPrior prior = gamma_prior(given);
  return gamma_log_posterior(prior, posterior_centre(stats, prior))(alpha);
}
