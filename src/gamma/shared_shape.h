// The shared-shape model for samples of positive numbers: one gamma shape
// alpha, a mean per sample (see foundations/shared_shape.h).
#ifndef SCATTERSHAPE_GAMMA_SHARED_SHAPE_H
#define SCATTERSHAPE_GAMMA_SHARED_SHAPE_H

#include <RcppArmadillo.h>

#include "foundations/settings.h"
#include "foundations/shared_shape.h"
#include "gamma/prior.h"
#include "gamma/statistics.h"

// The first sample whose statistics no sample can give (sample 0: none).
SampleFault find_sample_fault_gamma(const GammaTable& samples);

// As shared_shape_wishart, with mu_samples a list of K vectors and muhat a vector.
Rcpp::List shared_shape_gamma(const GammaTable& samples, const GammaPrior& prior,
                              const FitSettings& settings);

double shared_logml_gamma(const GammaTable& samples, const GammaPrior& prior);

Rcpp::List compare_samples_gamma(const GammaTable& samples, const GammaPrior& prior);

// list(density, cdf) of the shared alpha's posterior at the points alpha.
Rcpp::List shared_alpha_posterior_gamma(const GammaTable& samples, const GammaPrior& prior,
                                        const Rcpp::NumericVector& alpha);

#endif
