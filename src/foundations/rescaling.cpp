#include <cmath>
#include <stdexcept>

#include "foundations/rescaling.h"

int rescaling_exponent(const double* x, std::size_t n) {
  double largest = 0;
  for (std::size_t i = 0; i < n; ++i) largest = std::max(largest, std::fabs(x[i]));
  if (!(largest > 0) || !std::isfinite(largest)) return 0;
  int e = 0;
  std::frexp(largest, &e);
  return (e > 500 || e < -500) ? e : 0;
}

void scale_draws_back(Rcpp::NumericVector& draws, int e, bool positive) {
  for (double& d : draws) {
    if (!std::isfinite(d)) {
      throw std::runtime_error("a draw of mu is not finite: the data lie too close to the ends of "
                               "the floating-point range");
    }
    const double back = e == 0 ? d : std::ldexp(d, e);
    if (!std::isfinite(back) || (back == 0 && (d != 0 || positive))) {
      throw std::runtime_error("a draw of mu lies outside the range of double precision numbers "
                               "once scaled back to the data: rescale the data");
    }
    d = back;
  }
}
