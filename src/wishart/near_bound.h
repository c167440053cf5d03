// The posterior of alpha close to its lower bound b = (p - 1)/2.
//
// In t = alpha - b the log posterior is N(t) - lambda t, lambda the cover
// rate and N(t) = e0 ln t + (a function smooth at 0): the -n lgammap(alpha)
// term holds -n lgamma(t), the prior adds (beta - 1) ln t (improper prior:
// -ln t), and a prior weight kappa = 1 adds a further -lgamma(t). So the
// density vanishes like t^e0 at the bound, e0 = n - 1 (improper prior) or
// n + beta - 1 (+ 1 when kappa = 1); with n >= 2 the posterior is proper
// there and its mode interior.
//
// When the mode that = ahat - b is small, the Gamma cover in alpha (its
// spread about sqrt(ahat / lambda)) is far wider than the posterior (about
// that / sqrt(e0)), and its acceptance rate falls like sqrt(that / ahat).
// The cover here is a Gamma density in t with shape e0 + 1 and rate
// r = min(e0 / that, lambda): the same power at the bound, its mode at that
// unless the target's tail forbids a rate above lambda. With G(t) = t N'(t)
// and H(t) = G(t) - e0 (H(0) = 0), the log ratio R of target to cover has
// derivative (H(t) - (lambda - r) t) / t. For r = e0 / that it vanishes at
// that, and R is largest there when H(t) / t decreases; for r = lambda, R
// has the sign of H and its supremum may be its limit at t = 0, which is
// finite. For r < lambda, R decreases once (lambda - r) t exceeds the bound
// of |H|; for r = lambda the tails' ratio is a power of t, and the cover is
// taken only when that power is not positive. The supremum is found on a
// grid in t from 2^-40 that to where the target falls below exp(-60) of its
// peak, refined by Brent's method about the best point, and the cover is
// chosen only when it exceeds R(that) by log_shift <= 1. Every proposal's
// log ratio is checked again by the sampler.
#ifndef SCATTERSHAPE_WISHART_NEAR_BOUND_H
#define SCATTERSHAPE_WISHART_NEAR_BOUND_H

#include <cmath>

#include "foundations/cover.h"
#include "wishart/log_posterior.h"

// e0, the power of t = alpha - b at which the posterior vanishes at the bound.
double boundary_exponent(const WishartLogPosterior& log_f);

// The Gamma(shape, rate) density in t that covers the posterior near the bound.
struct BoundCover {
  bool chosen;   // false: the Gamma cover in alpha serves
  double bound;  // b
  double that;   // ahat - b
  double shape;  // e0 + 1
  double rate;   // min(e0 / that, lambda)
  double log_shift;  // sup of the log ratio of target to cover, less its value at that
};

// Chosen when it is valid (rate below the cover rate lambda, so that its tail
// is the heavier, and the log ratio largest at that on the grid) and its
// spread is below half that of the Gamma(nu_star, lambda) cover in alpha:
// only where the cover in alpha is markedly too wide, never far from the bound.
BoundCover bound_cover(const WishartLogPosterior& log_f, const Cover& gamma_cover,
                       double tolerance);

// log g(t) - log g(that) for the cover's density g.
inline double bound_cover_log_ratio(const BoundCover& c, double t) {
  return (c.shape - 1) * (std::log(t) - std::log(c.that)) - c.rate * (t - c.that);
}

// Whether ahat lies closer to the bound than one spread of the Gamma cover in
// alpha: where its mode is better located in t = alpha - b, whose digits a
// search in alpha cannot resolve.
bool mode_near_bound(double ahat, double bound, double cover_rate);

#endif
