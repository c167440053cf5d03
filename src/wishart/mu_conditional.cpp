#include <algorithm>
#include <cmath>
#include <stdexcept>


#include "wishart/mu_conditional.h"

MuConditional::MuConditional(const WishartStats& stats, const WishartPrior& prior)
    : p_(stats.p),
      improper_(prior.improper),
      n_(stats.n),
      m_(stats.n + prior.kappa),
      Z_(stats.xbar.n_elem),
      T_(stats.xbar.n_elem) {
  const arma::mat& xbar = stats.xbar;
  const double kappa = prior.kappa;
  const arma::mat M =
      improper_ ? arma::mat(xbar * n_) : arma::mat(xbar * n_ + prior.mu0 * kappa);
  // M^-1 = U^T U gives M = U^-1 U^-T, so V = U^-1.
  arma::mat M_inverse;
  arma::mat U;
  if (!arma::inv_sympd(M_inverse, M) || !arma::chol(U, M_inverse)) {
    throw std::runtime_error(
        "the scale matrix of mu's conditional posterior is not positive definite");
  }
  V_ = arma::inv(arma::trimatu(U));
}

void MuConditional::draw(double alpha, double* out) {
  const int p = p_;
  // Degrees of freedom written as in the Wishart law of mu^-1 given alpha.
  const double df = improper_ ? (n_ + n_) * alpha : (m_ + m_) * alpha;
  const double c = alpha + alpha;
  double* Z = Z_.data();
  double* T = T_.data();
  const double* V = V_.memptr();

  // The upper Bartlett factor, column by column, the chi-square before the
  // normals above it: the order of the variates is what set.seed reproduces.
  for (int i = 0; i < p; ++i) {
    double* column = Z + static_cast<std::size_t>(i) * p;
    column[i] = std::sqrt(R::rchisq(df - i));
    for (int k = 0; k < i; ++k) column[k] = R::norm_rand();
  }
  // T = V Z^-1, solved column by column from T Z = V; both are upper triangular.
  for (int j = 0; j < p; ++j) {
    const double* z = Z + static_cast<std::size_t>(j) * p;
    double* t = T + static_cast<std::size_t>(j) * p;
    const double* v = V + static_cast<std::size_t>(j) * p;
    for (int r = 0; r <= j; ++r) t[r] = v[r];
    for (int k = 0; k < j; ++k) {
      const double zkj = z[k];
      const double* tk = T + static_cast<std::size_t>(k) * p;
      for (int r = 0; r <= k; ++r) t[r] -= tk[r] * zkj;
    }
    const double inverse_zjj = 1 / z[j];
    for (int r = 0; r <= j; ++r) t[r] *= inverse_zjj;
  }
  // mu = c T T^T as a sum of rank-one terms c T(:, k) T(:, k)^T, upper
  // triangle first (contiguous inner loops), then mirrored. Column s of the
  // upper triangle is first reached at k = s: that term is written, not
  // added to a zero-filled block (the same sums, in the same order).
  for (int k = 0; k < p; ++k) {
    const double* tk = T + static_cast<std::size_t>(k) * p;
    for (int s = 0; s < k; ++s) {
      const double weight = c * tk[s];
      double* column = out + static_cast<std::size_t>(s) * p;
      for (int r = 0; r <= s; ++r) column[r] += tk[r] * weight;
    }
    const double weight = c * tk[k];
    double* column = out + static_cast<std::size_t>(k) * p;
    for (int r = 0; r <= k; ++r) column[r] = tk[r] * weight;
  }
  for (int s = 0; s < p; ++s) {
    for (int r = 0; r < s; ++r) out[s + static_cast<std::size_t>(r) * p] = out[r + static_cast<std::size_t>(s) * p];
  }
}
