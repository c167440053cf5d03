// Draws of mu from its conditional posterior given alpha. mu^-1 given alpha
// is Wishart with df(alpha) degrees of freedom and scale (c M)^-1, c = 2 alpha,
// M = n xbar (improper prior) or n xbar + kappa mu0 (proper prior). With
// M = V V^T, V upper triangular, and the Bartlett factor Z of that Wishart
// draw, mu = c (V Z^-1)(V Z^-1)^T: M is factorised once per call, and a draw
// costs one triangular solve and one triangular product.
#ifndef SCATTERSHAPE_WISHART_MU_CONDITIONAL_H
#define SCATTERSHAPE_WISHART_MU_CONDITIONAL_H

#include <vector>

#include <RcppArmadillo.h>

#include "wishart/prior.h"
#include "wishart/statistics.h"

class MuConditional {
 public:
  // Throws when M is not positive definite.
  MuConditional(const WishartStats& stats, const WishartPrior& prior);

  // Writes one p x p draw of mu given alpha into out (column-major).
  void draw(double alpha, double* out);

 private:
  int p_;
  bool improper_;
  double n_;
  double m_;  // n + kappa
  arma::mat V_;
  std::vector<double> Z_;
  std::vector<double> T_;
};

#endif
