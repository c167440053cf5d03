// Rejection sampler of (alpha, mu) from the joint posterior of the Wishart model.
#ifndef SCATTERSHAPE_WISHART_SAMPLER_H
#define SCATTERSHAPE_WISHART_SAMPLER_H

#include <RcppArmadillo.h>

#include "foundations/cover.h"
#include "foundations/settings.h"
#include "wishart/log_posterior.h"
#include "wishart/prior.h"
#include "wishart/statistics.h"

// alpha from its marginal posterior under the Gamma(nu_star, rate lambda)
// covering density truncated to alpha > (p - 1)/2, its proposals drawn as
// `proposal` says; mu given each accepted alpha as the inverse of a Wishart
// draw. Both rates are per raw proposal: with direct proposals the discarded
// ones count as rejections, and the theoretical rate is (1 - P0) times that
// of inversion. Checks only ahat, mxlfa, lambda and nu_star; the rest is the
// caller's.
Rcpp::List rejection_sample_unified(const WishartStats& stats, const WishartPrior& prior,
                                    const WishartLogPosterior& log_f, const Cover& cover,
                                    int nsamp, Proposal proposal);

// The R routine: checks the sizes, the cover, the statistics and the prior in
// that order, then samples.
Rcpp::List rejection_sampler(const WishartStats& stats, const PriorSettings& given,
                             const Cover& cover, int nsamp, Proposal proposal);

#endif
