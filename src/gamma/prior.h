// The prior of (alpha, mu) in the gamma model and what every formula derives
// from it with the statistics.
//
// GammaPriorSettings: the prior as the caller gives it, before it is decided
// and checked.
//
// GammaPrior: improper (beta = 0, eta = 1, kappa = 0; mu0 then carries no
// weight and goes unchecked), or proper with shape beta and rate beta * eta
// on alpha, and 1/mu given alpha Gamma with shape kappa alpha and rate
// kappa alpha mu0 (kappa pseudo-observations of mean mu0).
//
// GammaPosteriorCentre: given alpha, 1/mu is Gamma with shape M alpha and
// rate S alpha, M = n + kappa, S = n xbar + kappa mu0, so that the posterior
// centre of mu is muhat = S / M; lambda, the coefficient of -alpha in the log
// marginal posterior of alpha, is also the rate of the covering density.
#ifndef SCATTERSHAPE_GAMMA_PRIOR_H
#define SCATTERSHAPE_GAMMA_PRIOR_H

#include "gamma/statistics.h"

struct GammaPriorSettings {
  double mu0;
  double beta;
  double eta;
  double kappa;
};

struct GammaPrior {
  bool improper;
  double beta;
  double eta;
  double kappa;
  double mu0;
};

// Decides the prior and checks the hyper-parameters of a proper one.
GammaPrior gamma_prior(const GammaPriorSettings& given);

// The proper prior whatever the settings, with beta, eta and kappa > 0: for
// the marginal likelihood, which has no meaning under the improper one.
GammaPrior proper_gamma_prior(const GammaPriorSettings& given);

// The checks gamma_prior() makes, for a prior built otherwise.
void check_gamma_prior(const GammaPrior& prior);

struct GammaPosteriorCentre {
  double N;       // n, as a double
  double M;       // N + kappa
  double S;       // n xbar + kappa mu0
  double muhat;   // S / M
  double lambda;  // N (ln muhat - ldetxbarg) + beta eta + kappa ln(muhat / mu0)
};

// With kappa = 0 the prior mean carries no weight and is left out of S and
// lambda, so that an unchecked mu0 (0, Inf, NaN) cannot reach them.
GammaPosteriorCentre posterior_centre(const GammaStats& stats, const GammaPrior& prior);

#endif
