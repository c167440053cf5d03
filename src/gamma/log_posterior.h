// The gamma model (p = 1): each observation is gamma with shape alpha and
// mean mu. The log marginal posterior of alpha, log f.
#ifndef SCATTERSHAPE_GAMMA_LOG_POSTERIOR_H
#define SCATTERSHAPE_GAMMA_LOG_POSTERIOR_H

#include "gamma/prior.h"
#include "gamma/statistics.h"

// log f(alpha) with everything that does not depend on alpha computed once
// from the prior and the posterior centre: the target of the mode finder and
// the sampler, and the integrand of the acceptance rate and the marginal
// likelihood.
struct GammaLogPosterior {
  double N;
  double M;  // N + kappa
  double beta;
  double kappa;
  double lambda;
  double log_N;
  double log_M;
  double log_kappa;  // 0 when kappa = 0

  double operator()(double alpha) const;
  // The same with ln(alpha) already known (the sampler shares it with its cover).
  double at(double alpha, double log_alpha) const;
};

GammaLogPosterior gamma_log_posterior(const GammaPrior& prior, const GammaPosteriorCentre& centre);

// log f(alpha) after checking the statistics, then deciding and checking the prior.
double lfafun_gamma(double alpha, const GammaStats& stats, const GammaPriorSettings& given);

#endif
