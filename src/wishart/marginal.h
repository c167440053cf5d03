// The exact log marginal likelihood of the data under the proper prior.
#ifndef SCATTERSHAPE_WISHART_MARGINAL_H
#define SCATTERSHAPE_WISHART_MARGINAL_H

#include <RcppArmadillo.h>

// With mu^-1 integrated out in closed form, ln p(X | alpha) + ln p(alpha) is
// lfafun_proper(alpha) + C, where
//   C = -(p+1)/2 n ldetxbarg + beta eta (p-1)/2 + beta ln(beta eta) - ln Gamma(beta),
// so ln p(X) = C + mxlfa + ln of the integral of exp(lfafun_proper - mxlfa).
// The prior must be proper: beta > 0, eta > 0, kappa >= 1.
double logml_wishart(int n, const arma::mat& xbar, double ldetxbarg,
                     Rcpp::Nullable<Rcpp::NumericMatrix> mu0, double beta, double eta,
                     double kappa);

#endif
