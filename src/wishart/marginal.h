// The exact log marginal likelihood of the data under the proper prior.
#ifndef SCATTERSHAPE_WISHART_MARGINAL_H
#define SCATTERSHAPE_WISHART_MARGINAL_H

#include <RcppArmadillo.h>

#include "wishart/prior.h"
#include "wishart/statistics.h"

// Posterior expectations, given the data and the proper prior, of the three
// functions of alpha through which the hyper-parameters enter ln p(X):
// alpha, ln(alpha - (p-1)/2) and alpha (digammap(m alpha) - digammap(kappa alpha)),
// m = n + kappa. The gradient of ln p(X) in the hyper-parameters is linear in them.
struct ShapeExpectations {
  double alpha;
  double log_excess;
  double digamma_gap;
};

// With mu^-1 integrated out in closed form, ln p(X | alpha) + ln p(alpha) is
// lfafun_proper(alpha) + C, where
//   C = -(p+1)/2 n ldetxbarg + beta eta (p-1)/2 + beta ln(beta eta) - ln Gamma(beta),
// so ln p(X) = C + mxlfa + ln of the integral of exp(lfafun_proper - mxlfa).
// For checked statistics and a proper prior (beta > 0, eta > 0, kappa >= 1);
// the expectations are written on the quadrature's own nodes when asked for.
double log_marginal_wishart(const WishartStats& stats, const WishartPrior& prior,
                            ShapeExpectations* expectations = nullptr);

// The same after checking the statistics and the prior.
double logml_wishart(const WishartStats& stats, const PriorSettings& given);

#endif
