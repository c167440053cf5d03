// The shared-shape model for samples of SPD matrices: one alpha, a mean per
// sample (see foundations/shared_shape.h for the log posterior).
#ifndef SCATTERSHAPE_WISHART_SHARED_SHAPE_H
#define SCATTERSHAPE_WISHART_SHARED_SHAPE_H

#include <RcppArmadillo.h>

#include "foundations/settings.h"
#include "foundations/shared_shape.h"
#include "wishart/prior.h"
#include "wishart/statistics.h"

// The first sample whose statistics no sample can give (sample 0: none).
SampleFault find_sample_fault_wishart(const WishartTable& samples);

// list(results = list(alpha_samples, mu_samples (a list of K p x p x nsamp
// arrays), ahat, theoretical_acpt_rate, empirical_acpt_rate),
// statistics = list(muhat (p x p x K), mxlfa, cover_shape, cover_rate,
// elapsed_seconds)), or list(fault_sample, fault) for a sample that fails
// its checks. Reads nsamp, tol and max_nr_iter (the Newton steps) of the
// settings.
Rcpp::List shared_shape_wishart(const WishartTable& samples, const WishartPrior& prior,
                                const FitSettings& settings);

// ln p(X_1, ..., X_K) under the shared-shape model and a proper prior.
double shared_logml_wishart(const WishartTable& samples, const WishartPrior& prior);

// list(log_ml = c(same, shape, free), single = each sample's own ln p(X_k)):
// one alpha and one mean (the pooled sample), one alpha and a mean per
// sample, an alpha and a mean per sample.
Rcpp::List compare_samples_wishart(const WishartTable& samples, const WishartPrior& prior);

// list(density, cdf) of the shared alpha's posterior at the points alpha.
Rcpp::List shared_alpha_posterior_wishart(const WishartTable& samples, const WishartPrior& prior,
                                          const Rcpp::NumericVector& alpha);

#endif
