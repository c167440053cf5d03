// EM terms of the gamma model's mode finder: 1/mu is the missing datum, and
// Q1(alpha | alpha_t) the alpha-derivative of the expected complete-data log
// posterior. At alpha = alpha_t, Q1 is the derivative of lfafun_gamma.
#ifndef SCATTERSHAPE_GAMMA_EM_TERMS_H
#define SCATTERSHAPE_GAMMA_EM_TERMS_H

#include "gamma/log_posterior.h"
#include "gamma/prior.h"
#include "gamma/statistics.h"

// The terms of the EM step that do not change over the ascent, under a
// proper prior with kappa > 0: `bound`, of the denominator of the bounds on
// the next iterate, and `score`, of Q1's derivative. Without kappa only
// `score` is read, without its last term.
struct EmConstants {
  double bound;  // beta eta - N ldetxbarg - kappa ln mu0
  double score;  // beta eta - N ldetxbarg - kappa ln(kappa mu0)
};

EmConstants em_constants(const GammaStats& stats, const GammaPrior& prior);

// Q1(alpha | alpha_t) at alpha = alpha_t = a: which end of the bounds the
// line search steps towards.
double em_direction(const GammaLogPosterior& log_f, double muhat, double score_constant, double a);

// The same from the statistics and the prior.
double em_direction_at(const GammaStats& stats, const GammaPrior& prior, double alpha);

#endif
