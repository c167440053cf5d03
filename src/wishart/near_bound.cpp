#include <cmath>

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

BoundCover bound_cover(const WishartLogPosterior& log_f, double ahat, double mxlfa, double lambda,
                       double nu_star, double tolerance) {
  const double b = domain_bound(log_f.p);
  const double that = ahat - b;
  const double e0 = boundary_exponent(log_f);
  BoundCover cover{false, b, that, e0 + 1, e0 / that};
  if (!(that > 0) || !(e0 > 0) || !(cover.rate < log_f.cover_rate()) || !std::isfinite(cover.rate)) {
    return cover;
  }
  const double spread_in_alpha = std::sqrt(nu_star) / lambda;
  const double spread_in_t = std::sqrt(cover.shape) / cover.rate;
  if (!(spread_in_t < 0.5 * spread_in_alpha)) return cover;

  // The log ratio of target to cover at t = that 2^(k/8), from 2^-40 to 2^40
  // times that: nowhere above its value 0 at that (beyond rounding).
  for (int k = -320; k <= 320; ++k) {
    const double t = that * std::exp2(k / 8.0);
    const double alpha = b + t;
    if (!(alpha > b)) continue;
    const double d = log_f(alpha) - mxlfa;
    if (std::isnan(d)) return cover;
    if (d == R_NegInf) continue;
    if (d - bound_cover_log_ratio(cover, alpha - b) > tolerance) return cover;
  }
  cover.chosen = true;
  return cover;
}
