// Normalising integral of the scaled target exp(log f - mxlfa) and the
// theoretical acceptance rate of the rejection sampler.
#ifndef SCATTERSHAPE_WISHART_ACCEPTANCE_H
#define SCATTERSHAPE_WISHART_ACCEPTANCE_H

#include "foundations/cover.h"
#include "wishart/log_posterior.h"

// The integral of exp(log f - mxlfa) over alpha > alpha_min.
double integrate_fstar_unified(const WishartLogPosterior& log_f, const Cover& cover,
                               double alpha_min, double rel_tol);

// I * g_T(ahat), g_T the Gamma(nu_star, rate lambda) covering density
// truncated to alpha > (p - 1)/2.
double acpt_rate_unified(const WishartLogPosterior& log_f, const Cover& cover);

#endif
