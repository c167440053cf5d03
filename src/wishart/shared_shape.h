// The shared-shape model for samples of SPD matrices: one alpha, a mean per
// sample (see foundations/shared_shape.h for the log posterior).
#ifndef SCATTERSHAPE_WISHART_SHARED_SHAPE_H
#define SCATTERSHAPE_WISHART_SHARED_SHAPE_H

#include <RcppArmadillo.h>

#include "foundations/shared_shape.h"

// The statistics of K samples: counts, means (p x p x K), mean log-determinants.
struct WishartSamples {
  const Rcpp::NumericVector& n;
  const arma::cube& xbar;
  const Rcpp::NumericVector& ldetxbarg;
};

// The prior every sample's mean and the shared alpha take; mu0 is the
// identity when none is given.
struct WishartSharedPrior {
  bool improper;
  arma::mat mu0;
  double beta;
  double eta;
  double kappa;
};

// The first sample whose statistics no sample can give (sample 0: none).
SampleFault find_sample_fault_wishart(const WishartSamples& samples);

// list(results = list(alpha_samples, mu_samples (a list of K p x p x nsamp
// arrays), ahat, theoretical_acpt_rate, empirical_acpt_rate),
// statistics = list(muhat (p x p x K), mxlfa, cover_shape, cover_rate,
// elapsed_seconds)), or list(fault_sample, fault) for a sample that fails
// its checks.
Rcpp::List shared_shape_wishart(const WishartSamples& samples, const WishartSharedPrior& prior,
                                const SharedSettings& settings);

// ln p(X_1, ..., X_K) under the shared-shape model and a proper prior.
double shared_logml_wishart(const WishartSamples& samples, const WishartSharedPrior& prior);

// list(log_ml = c(same, shape, free), single = each sample's own ln p(X_k)):
// one alpha and one mean (the pooled sample), one alpha and a mean per
// sample, an alpha and a mean per sample.
Rcpp::List compare_samples_wishart(const WishartSamples& samples,
                                   const WishartSharedPrior& prior);

// list(density, cdf) of the shared alpha's posterior at the points alpha.
Rcpp::List shared_alpha_posterior_wishart(const WishartSamples& samples, const WishartSharedPrior& prior,
                                  const Rcpp::NumericVector& alpha);

#endif
