// Empirical Bayes for the gamma model: the sum over groups of the exact log
// marginal likelihood ln p(x_g) under the proper prior, and its gradient, as a
// function of the unconstrained theta = (ln mu0, ln(kappa - 1), ln beta, ln eta).
#ifndef SCATTERSHAPE_GAMMA_PRIOR_LEARNING_H
#define SCATTERSHAPE_GAMMA_PRIOR_LEARNING_H

#include <RcppArmadillo.h>

#include "foundations/curvature.h"
#include "foundations/group_sum.h"

// Every group's statistics checked (n >= 2, xbar > 0, both finite, the mean
// log at most the log of the mean); a failure
// names the group by its position.
void check_group_statistics_gamma(const Rcpp::NumericVector& n, const Rcpp::NumericVector& xbar,
                                  const Rcpp::NumericVector& ldetxbarg);

// A starting theta: mu0 the count-weighted mean of the xbar, kappa = 2,
// beta = 2, eta = 1 / alpha0 with alpha0 the pooled shape that matches
// E[ln xbar - ldetxbarg] ~ (1 - 1/n) / (2 alpha).
Rcpp::NumericVector prior_start_gamma(const Rcpp::NumericVector& n,
                                      const Rcpp::NumericVector& xbar,
                                      const Rcpp::NumericVector& ldetxbarg);

// list(value, gradient, information, mu0, kappa, beta, eta, failure), as for
// the Wishart model.
Rcpp::List prior_objective_gamma(const Rcpp::NumericVector& theta, const Rcpp::NumericVector& n,
                                 const Rcpp::NumericVector& xbar,
                                 const Rcpp::NumericVector& ldetxbarg, bool gradient);

// The same sum as a C++ value, for groups already checked.
GroupSumResult prior_sum_gamma(const Rcpp::NumericVector& theta, const Rcpp::NumericVector& n,
                               const Rcpp::NumericVector& xbar,
                               const Rcpp::NumericVector& ldetxbarg, bool gradient);

// list(hessian, se): the Hessian of the sum at theta, by forward differences
// of its gradient, and the standard errors of theta it implies.
Rcpp::List prior_curvature_gamma(const Rcpp::NumericVector& theta, const Rcpp::NumericVector& n,
                                 const Rcpp::NumericVector& xbar,
                                 const Rcpp::NumericVector& ldetxbarg);

#endif
