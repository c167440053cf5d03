// The inference drivers of the gamma model: the checks of a call, then
// statistics, mode, cover and sampler in one protected section whose failure
// becomes an R warning and list(error = message).
#ifndef SCATTERSHAPE_GAMMA_DRIVER_H
#define SCATTERSHAPE_GAMMA_DRIVER_H

#include <RcppArmadillo.h>

#include "foundations/settings.h"
#include "gamma/prior.h"
#include "gamma/statistics.h"

// From a vector of positive observations: list(results, statistics).
Rcpp::List gamma_inference(const Rcpp::NumericVector& x, const GammaPriorSettings& given,
                           const FitSettings& settings);

// From the statistics n, xbar (mean) and ldetxbarg (mean log): the same seed
// gives the draws of the raw-data call.
Rcpp::List gamma_inference_stats(const GammaStats& stats, const GammaPriorSettings& given,
                                 const FitSettings& settings);

// One group of a batch, whose prior and settings the batch has checked: the
// statistics are checked here, every failure is thrown and nothing is
// printed or warned.
Rcpp::List gamma_inference_stats_or_throw(const GammaStats& stats, const GammaPrior& prior,
                                          const FitSettings& settings);

#endif
