// Fits of a chunk of groups from their statistics in one call.
#ifndef SCATTERSHAPE_WISHART_BATCH_H
#define SCATTERSHAPE_WISHART_BATCH_H

#include <RcppArmadillo.h>

#include "foundations/settings.h"
#include "wishart/prior.h"
#include "wishart/statistics.h"

// Group g of the table draws from the stream seeds[, g]. The prior and the
// settings are checked once, before any fit (a zero-group chunk checks only
// them); a failed group becomes its status. Returns list(summary, mu_mean,
// status, fits) as run_batch() describes.
Rcpp::List fit_wishart_chunk(const WishartTable& table, const Rcpp::IntegerMatrix& seeds,
                             const PriorSettings& given, const FitSettings& settings, bool keep);

#endif
