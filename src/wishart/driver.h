// The inference drivers: the checks of a call, then statistics, mode,
// cover and sampler in one protected section whose failure becomes a
// warning and list(error = message).
#ifndef SCATTERSHAPE_WISHART_DRIVER_H
#define SCATTERSHAPE_WISHART_DRIVER_H

#include <RcppArmadillo.h>

#include "foundations/settings.h"
#include "wishart/prior.h"
#include "wishart/statistics.h"

// From the observations.
Rcpp::List scatter_shape(const arma::cube& X, const PriorSettings& given,
                         const FitSettings& settings);

// From the statistics of a sample.
Rcpp::List scatter_shape_stats(const WishartStats& stats, const PriorSettings& given,
                               const FitSettings& settings);

// One group of a batch, whose prior and settings the batch has checked: the
// statistics are checked here, and every failure propagates as an exception.
Rcpp::List scatter_shape_stats_or_throw(const WishartStats& stats, const WishartPrior& prior,
                                        const FitSettings& settings);

#endif
