// Pointwise log-likelihood of a gamma fit's draws, and the exact log
// marginal likelihood of the data under the proper prior.
#ifndef SCATTERSHAPE_GAMMA_MARGINAL_H
#define SCATTERSHAPE_GAMMA_MARGINAL_H

#include <RcppArmadillo.h>

#include "gamma/prior.h"
#include "gamma/statistics.h"

// ln p(x_i | alpha_s, mu_s), draws in rows, observations in columns:
// alpha ln(alpha / mu) - ln Gamma(alpha) + (alpha - 1) ln x - alpha x / mu;
// alpha, mu and x must be finite and positive.
Rcpp::NumericVector log_lik_gamma(const Rcpp::NumericVector& alpha,
                                  const Rcpp::NumericVector& mu, const Rcpp::NumericVector& x);

// Posterior expectations, given the data and the proper prior, of alpha,
// ln(alpha) and alpha (digamma(M alpha) - digamma(kappa alpha)), M = n + kappa:
// the gradient of ln p(x) in the hyper-parameters is linear in them.
struct GammaShapeExpectations {
  double alpha;
  double log_alpha;
  double digamma_gap;
};

// With 1/mu integrated out in closed form, ln p(x | alpha) + ln p(alpha) is
// log f(alpha) + C, C = -n ldetxbarg + beta ln(beta eta) - ln Gamma(beta),
// so ln p(x) = C + mxlfa + ln of the integral of exp(log f - mxlfa).
// For checked statistics and a proper prior (beta, eta, kappa > 0, mu0 > 0);
// the expectations are written on the quadrature's own nodes when asked for.
double log_marginal_gamma(const GammaStats& stats, const GammaPrior& prior,
                          GammaShapeExpectations* expectations = nullptr);

// The same after checking the statistics and the prior.
double logml_gamma(const GammaStats& stats, const GammaPriorSettings& given);

#endif
