#ifndef SCATTERSHAPE_GAMMA_MODE_EM_H
#define SCATTERSHAPE_GAMMA_MODE_EM_H

#include <RcppArmadillo.h>

// Posterior mode of the gamma shape by an EM-guided ascent on log f: the
// pair (ahat, mxlfa), mxlfa = lfafun_gamma(ahat).
Rcpp::NumericVector mode_alphaEM_gamma(int n, double xbar, double ldetxbarg, double beta,
                                       double eta, double kappa, double mu0, double tol,
                                       bool verbose, int max_em_iter);

#endif
