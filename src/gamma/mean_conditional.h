// A draw of the gamma model's mean given alpha: 1/mu given alpha is Gamma
// with shape (n + kappa) alpha and rate (n xbar + kappa mu0) alpha.
#ifndef SCATTERSHAPE_GAMMA_MEAN_CONDITIONAL_H
#define SCATTERSHAPE_GAMMA_MEAN_CONDITIONAL_H

#include <RcppArmadillo.h>

#include "gamma/prior.h"

inline double draw_mean_given_alpha(const GammaPosteriorCentre& centre, double alpha) {
  return 1 / R::rgamma(centre.M * alpha, 1 / (centre.S * alpha));
}

#endif
