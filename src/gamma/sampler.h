// Rejection sampler of (alpha, mu) for the gamma model, and its theoretical
// acceptance rate by quadrature.
#ifndef SCATTERSHAPE_GAMMA_SAMPLER_H
#define SCATTERSHAPE_GAMMA_SAMPLER_H

#include <RcppArmadillo.h>

#include "foundations/cover.h"
#include "gamma/log_posterior.h"
#include "gamma/prior.h"
#include "gamma/statistics.h"

// A mode handed to the sampler: ahat and mxlfa finite, ahat > 0.
void check_sampler_mode(const Mode& mode);

// alpha from its marginal posterior under the (untruncated) Gamma covering
// density with mode ahat; 1/mu given alpha from its Gamma conditional. For
// a checked mode and a decided prior; the statistics are checked once the
// cover's rate is known to be positive.
Rcpp::List sample_gamma(const GammaStats& stats, const GammaPrior& prior, const Mode& mode,
                        int nsamp);

// The same after checking n, nsamp and the mode, then deciding and checking
// the prior.
Rcpp::List rejection_sampler_gamma(const GammaStats& stats, const GammaPriorSettings& given,
                                   const Mode& mode, int nsamp);

// I g(ahat), I the integral of exp(log f - mxlfa) over alpha > max(0, ahat -
// 500) and g the cover's Gamma(nu_star, rate lambda) density.
double acpt_rate_gamma(const GammaLogPosterior& log_f, const Cover& cover);

#endif
