#include <algorithm>
#include <cmath>
#include <vector>

#include "foundations/batch_support.h"

namespace {

// R's default quantile (type 7) of sorted values: the order statistics at
// 1 + (N - 1) prob, interpolated as (1 - h) x[lo] + h x[hi].
double sorted_quantile(const std::vector<double>& x, double prob) {
  const double index = (static_cast<double>(x.size()) - 1) * prob;
  const std::size_t lo = static_cast<std::size_t>(std::floor(index));
  const std::size_t hi = static_cast<std::size_t>(std::ceil(index));
  const double h = index - static_cast<double>(lo);
  if (h == 0 || x[hi] == x[lo]) return x[lo];
  return (1 - h) * x[lo] + h * x[hi];
}

}  // namespace

void summarise_fit(const Rcpp::List& fit, int g, int p, Rcpp::NumericMatrix& summary,
                   Rcpp::NumericVector& mu_mean) {
  const Rcpp::List results = fit["results"];
  const Rcpp::NumericVector alpha = results["alpha_samples"];
  const Rcpp::NumericVector mu = results["mu_samples"];
  const std::size_t draws = alpha.size();

  // Mean and variance in long double with a correction pass, as R's mean()
  // and var() are computed.
  long double sum = 0;
  for (double a : alpha) sum += a;
  long double mean = sum / draws;
  long double correction = 0;
  for (double a : alpha) correction += a - mean;
  mean += correction / draws;
  long double squares = 0;
  for (double a : alpha) squares += (a - mean) * (a - mean);
  const double sd = draws > 1 ? std::sqrt(static_cast<double>(squares / (draws - 1))) : NA_REAL;

  std::vector<double> sorted(alpha.begin(), alpha.end());
  std::sort(sorted.begin(), sorted.end());

  const double ahat = results["ahat"];
  const double empirical = results["empirical_acpt_rate"];
  const double theoretical = results["theoretical_acpt_rate"];
  const double row[batch_summary_columns] = {ahat,
                                             static_cast<double>(mean),
                                             sd,
                                             sorted_quantile(sorted, 0.025),
                                             sorted_quantile(sorted, 0.5),
                                             sorted_quantile(sorted, 0.975),
                                             empirical,
                                             theoretical};
  for (int c = 0; c < batch_summary_columns; ++c) summary(g, c) = row[c];

  // The posterior mean of mu: the mean of its draws, entry by entry.
  const std::size_t size = p > 0 ? static_cast<std::size_t>(p) * p : 1;
  double* out = &mu_mean[static_cast<R_xlen_t>(size * g)];
  std::fill(out, out + size, 0.0);
  for (std::size_t s = 0; s < draws; ++s) {
    for (std::size_t k = 0; k < size; ++k) out[k] += mu[static_cast<R_xlen_t>(s * size + k)];
  }
  for (std::size_t k = 0; k < size; ++k) out[k] /= static_cast<double>(draws);
}

void summarise_failure(int g, int p, Rcpp::NumericMatrix& summary, Rcpp::NumericVector& mu_mean) {
  for (int c = 0; c < batch_summary_columns; ++c) summary(g, c) = NA_REAL;
  const std::size_t size = p > 0 ? static_cast<std::size_t>(p) * p : 1;
  double* out = &mu_mean[static_cast<R_xlen_t>(size * g)];
  std::fill(out, out + size, NA_REAL);
}
