// Empirical Bayes for the Wishart model: the sum over groups of the exact log
// marginal likelihood ln p(X_g) under the proper prior, and its gradient, as a
// function of an unconstrained vector theta, so that any optimiser keeps the
// prior proper. theta holds, in order: the lower triangle of the Cholesky
// factor L of mu0 = L L' column by column, as ln L_ii on the diagonal and
// L_ij / L_ii below it; ln(kappa - 1); ln(beta); ln(eta). Rescaling the
// variables (mu0 -> D mu0 D, D diagonal) then only shifts the ln L_ii, so the
// optimiser sees the same problem whatever the units of the data.
#ifndef SCATTERSHAPE_WISHART_PRIOR_LEARNING_H
#define SCATTERSHAPE_WISHART_PRIOR_LEARNING_H

#include <RcppArmadillo.h>

#include "foundations/curvature.h"
#include "foundations/group_sum.h"

// The statistics of G groups: n, xbar as a p x p x G cube, ldetxbarg. Every
// group is checked (n >= 2, xbar symmetric positive definite, ldetxbarg
// finite and at most ldet(xbar)); a failure names the group by its position.
void check_group_statistics_wishart(const Rcpp::NumericVector& n, const arma::cube& xbar,
                                    const Rcpp::NumericVector& ldetxbarg);

// A starting theta: mu0 the count-weighted mean of the xbar, kappa = 2,
// beta = 2, and eta = 1 / (alpha0 - (p-1)/2) with alpha0 the pooled shape
// that matches E[ldet(xbar) - ldetxbarg] ~ (1 - 1/n) p (p + 1) / (4 alpha).
Rcpp::NumericVector prior_start_wishart(const Rcpp::NumericVector& n, const arma::cube& xbar,
                                        const Rcpp::NumericVector& ldetxbarg);

// list(value, gradient, information, mu0, kappa, beta, eta): the sum of
// ln p(X_g), its gradient in theta and the sum of the outer products of the
// groups' own gradients (both NULL unless asked for), and the hyper-parameters
// at theta. The groups being independent, that sum estimates the information,
// the negative Hessian, near the maximum: a Newton step needs no second
// derivatives.
// A value that cannot be computed at this theta (a mode or a quadrature that
// fails) is -Inf, so that an optimiser steps back, and `failure` names the
// group and the reason (NULL when every group was computed).
Rcpp::List prior_objective_wishart(const Rcpp::NumericVector& theta,
                                   const Rcpp::NumericVector& n, const arma::cube& xbar,
                                   const Rcpp::NumericVector& ldetxbarg, bool gradient);

// The same sum as a C++ value, for groups already checked.
GroupSumResult prior_sum_wishart(const Rcpp::NumericVector& theta, const Rcpp::NumericVector& n,
                                 const arma::cube& xbar, const Rcpp::NumericVector& ldetxbarg,
                                 bool gradient);

// list(hessian, se): the Hessian of the sum at theta, by forward differences
// of its gradient, and the standard errors of theta it implies.
Rcpp::List prior_curvature_wishart(const Rcpp::NumericVector& theta, const Rcpp::NumericVector& n,
                                   const arma::cube& xbar, const Rcpp::NumericVector& ldetxbarg);

#endif
