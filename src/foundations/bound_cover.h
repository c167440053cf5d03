// A covering density for a posterior of alpha that hugs its lower bound b.
//
// In t = alpha - b, write the log posterior as N(t) - lambda t, lambda the
// rate of the usual Gamma cover in alpha and N(t) = e0 ln t + (a function
// smooth at 0), so that the density vanishes like t^e0 at the bound. When
// the mode that = ahat - b is small, the Gamma cover in alpha (its spread
// about sqrt(ahat / lambda)) is far wider than the posterior (about
// that / sqrt(e0)), and its acceptance rate falls like sqrt(that / ahat).
// The cover here is a Gamma density in t with shape e0 + 1 and rate
// r = min(e0 / that, lambda): the same power at the bound, its mode at that
// unless the target's tail forbids a rate above lambda. With G(t) = t N'(t)
// and H(t) = G(t) - e0 (H(0) = 0), the log ratio R of target to cover has
// derivative (H(t) - (lambda - r) t) / t. For r = e0 / that it vanishes at
// that, and R is largest there when H(t) / t decreases; for r = lambda, R
// has the sign of H and its supremum may be its limit at t = 0, which is
// finite. For r < lambda, R decreases once (lambda - r) t exceeds the bound
// of |H|; for r = lambda the tails' ratio is a power of t, and the caller
// says whether that power is not positive. The supremum is found on a grid
// in t from 2^-40 that to where the target falls below exp(-60) of its
// peak, refined by Brent's method about the best point, and the cover is
// chosen only when it exceeds R(that) by log_shift <= 1. Every proposal's
// log ratio is checked again by the sampler that uses it.
#ifndef SCATTERSHAPE_BOUND_COVER_H
#define SCATTERSHAPE_BOUND_COVER_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <RcppArmadillo.h>
#include <boost/math/tools/minima.hpp>

#include "foundations/cover.h"

// The Gamma(shape, rate) density in t that covers the posterior near the bound.
struct BoundCover {
  bool chosen;   // false: the Gamma cover in alpha serves
  double bound;  // b
  double that;   // ahat - b
  double shape;  // e0 + 1
  double rate;   // min(e0 / that, lambda)
  double log_shift;  // sup of the log ratio of target to cover, less its value at that
};

// log g(t) - log g(that) for the cover's density g.
inline double bound_cover_log_ratio(const BoundCover& c, double t) {
  return (c.shape - 1) * (std::log(t) - std::log(c.that)) - c.rate * (t - c.that);
}

// What decides the cover besides the log posterior: the bound, the power e0
// at which the posterior vanishes there, the rate lambda of the target's
// tail, and whether the tails' ratio stays bounded when the cover's rate
// must equal lambda.
struct BoundShape {
  double bound;
  double e0;
  double target_rate;
  bool equal_rate_bounded;
};

// Chosen when it is valid (its rate below lambda, so that its tail is the
// heavier, or equal to it where the caller allows) and its spread is below
// half that of the Gamma(nu_star, lambda) cover in alpha: only where the
// cover in alpha is markedly too wide, never far from the bound. log_f is
// the log posterior of alpha; gamma_cover carries the mode and its value.
template <typename LogF>
BoundCover fit_bound_cover(const LogF& log_f, const BoundShape& s, const Cover& gamma_cover,
                           double tolerance) {
  const double ahat = gamma_cover.ahat;
  const double mxlfa = gamma_cover.mxlfa;
  const double b = s.bound;
  const double that = ahat - b;
  const double e0 = s.e0;
  BoundCover cover{false, b, that, e0 + 1, std::min(e0 / that, s.target_rate), 0.0};
  if (!(that > 0) || !(e0 > 0) || !(cover.rate > 0) || !std::isfinite(cover.rate)) return cover;
  if (!(cover.rate < s.target_rate) && !s.equal_rate_bounded) return cover;
  const double spread_in_alpha = std::sqrt(gamma_cover.nu_star) / gamma_cover.lambda;
  const double spread_in_t = std::sqrt(cover.shape) / cover.rate;
  if (!(spread_in_t < 0.5 * spread_in_alpha)) return cover;

  // R(t) - R(that), R the log ratio of target to cover.
  const auto excess = [&](double t) {
    const double alpha = b + t;
    if (!(alpha > b)) return R_NegInf;
    const double d = log_f(alpha) - mxlfa;
    if (std::isnan(d)) return R_PosInf;  // cannot be judged: rules the cover out
    if (d == R_NegInf) return R_NegInf;
    return d - bound_cover_log_ratio(cover, alpha - b);
  };
  // t = that 2^(k/8), k = -320 .. 320, to the right only while the target
  // is above exp(-60) of its peak: beyond, the rounding of log f (whose
  // terms grow like lambda t) would swamp the ratio, and a proposal there is
  // rarer than 1e-26 (the sampler still checks each one).
  const int steps = 320;
  double best = excess(that);
  int best_k = 0;
  for (int k = -steps; k <= steps; ++k) {
    const double t = that * std::exp2(k / 8.0);
    if (k > 0 && !(log_f(b + t) - mxlfa > -60)) break;
    const double value = excess(t);
    if (value > best) {
      best = value;
      best_k = k;
    }
  }
  if (!(best <= 1)) return cover;
  if (best_k != 0) {
    const auto negative = [&](double t) { return -excess(t); };
    std::uintmax_t max_iter = 100;
    const auto found = boost::math::tools::brent_find_minima(
        negative, that * std::exp2((best_k - 1) / 8.0), that * std::exp2((best_k + 1) / 8.0),
        std::numeric_limits<double>::digits / 2, max_iter);
    best = std::max(best, -found.second);
  }
  cover.log_shift = best > tolerance ? best : 0.0;  // within rounding of R(that)
  if (!(cover.log_shift <= 1)) return cover;
  cover.chosen = true;
  return cover;
}

#endif
