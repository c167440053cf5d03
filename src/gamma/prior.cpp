/*
 * Turns the caller's settings into a checked prior, then joins it with the statistics. gamma_prior
 * recognises the improper case, while proper_gamma_prior refuses it; posterior_centre relies on
 * either having run first.
 */
#include <cmath>

#include "gamma/prior.h"

#include "foundations/checks.h"

namespace {

GammaPrior unchecked_prior(const GammaPriorSettings& given, bool improper) {
  // Filled by position, and the two structs order their fields differently: mu0 is first in the
  // settings but last here.
  return {improper, given.beta, given.eta, given.kappa, given.mu0};
}

}  // namespace

void check_gamma_prior(const GammaPrior& prior) {
  check_gamma_prior_params(prior.beta, prior.eta, prior.kappa, prior.mu0, prior.improper);
}

GammaPrior gamma_prior(const GammaPriorSettings& given) {
  // Exact comparisons: beta = 1e-9 already makes the prior a proper one.
  const bool improper = given.eta == 1 && given.kappa == 0 && given.beta == 0;
  const GammaPrior prior = unchecked_prior(given, improper);
  check_gamma_prior(prior);
  return prior;
}

GammaPrior proper_gamma_prior(const GammaPriorSettings& given) {
  const GammaPrior prior = unchecked_prior(given, false);
  check_gamma_prior(prior);
  if (!(prior.beta > 0) || !(prior.eta > 0) || !(prior.kappa > 0)) {
    Rcpp::stop("the marginal likelihood needs a proper prior: beta, eta and kappa must be > 0 "
               "(got beta = %f, eta = %f, kappa = %f)", prior.beta, prior.eta, prior.kappa);
  }
  return prior;
}

GammaPosteriorCentre posterior_centre(const GammaStats& stats, const GammaPrior& prior) {
  const double N = stats.n;
  const double kappa = prior.kappa;
  const double weighted = stats.xbar * N;
  const double S = kappa == 0 ? weighted : weighted + prior.mu0 * kappa;
  const double M = N + kappa;
  const double muhat = S / M;
  // Negative when muhat < mu0. With n = 4, xbar = 2, kappa = 1 and mu0 = 7, S = 15, M = 5, muhat =
  // 3 and this is ln(3/7) = -0.847.
  const double prior_rate = kappa == 0 ? 0.0 : std::log(muhat / prior.mu0) * kappa;
  const double lambda =
      (std::log(muhat) - stats.ldetxbarg) * N + prior.eta * prior.beta + prior_rate;
  return {N, M, S, muhat, lambda};
}
