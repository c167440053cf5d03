/*
 * Describes how the posterior behaves at the lower bound of alpha: its exponent there, whether the
 * mode is close, and the inputs for fitting a cover.
 */
#include "wishart/near_bound.h"

#include "foundations/multigamma.h"
#include "foundations/posterior_integral.h"

double boundary_exponent(const WishartLogPosterior& log_f) {
  if (log_f.improper) return log_f.n - 1.0;
  return log_f.n + (log_f.beta - 1) + (log_f.kappa == 1 ? 1.0 : 0.0);
}

bool mode_near_bound(double ahat, double bound, double cover_rate) {
  return ahat - bound < cover_spread(ahat, cover_rate);
}

BoundCover bound_cover(const WishartLogPosterior& log_f, const Cover& gamma_cover,
                       double tolerance) {
  const double e0 = boundary_exponent(log_f);
  // With p = 2 this holds up to n = 3 (3 - 1 - 2 = 0).
  const bool equal_rate_bounded =
      log_f.improper && (log_f.n - 1.0) * log_f.p * (log_f.p + 1) / 4 - 1 - e0 <= 0;
  const BoundShape shape{domain_bound(log_f.p), e0, log_f.rate, equal_rate_bounded};
  return fit_bound_cover(log_f, shape, gamma_cover, tolerance);
}
