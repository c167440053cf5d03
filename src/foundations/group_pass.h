// One pass over the observations of many groups: per group the count, the
// statistics through which the posterior sees the group (mean, mean
// log-determinant or mean log) and the first thing wrong with it, so that a
// bad group becomes that group's verdict and never stops the others.
#ifndef SCATTERSHAPE_GROUP_PASS_H
#define SCATTERSHAPE_GROUP_PASS_H

#include <RcppArmadillo.h>

// X: p x p x N; group: NULL (one group) or N integers in 1..n_groups.
// Returns list(n, xbar (p x p x G), ldetxbarg, fault, observation[,
// log_det]): fault codes as in faults.h, observation the 1-based position
// within its group of the first offending observation (0 when the fault is
// the group's, as for identical observations), and, when asked, each
// observation's log-determinant (NA for a faulty observation). The
// statistics of a faulty group are NA.
Rcpp::List wishart_group_pass(const arma::cube& X, SEXP group, int n_groups, bool log_dets);

// The same for positive numbers: the mean and the mean log per group.
Rcpp::List gamma_group_pass(const Rcpp::NumericVector& x, SEXP group, int n_groups);

// Rows of a statistics table: n a whole number >= 1, xbar finite, symmetric
// and positive definite (a positive number for the gamma model), ldetxbarg
// finite and at most ldet(xbar) (log(xbar)) up to rounding. Returns the
// fault code of each row.
Rcpp::IntegerVector wishart_table_check(const Rcpp::NumericVector& n, const arma::cube& xbar,
                                        const Rcpp::NumericVector& ldetxbarg);
Rcpp::IntegerVector gamma_table_check(const Rcpp::NumericVector& n,
                                      const Rcpp::NumericVector& xbar,
                                      const Rcpp::NumericVector& ldetxbarg);

#endif
