// The sufficient statistics of a sample of n p x p observations: the
// entry-wise mean xbar and the mean log-determinant ldetxbarg. Everything
// the posterior of (alpha, mu) needs from the data is here.
#ifndef SCATTERSHAPE_WISHART_STATISTICS_H
#define SCATTERSHAPE_WISHART_STATISTICS_H

#include <RcppArmadillo.h>

struct WishartStats {
  int n;
  int p;
  arma::mat xbar;
  double ldetxbarg;
};

// The statistics of a chunk of groups, group g in n[g], xbar.slice(g) and
// ldetxbarg[g]: a view of the caller's arrays, which must outlive it.
struct WishartTable {
  const Rcpp::IntegerVector& n;
  const arma::cube& xbar;
  const Rcpp::NumericVector& ldetxbarg;
};

#endif
