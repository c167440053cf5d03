#ifndef SCATTERSHAPE_GAMMA_MODE_EM_H
#define SCATTERSHAPE_GAMMA_MODE_EM_H

#include <RcppArmadillo.h>

#include "foundations/cover.h"
#include "foundations/settings.h"
#include "gamma/prior.h"
#include "gamma/statistics.h"

// Posterior mode of the gamma shape by an EM-guided ascent on log f, for
// checked statistics and a decided prior; settings.tol, max_em_iter and
// verbose steer the ascent. With settle_at_rounding, the ascent also stops
// as soon as log f changes by its rounding alone and the score puts the mode
// within a hundredth of the posterior's spread (the marginal likelihood's
// use, where no recorded draws depend on the exact iterate). Without it that
// test is made only at the last allowed iteration, in place of failing.
Mode gamma_mode(const GammaStats& stats, const GammaPrior& prior, const FitSettings& settings,
                bool settle_at_rounding);

// The same after checking the statistics and the tolerance, then deciding and
// checking the prior: the pair (ahat, mxlfa), mxlfa = lfafun_gamma(ahat).
Rcpp::NumericVector mode_alphaEM_gamma(const GammaStats& stats, const GammaPriorSettings& given,
                                       const FitSettings& settings);

#endif
