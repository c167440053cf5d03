#include <limits>
#include <stdexcept>

#include "foundations/ldet.h"

double ldet(const arma::mat& A) {
  double value = 0;
  double sign = 0;
  const bool ok = arma::log_det(value, sign, A);
  // A singular matrix may factor with a positive sign and log |det| = -Inf.
  if (!ok || sign <= 0 || value == -std::numeric_limits<double>::infinity()) throw std::runtime_error("Determinant is non-positive");
  return value;
}
