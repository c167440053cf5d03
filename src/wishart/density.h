// The Wishart density, the pointwise log-likelihood of a fit's draws and
// posterior predictive draws.
#ifndef SCATTERSHAPE_WISHART_DENSITY_H
#define SCATTERSHAPE_WISHART_DENSITY_H

#include <RcppArmadillo.h>

// ln of the Wishart(nu, Sigma) density at each slice of X (-Inf off the
// positive definite cone), with respect to the p (p + 1) / 2 distinct entries:
// (nu - p - 1)/2 ln|X| - tr(Sigma^-1 X)/2 - nu p/2 ln 2 - nu/2 ln|Sigma| - ln Gamma_p(nu/2).
Rcpp::NumericVector dwishart_log(const arma::cube& X, double nu, const arma::mat& Sigma);

// ln p(X_i | alpha_s, mu_s) for every draw s (rows) and observation i
// (columns), the model being Wishart with 2 alpha degrees of freedom and
// mean mu: (alpha - (p+1)/2) ln|X| - alpha tr(mu^-1 X) - alpha ln|mu|
// + alpha p ln(alpha) - ln Gamma_p(alpha).
Rcpp::NumericMatrix log_lik_wishart(const Rcpp::NumericVector& alpha, const arma::cube& mu,
                                    const arma::cube& X);

// One new observation from the model for each draw (alpha_s, mu_s).
Rcpp::NumericVector predictive_wishart(const Rcpp::NumericVector& alpha, const arma::cube& mu);

#endif
