// The Wishart density, the pointwise log-likelihood of a fit's draws and
// posterior predictive draws. Every argument is checked: slices finite and
// symmetric, draws inside the parameter space.
#ifndef SCATTERSHAPE_WISHART_DENSITY_H
#define SCATTERSHAPE_WISHART_DENSITY_H

#include <RcppArmadillo.h>

// ln of the Wishart(nu, Sigma) density at each slice of X (-Inf at a
// symmetric matrix that is not positive definite), with respect to the
// p (p + 1) / 2 distinct entries:
// (nu - p - 1)/2 ln|X| - tr(Sigma^-1 X)/2 - nu p/2 ln 2 - nu/2 ln|Sigma| - ln Gamma_p(nu/2).
// The slices of X and the values of nu are recycled to the longer of the two,
// as R's density functions recycle their arguments; p comes from X.
Rcpp::NumericVector dwishart_log(const arma::cube& X, const Rcpp::NumericVector& nu,
                                 const arma::mat& Sigma);

// ln p(X_i | alpha_s, mu_s) for every draw s (rows) and observation i
// (columns), the model being Wishart with 2 alpha degrees of freedom and
// mean mu: (alpha - (p+1)/2) ln|X| - alpha tr(mu^-1 X) - alpha ln|mu|
// + alpha p ln(alpha) - ln Gamma_p(alpha).
Rcpp::NumericVector log_lik_wishart(const Rcpp::NumericVector& alpha, const arma::cube& mu,
                                    const arma::cube& X);

// n new observations from the model for each draw (alpha_s, mu_s): a
// p x p x n x draws array, the replicated data sets one after the other.
Rcpp::NumericVector predictive_wishart(const Rcpp::NumericVector& alpha, const arma::cube& mu,
                                       int n);

#endif
