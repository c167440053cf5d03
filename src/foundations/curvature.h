// The curvature of an objective from its gradient: what the standard errors of
// hyper-parameters learnt by maximising a sum of log marginal likelihoods rest on.
#ifndef SCATTERSHAPE_CURVATURE_H
#define SCATTERSHAPE_CURVATURE_H

#include <algorithm>
#include <cmath>

#include <RcppArmadillo.h>

// A sum over groups at one point: its value, its gradient and the sum of the
// outer products of the groups' own gradients (empty unless asked for).
struct GroupSum {
  double value;
  arma::vec score;
  arma::mat information;
};

// The Hessian by forward differences of the analytic gradient, one gradient
// per coordinate, symmetrised. Steps of 1e-4 (relative beyond 1) balance the
// truncation error of the difference against the quadrature's 1e-10
// relative accuracy in the gradient.
template <typename Gradient>
arma::mat forward_difference_hessian(const Gradient& gradient, const arma::vec& theta,
                                     const arma::vec& at_theta) {
  const arma::uword k = theta.n_elem;
  arma::mat H(k, k);
  for (arma::uword j = 0; j < k; ++j) {
    arma::vec moved = theta;
    const double h = 1e-4 * std::max(1.0, std::fabs(theta[j]));
    moved[j] += h;
    H.col(j) = (gradient(moved) - at_theta) / h;
  }
  return 0.5 * (H + H.t());
}

// The Hessian H of a log-likelihood-like objective at its maximum and the
// standard errors sqrt(diag((-H)^-1)) of each coordinate; NaN standard errors
// when -H is not positive definite (a maximum on the boundary, or a flat direction).
Rcpp::List curvature_summary(const arma::mat& hessian);

#endif
