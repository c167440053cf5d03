#include <stdexcept>

#include "foundations/ldet.h"

double ldet(const arma::mat& A) {
  double value = 0;
  double sign = 0;
  const bool ok = arma::log_det(value, sign, A);
  if (!ok || sign <= 0) throw std::runtime_error("Determinant is non-positive");
  return value;
}
