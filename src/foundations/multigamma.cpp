#include <cmath>

#include <Rcpp.h>

#include "foundations/multigamma.h"
#include "foundations/r_memory.h"

namespace {

const double log_pi = 1.1447298858494002;

// The boundary itself is excluded: Gamma(a - (p - 1)/2) has a pole there.
void check_multigamma_domain(double a, int p) {
  if (a <= domain_bound(p)) Rcpp::stop("a must be > (p-1)/2");
}

template <typename F>
double sum_over_half_steps(double a, int p, F term) {
  check_multigamma_domain(a, p);
  double s = 0;
  for (int i = 0; i < p; ++i) {
    poll_interrupt(i, 16);
    s += term(a - static_cast<double>(i) * 0.5);
  }
  return s;
}

}  // namespace

double domain_bound(int p) { return (static_cast<double>(p) - 1) * 0.5; }

double lgammap(double a, int p) {
  check_multigamma_domain(a, p);
  const double dp = p;
  double s = dp * (dp - 1) * 0.25 * log_pi;
  for (int i = 0; i < p; ++i) {
    poll_interrupt(i, 16);
    s += R::lgammafn(a - static_cast<double>(i) * 0.5);
  }
  return s;
}

double lgammap_export(double a, int p) { return lgammap(a, p); }

namespace {

// R's lgammafn evaluates Stirling's series above 10 and log |gamma(x)| at or
// below it, several times slower; below, lgamma(x) = lgamma(x + k) - ln(x (x + 1) ... (x + k - 1)).
double lgamma_above_ten(double x) {
  double product = 1;
  while (x <= 10) {
    product *= x;
    x += 1;
  }
  return R::lgammafn(x) - std::log(product);
}

// sum_{k=0}^{m-1} lgamma(t - k) = m lgamma(t) - sum_{j=1}^{m-1} (m - j) ln(t - j).
double lgamma_chain(double t, int m) {
  if (m == 0) return 0;
  double s = m * lgamma_above_ten(t);
  for (int j = 1; j < m; ++j) s -= (m - j) * std::log(t - j);
  return s;
}

}  // namespace

double lgammap_by_recurrence(double a, int p) {
  const double dp = p;
  return dp * (dp - 1) * 0.25 * log_pi + lgamma_chain(a, (p + 1) / 2) + lgamma_chain(a - 0.5, p / 2);
}

double digammap(double a, int p) {
  return sum_over_half_steps(a, p, [](double x) { return R::digamma(x); });
}

double trigammap(double a, int p) {
  return sum_over_half_steps(a, p, [](double x) { return R::trigamma(x); });
}
