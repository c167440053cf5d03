// Fits of a chunk of groups of positive numbers from their statistics in one call.
#ifndef SCATTERSHAPE_GAMMA_BATCH_H
#define SCATTERSHAPE_GAMMA_BATCH_H

#include <RcppArmadillo.h>

#include "foundations/settings.h"
#include "gamma/prior.h"
#include "gamma/statistics.h"

// As fit_wishart_chunk: group g of the table draws from the stream
// seeds[, g]; the prior and the settings are checked once, before any fit; a
// failed group becomes its status.
Rcpp::List fit_gamma_chunk(const GammaTable& table, const Rcpp::IntegerMatrix& seeds,
                           const GammaPriorSettings& given, const FitSettings& settings,
                           bool keep);

#endif
