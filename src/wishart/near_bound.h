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
// Near the bound the sampler proposes t from the Gamma density in t of
// foundations/bound_cover.h, whose shape is e0 + 1. Under the improper
// prior the tails' ratio for a cover rate equal to lambda is
// t^(G(inf) - e0), with G(inf) = (n - 1) p (p + 1) / 4 - 1 from Stirling's
// series of lgammap; under a proper prior that rate is not taken.
#ifndef SCATTERSHAPE_WISHART_NEAR_BOUND_H
#define SCATTERSHAPE_WISHART_NEAR_BOUND_H

#include "foundations/bound_cover.h"
#include "foundations/cover.h"
#include "wishart/log_posterior.h"

// e0, the power of t = alpha - b at which the posterior vanishes at the bound.
double boundary_exponent(const WishartLogPosterior& log_f);

// Chosen when it is valid (rate below the cover rate lambda, so that its tail
// is the heavier, and the log ratio largest at that on the grid) and its
// spread is below half that of the Gamma(nu_star, lambda) cover in alpha:
// only where the cover in alpha is markedly too wide, never far from the bound.
BoundCover bound_cover(const WishartLogPosterior& log_f, const Cover& gamma_cover,
                       double tolerance);

// Whether ahat lies closer to the bound than one spread of the Gamma cover in
// alpha: where its mode is better located in t = alpha - b, whose digits a
// search in alpha cannot resolve.
bool mode_near_bound(double ahat, double bound, double cover_rate);

#endif
