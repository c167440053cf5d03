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

#endif
