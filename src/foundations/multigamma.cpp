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

double digammap(double a, int p) {
  return sum_over_half_steps(a, p, [](double x) { return R::digamma(x); });
}

double trigammap(double a, int p) {
  return sum_over_half_steps(a, p, [](double x) { return R::trigamma(x); });
}
