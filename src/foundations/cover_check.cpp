/*
 * Sets rounding allowances for the sampler and the quadrature, and stops when a log ratio or
 * acceptance rate shows that the cover is exceeded.
 */
#include <cmath>

#include <Rcpp.h>

#include "foundations/cover_check.h"

double cover_tolerance(double n, int p, double ahat) {
  // For n = 100, p = 2 and ahat = 10 the second term is about 1.6e-9, so the fixed 1e-6 dominates.
  return 1e-6 + 1e-13 * n * p * ahat * (1 + std::fabs(std::log(n * ahat)));
}

double quadrature_tolerance(double scale) {
  const double rounding = 256 * 2.220446049250313e-16 * std::fabs(scale);
  // Rounding takes over once |scale| passes about 1760; an infinite or NaN scale falls back to
  // 1e-10.
  return std::isfinite(rounding) && rounding > 1e-10 ? rounding : 1e-10;
}

void check_log_ratio(const char* routine, double log_ratio, double tolerance, double alpha) {
  if (log_ratio > tolerance) {
    Rcpp::stop("%s: the supplied mode is not the maximum of the log posterior (at alpha = %f the "
               "target exceeds its cover by a factor exp(%.3e)); draws under this cover would "
               "not follow the posterior",
               routine, alpha, log_ratio);
  }
}

void check_theoretical_rate(const char* routine, double rate) {
  // The quadrature is good to about 1e-8; anything clearly above 1 is an invalid cover.
  if (rate > 1 + 1e-6) {
    Rcpp::stop("%s: the supplied mode is not the maximum of the log posterior (theoretical "
               "acceptance rate %f > 1); draws under this cover would not follow the posterior",
               routine, rate);
  }
}
