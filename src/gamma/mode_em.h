#ifndef SCATTERSHAPE_GAMMA_MODE_EM_H
#define SCATTERSHAPE_GAMMA_MODE_EM_H

#include <RcppArmadillo.h>

// Posterior mode of the gamma shape by an EM-guided ascent on log f: the
// pair (ahat, mxlfa), mxlfa = lfafun_gamma(ahat).
Rcpp::NumericVector mode_alphaEM_gamma(int n, double xbar, double ldetxbarg, double beta,
                                       double eta, double kappa, double mu0, double tol,
                                       bool verbose, int max_em_iter);

// The same; with settle_at_rounding, the ascent also stops as soon as log f
// changes by its rounding alone and the score puts the mode within a
// hundredth of the posterior's spread (the marginal likelihood's use, where no
// recorded draws depend on the exact iterate). Without it that test is made
// only at the last allowed iteration, in place of failing.
Rcpp::NumericVector mode_gamma(int n, double xbar, double ldetxbarg, double beta, double eta,
                               double kappa, double mu0, double tol, bool verbose,
                               int max_em_iter, bool settle_at_rounding);

#endif
