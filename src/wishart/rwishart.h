// Wishart draws with nu degrees of freedom and scale Sigma (mean nu Sigma) by
// the Bartlett decomposition, from R's generator.
#ifndef SCATTERSHAPE_WISHART_RWISHART_H
#define SCATTERSHAPE_WISHART_RWISHART_H

#include <RcppArmadillo.h>

// The R routine: validates its arguments and returns n draws as a p x p x n array.
Rcpp::NumericVector rwishart(int n, int p, double nu, const arma::mat& Sigma);

#endif
