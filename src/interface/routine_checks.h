// What the exported building blocks take, checked as the fits check it
// before the routine runs, so that a call from R and a direct .Call meet
// the same refusals, each naming the argument.
#ifndef SCATTERSHAPE_ROUTINE_CHECKS_H
#define SCATTERSHAPE_ROUTINE_CHECKS_H

#include <RcppArmadillo.h>

#include "wishart/log_posterior.h"

void check_lgammap_arguments(int p);
void check_rwishart_arguments(int n, int p, double nu, const arma::mat& Sigma);
void check_sample_cube(const arma::cube& X);

// The statistics as the fits check them: p, n, xbar finite, p x p,
// symmetric and positive definite, ldetxbarg finite and within Jensen's
// bound.
void check_statistics_arguments(int n, int p, const arma::mat& xbar, double ldetxbarg);

// For the gamma model the mean log is at most the log of the mean (a
// positive mean; anything else is the routine's to refuse).
void check_gamma_jensen(double xbar, double ldetxbarg);

// The terms the proper prior's log posterior was given, checked in argument order.
void check_lfafun_proper_arguments(const WishartLogPosterior& f);

// Tables of group statistics given to the prior-learning routines: one entry
// per group in each, theta of the length the model needs.
// theta, when given, must hold p (p + 1) / 2 + 3 numbers for p x p means
// (4 for the gamma model).
void check_group_table(const Rcpp::NumericVector& n, const arma::cube& xbar,
                       const Rcpp::NumericVector& ldetxbarg,
                       const Rcpp::NumericVector* theta = nullptr);
void check_group_table(const Rcpp::NumericVector& n, const Rcpp::NumericVector& xbar,
                       const Rcpp::NumericVector& ldetxbarg,
                       const Rcpp::NumericVector* theta = nullptr);

#endif
