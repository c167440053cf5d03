/*
 * Refuses unusable gamma statistics, first value by value, then the mean log against the log of
 * the mean.
 */
#include <cmath>

#include "gamma/statistics.h"

#include "foundations/checks.h"

void check_gamma_statistics(const GammaStats& stats) {
  check_sample_size(stats.n);
  check_finite(stats.xbar, "xbar");
  check_finite(stats.ldetxbarg, "ldetxbarg");
  if (stats.xbar <= 0) Rcpp::stop("xbar must be > 0 (got %f)", stats.xbar);
}

void check_gamma_sample(const GammaStats& stats) {
  check_gamma_statistics(stats);
  // xbar is known to be positive by now, so its log is finite.
  check_jensen_bound(stats.ldetxbarg, std::log(stats.xbar), 1);
}
