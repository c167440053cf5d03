// Kept apart from the Armadillo sources: R's BLAS declarations and
// Armadillo's own are not meant to meet in one translation unit.
#define USE_FC_LEN_T
#include <algorithm>
#include <cmath>
#include <vector>

#include <R.h>
#include <R_ext/BLAS.h>
#include <Rmath.h>

#include "wishart/bartlett.h"

#ifndef FCONE
#define FCONE
#endif

// With Sigma = U^T U and Z upper triangular, Z(i, i)^2 ~ chi-square(nu - i)
// and Z(k, i) ~ N(0, 1) above the diagonal, (Z U)^T (Z U) is Wishart(nu, Sigma).
// The variates are taken draw by draw, and within a draw column i of Z (row i
// of the lower Bartlett factor Z^T) at a time, the chi-square before the i
// normals: that order is what set.seed reproduces.
void bartlett_draws(int n, int p, double nu, const double* U, double* out) {
  const double one = 1.0;
  const double zero = 0.0;
  const std::size_t pp = static_cast<std::size_t>(p) * p;
  std::vector<double> Z(pp);
  for (int j = 0; j < n; ++j) {
    std::fill(Z.begin(), Z.end(), 0.0);
    for (int i = 0; i < p; ++i) {
      double* column = Z.data() + static_cast<std::size_t>(i) * p;
      column[i] = std::sqrt(rchisq(nu - i));
      for (int k = 0; k < i; ++k) column[k] = norm_rand();
    }
    // Z := Z U (triangular product), then W := Z^T Z in the upper triangle.
    F77_CALL(dtrmm)("R", "U", "N", "N", &p, &p, &one, U, &p, Z.data(), &p FCONE FCONE FCONE FCONE);
    double* W = out + static_cast<std::size_t>(j) * pp;
    F77_CALL(dsyrk)("U", "T", &p, &p, &one, Z.data(), &p, &zero, W, &p FCONE FCONE);
    for (int c = 1; c < p; ++c) {
      for (int r = 0; r < c; ++r) W[c + static_cast<std::size_t>(r) * p] = W[r + static_cast<std::size_t>(c) * p];
    }
  }
}
