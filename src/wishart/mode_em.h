// The EM mode finders of the log marginal posterior of alpha, one skeleton
// for both priors: each returns the mode ahat and the log posterior there.
#ifndef SCATTERSHAPE_WISHART_MODE_EM_H
#define SCATTERSHAPE_WISHART_MODE_EM_H

#include <RcppArmadillo.h>

#include "foundations/cover.h"
#include "foundations/settings.h"
#include "wishart/log_posterior.h"
#include "wishart/prior.h"
#include "wishart/statistics.h"

// The improper prior's c^t reads xbar itself, not only its log-determinant.
Mode mode_alphaEM_improper(const WishartStats& stats, const WishartLogPosterior& log_f,
                           const FitSettings& settings);
Mode mode_alphaEM_proper(const WishartLogPosterior& log_f, const FitSettings& settings);

// The finder of log_f's prior.
Mode find_mode(const WishartStats& stats, const WishartLogPosterior& log_f,
               const FitSettings& settings);

// The routine: checks the statistics, the settings and the prior in that
// order, and returns (ahat, mxlfa).
Rcpp::NumericVector mode_alphaEM(const WishartStats& stats, const PriorSettings& given,
                                 const FitSettings& settings);

#endif
