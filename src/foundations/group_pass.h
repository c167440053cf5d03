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

#endif
