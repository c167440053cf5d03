// Pointwise log-likelihood of a gamma fit's draws, and the exact log
// marginal likelihood of the data under the proper prior.
#ifndef SCATTERSHAPE_GAMMA_MARGINAL_H
#define SCATTERSHAPE_GAMMA_MARGINAL_H

#include <RcppArmadillo.h>

// ln p(x_i | alpha_s, mu_s), draws in rows, observations in columns:
// alpha ln(alpha / mu) - ln Gamma(alpha) + (alpha - 1) ln x - alpha x / mu;
// alpha, mu and x must be finite and positive.
Rcpp::NumericVector log_lik_gamma(const Rcpp::NumericVector& alpha,
                                  const Rcpp::NumericVector& mu, const Rcpp::NumericVector& x);

// With 1/mu integrated out in closed form, ln p(x | alpha) + ln p(alpha) is
// lfafun_gamma(alpha) + C, C = -n ldetxbarg + beta ln(beta eta) - ln Gamma(beta),
// so ln p(x) = C + mxlfa + ln of the integral of exp(lfafun_gamma - mxlfa).
// The prior must be proper: beta > 0, eta > 0, kappa > 0.
double logml_gamma(int n, double xbar, double ldetxbarg, double mu0, double beta, double eta,
                   double kappa);

#endif
