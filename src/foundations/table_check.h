#ifndef SCATTERSHAPE_TABLE_CHECK_H
#define SCATTERSHAPE_TABLE_CHECK_H

#include <RcppArmadillo.h>

// Rows of a statistics table: n a whole number >= 1, xbar finite, symmetric
// and positive definite (a positive number for the gamma model), ldetxbarg
// finite and at most ldet(xbar) (log(xbar)) up to rounding, and equal to it
// for a row of one observation. Returns the fault code of each row (faults.h).
Rcpp::IntegerVector wishart_table_check(const Rcpp::NumericVector& n, const arma::cube& xbar,
                                        const Rcpp::NumericVector& ldetxbarg);
Rcpp::IntegerVector gamma_table_check(const Rcpp::NumericVector& n,
                                      const Rcpp::NumericVector& xbar,
                                      const Rcpp::NumericVector& ldetxbarg);

#endif
