#include <algorithm>
#include <cmath>

#include <RcppArmadillo.h>

#include "foundations/spd_check.h"

namespace {

// Asymmetry allowed per entry pair, relative to sqrt(a_ii a_jj): rounding in
// a product such as t(A) %*% A, never a typing error.
const double symmetry_tolerance = 1e-10;

// A pivot of the correlation matrix is 1 - R^2 of a variable on the ones
// before it; at or below this it is zero to rounding.
const double singular_tolerance = 1e-13;

}  // namespace

SpdVerdict check_spd(const double* a, int p, double* work) {
  const int pp = p * p;
  for (int k = 0; k < pp; ++k) {
    if (!std::isfinite(a[k])) return {fault_not_finite, 0};
  }
  // Square roots of the diagonal taken apart: their products never overflow.
  double* root = work + pp;
  for (int j = 0; j < p; ++j) root[j] = std::sqrt(std::fabs(a[j + j * p]));
  for (int j = 0; j < p; ++j) {
    for (int i = j + 1; i < p; ++i) {
      const double allowed = symmetry_tolerance * root[j] * root[i];
      if (std::fabs(a[i + j * p] - a[j + i * p]) > allowed) return {fault_not_symmetric, 0};
    }
  }
  // Cholesky factor L (lower triangle of work, column by column) from the
  // lower triangle of a; log |A| = sum of the log pivots.
  double* L = work;
  // The pivots' product kept as a mantissa in [0.5, 1) and a power of two
  // (exact renormalisation): one logarithm per matrix, and no overflow.
  double product = 1;
  int exponent = 0;
  for (int j = 0; j < p; ++j) {
    const double diagonal = a[j + j * p];
    if (diagonal < 0) return {fault_not_positive_definite, 0};
    if (diagonal == 0) {
      // A variable without variance that covaries with another is no
      // covariance at all: the matrix is indefinite, not merely singular.
      for (int i = 0; i < p; ++i) {
        if (i != j && a[i + j * p] != 0) return {fault_not_positive_definite, 0};
      }
      return {fault_singular, 0};
    }
    double pivot = diagonal;
    for (int k = 0; k < j; ++k) pivot -= L[j + k * p] * L[j + k * p];
    const double relative = pivot / diagonal;
    if (relative < -singular_tolerance) return {fault_not_positive_definite, 0};
    if (!(relative > singular_tolerance)) return {fault_singular, 0};
    const double pivot_root = std::sqrt(pivot);
    L[j + j * p] = pivot_root;
    for (int i = j + 1; i < p; ++i) {
      double s = a[i + j * p];
      for (int k = 0; k < j; ++k) s -= L[i + k * p] * L[j + k * p];
      L[i + j * p] = s / pivot_root;
    }
    int e = 0;
    product = std::frexp(product * pivot, &e);
    exponent += e;
  }
  return {fault_none, std::log(product) + exponent * 0.69314718055994530942};  // ln 2
}

SingularDetail describe_singular(const double* a, int p) {
  SingularDetail detail{1, p, 0, false, {}};
  // The correlation matrix; a variable without variance keeps a zero row and
  // column, which the pivots and the eigenvalues both count as a deficiency.
  arma::vec root(p);
  for (int j = 0; j < p; ++j) root[j] = std::sqrt(std::max(a[j + j * p], 0.0));
  arma::mat R(p, p, arma::fill::zeros);
  for (int j = 0; j < p; ++j) {
    for (int i = 0; i < p; ++i) {
      if (root[i] > 0 && root[j] > 0) R(i, j) = a[i + j * p] / (root[i] * root[j]);
    }
  }
  // Pivots of the correlation matrix, each 1 - R^2 of a variable on the
  // usable ones before it; a vanishing pivot leaves its column out.
  arma::mat L(p, p, arma::fill::zeros);
  for (int j = 0; j < p; ++j) {
    double pivot = root[j] > 0 ? 1.0 : 0.0;
    for (int k = 0; k < j; ++k) pivot -= L(j, k) * L(j, k);
    detail.pivot = std::min(detail.pivot, pivot);
    if (!(pivot > singular_tolerance)) {
      if (detail.variable == 0) {
        detail.variable = j + 1;
        detail.zero_variance = !(root[j] > 0);
      }
      continue;
    }
    const double pivot_root = std::sqrt(pivot);
    L(j, j) = pivot_root;
    for (int i = j + 1; i < p; ++i) {
      double s = R(i, j);
      for (int k = 0; k < j; ++k) s -= L(i, k) * L(j, k);
      L(i, j) = s / pivot_root;
    }
  }
  // The smallest eigenvalue of a correlation matrix is at most its smallest
  // pivot, so a matrix refused for a pivot has rank below p here too.
  arma::vec values;
  arma::mat vectors;
  if (!arma::eig_sym(values, vectors, R)) return detail;
  const double largest = std::max(values.max(), 1.0);
  detail.rank = static_cast<int>(arma::accu(values > singular_tolerance * largest));
  if (detail.rank == p - 1) {
    const arma::vec null = vectors.col(values.index_min());
    const double biggest = arma::abs(null).max();
    for (int i = 0; i < p; ++i) {
      if (std::fabs(null[i]) > 1e-4 * biggest) detail.combination.push_back(i + 1);
    }
  }
  return detail;
}
