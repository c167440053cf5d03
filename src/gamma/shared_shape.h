// The shared-shape model for samples of positive numbers: one gamma shape
// alpha, a mean per sample (see foundations/shared_shape.h).
#ifndef SCATTERSHAPE_GAMMA_SHARED_SHAPE_H
#define SCATTERSHAPE_GAMMA_SHARED_SHAPE_H

#include <RcppArmadillo.h>

#include "foundations/settings.h"
#include "foundations/shared_shape.h"

// The statistics of K samples: counts, means, mean logs (a view of the
// caller's vectors).
struct GammaSamples {
  const Rcpp::IntegerVector& n;
  const Rcpp::NumericVector& xbar;
  const Rcpp::NumericVector& ldetxbarg;
};

// The improper prior is beta = 0, eta = 1, kappa = 0, as in a single fit.
struct GammaSharedPrior {
  double mu0;
  double beta;
  double eta;
  double kappa;
};

SampleFault find_sample_fault_gamma(const GammaSamples& samples);

// As shared_shape_wishart, with mu_samples a list of K vectors and muhat a vector.
Rcpp::List shared_shape_gamma(const GammaSamples& samples, const GammaSharedPrior& prior,
                              const FitSettings& settings);

double shared_logml_gamma(const GammaSamples& samples, const GammaSharedPrior& prior);

Rcpp::List compare_samples_gamma(const GammaSamples& samples, const GammaSharedPrior& prior);

// list(density, cdf) of the shared alpha's posterior at the points alpha.
Rcpp::List shared_alpha_posterior_gamma(const GammaSamples& samples, const GammaSharedPrior& prior,
                                  const Rcpp::NumericVector& alpha);

#endif
