// Normalising integral of the scaled target exp(log f - mxlfa) and the
// theoretical acceptance rate of the rejection sampler.
#ifndef SCATTERSHAPE_WISHART_ACCEPTANCE_H
#define SCATTERSHAPE_WISHART_ACCEPTANCE_H

#include <RcppArmadillo.h>

double integrate_fstar_unified(double alpha_min, int n, int p, const arma::mat& xbar,
                               double ldetxbarg, double ldet_muhat, double ldet_mu0,
                               double mxlfa, double ahat, double beta, double eta, double kappa,
                               bool improper, double rel_tol);

// I * g_T(ahat), g_T the Gamma(nu_star, rate lambda) covering density
// truncated to alpha > (p - 1)/2.
double acpt_rate_unified(double ahat, int p, int n, const arma::mat& xbar, double ldetxbarg,
                         const arma::mat& mu0, double mxlfa, double beta, double eta,
                         double kappa, double lambda, double nu_star, bool improper);

#endif
