/*
 * Averages the conditional mean factor over the alpha draws and scales muhat by it, with infinity
 * as the signal that no finite mean exists. The exported wrapper checks its input, then follows
 * the same path. Quantiles are separate and work by partial selection in a scratch buffer.
 */
#include "foundations/mu_summary.h"

#include <algorithm>
#include <cmath>
#include <limits>

// With p = 3 this needs m >= 2; with p = 1 the left side is 0, so it fails.
bool mu_mean_exists(double m, int p) { return m * (p - 1) >= p + 1; }

double mu_mean_factor(const double* alpha, std::size_t draws, double m, int p) {
  if (!mu_mean_exists(m, p) || draws == 0) return std::numeric_limits<double>::infinity();
  const double shift = (p + 1) / 2.0;
  long double sum = 0;
  for (std::size_t s = 0; s < draws; ++s) {
    const double ma = m * alpha[s];
    // For alpha above (p - 1)/2, the existence test keeps ma above shift, so the denominator is
    // positive.
    sum += ma / (ma - shift);
  }
  return static_cast<double>(sum / static_cast<long double>(draws));
}

void mu_posterior_mean(const double* alpha, std::size_t draws, const double* muhat, int p,
                       double m, double* out) {
  const double factor = mu_mean_factor(alpha, draws, m, p);
  const std::size_t size = static_cast<std::size_t>(p) * p;
  if (std::isinf(factor)) {
    for (std::size_t k = 0; k < size; ++k) {
      // Diagonal entries sit at multiples of p + 1: 0, 4 and 8 for p = 3.
      out[k] = k % (static_cast<std::size_t>(p) + 1) == 0 ? factor : NA_REAL;
    }
    return;
  }
  for (std::size_t k = 0; k < size; ++k) out[k] = muhat[k] * factor;
}

void strided_quantiles(const double* values, std::size_t count, std::size_t stride,
                       const std::vector<double>& probs, std::vector<double>& work, double* out) {
  work.resize(count);
  for (std::size_t s = 0; s < count; ++s) work[s] = values[s * stride];
  // Selection instead of a full sort: the order statistics at and after
  // 1 + (N - 1) prob, with probs increasing so each search starts where the
  // last one ended.
  auto from = work.begin();
  for (std::size_t q = 0; q < probs.size(); ++q) {
    // Five values at prob 0.3 give index 1.2, so lo = 1 and h = 0.2.
    const double index = (static_cast<double>(count) - 1) * probs[q];
    const std::size_t lo = static_cast<std::size_t>(std::floor(index));
    const double h = index - static_cast<double>(lo);
    auto at = work.begin() + static_cast<std::ptrdiff_t>(lo);
    if (at < from) from = work.begin();
    std::nth_element(from, at, work.end());
    const double x_lo = *at;
    double x_hi = x_lo;
    // Selection leaves nothing smaller than x_lo after it, so this minimum is the next order
    // statistic.
    if (h > 0 && at + 1 != work.end()) x_hi = *std::min_element(at + 1, work.end());
    // Skipping the blend when h is 0 avoids 0 * Inf, which is NaN.
    out[q] = (h == 0 || x_hi == x_lo) ? x_lo : (1 - h) * x_lo + h * x_hi;
    from = at;
  }
}

Rcpp::NumericVector mu_posterior_mean_export(const Rcpp::NumericVector& alpha,
                                             const Rcpp::NumericVector& muhat, double m) {
  const int p = static_cast<int>(std::lround(std::sqrt(static_cast<double>(muhat.size()))));
  if (muhat.size() == 0 || static_cast<R_xlen_t>(p) * p != muhat.size()) {
    Rcpp::stop("muhat must be a p x p matrix or a number");
  }
  if (!(m > 0) || !std::isfinite(m)) Rcpp::stop("m must be finite and > 0 (got %f)", m);
  Rcpp::NumericVector out(muhat.size());
  mu_posterior_mean(alpha.begin(), static_cast<std::size_t>(alpha.size()), muhat.begin(), p, m,
                    out.begin());
  if (muhat.hasAttribute("dim")) out.attr("dim") = muhat.attr("dim");
  return out;
}
