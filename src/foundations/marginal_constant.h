// What the log marginal likelihood adds to the maximum of the log posterior
// and the log of its integral: the parts of ln p(X | alpha) + ln p(alpha)
// that do not depend on alpha, left out of the log posterior. Both models
// and the shared-shape model take them from here.
#ifndef SCATTERSHAPE_MARGINAL_CONSTANT_H
#define SCATTERSHAPE_MARGINAL_CONSTANT_H

#include <cmath>

#include <RcppArmadillo.h>

// -(p + 1)/2 n ldetxbarg: a sample's part (-n mean log for the gamma model, p = 1).
inline double sample_log_constant(double n, int p, double ldetxbarg) {
  return -0.5 * (p + 1) * n * ldetxbarg;
}

// ln of the normalising constant of the prior (alpha - b)^(beta - 1)
// exp(-beta eta alpha) on alpha > b: beta eta b + beta ln(beta eta) - ln Gamma(beta),
// for beta, eta > 0.
inline double shape_prior_log_normaliser(double beta, double eta, double bound) {
  const double be = beta * eta;
  return be * bound + beta * std::log(be) - R::lgammafn(beta);
}

// Both for a single sample, added in the order the single fits have always
// used, so that their marginal likelihoods keep their last bits.
inline double single_log_constant(double n, int p, double ldetxbarg, double beta, double eta,
                                  double bound) {
  const double be = beta * eta;
  return sample_log_constant(n, p, ldetxbarg) + be * bound + beta * std::log(be) -
         R::lgammafn(beta);
}

#endif
