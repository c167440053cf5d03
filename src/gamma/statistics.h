// GammaStats: the sufficient statistics of a sample of n positive numbers,
// their mean xbar and the mean of their logs ldetxbarg (the p = 1 form of the
// mean log-determinant). Everything the posterior of (alpha, mu) needs from
// the data is here.
//
// GammaTable: the statistics of a chunk of groups, group g in n[g], xbar[g]
// and ldetxbarg[g]; a view of the caller's vectors, which must outlive it.
#ifndef SCATTERSHAPE_GAMMA_STATISTICS_H
#define SCATTERSHAPE_GAMMA_STATISTICS_H

#include <RcppArmadillo.h>

struct GammaStats {
  int n;
  double xbar;
  double ldetxbarg;
};

struct GammaTable {
  const Rcpp::IntegerVector& n;
  const Rcpp::NumericVector& xbar;
  const Rcpp::NumericVector& ldetxbarg;
};

// n >= 2, xbar and ldetxbarg finite, xbar > 0.
void check_gamma_statistics(const GammaStats& stats);

// The same, and the mean log at most the log of the mean: statistics that
// some sample gives.
void check_gamma_sample(const GammaStats& stats);

#endif
