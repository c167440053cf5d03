// Rejection sampler of (alpha, mu) for the gamma model, and its theoretical
// acceptance rate by quadrature.
#ifndef SCATTERSHAPE_GAMMA_SAMPLER_H
#define SCATTERSHAPE_GAMMA_SAMPLER_H

#include <RcppArmadillo.h>

// alpha from its marginal posterior under the (untruncated) Gamma covering
// density with mode ahat; 1/mu given alpha from its Gamma conditional.
Rcpp::List rejection_sampler_gamma(int n, double xbar, double ldetxbarg, double ahat, double mxlfa,
                                   double beta, double eta, double kappa, double mu0, int nsamp);

// Integral of exp(log f - mxlfa) over alpha > max(0, ahat - 500).
double integrate_fstar_gamma(int n, double xbar, double ldetxbarg, double mxlfa, double ahat,
                             double beta, double eta, double kappa, double mu0, double rel_tol);

// I * g(ahat), g the Gamma(nu_star, rate lambda) covering density.
double acpt_rate_gamma(double ahat, int n, double xbar, double ldetxbarg, double mxlfa,
                       double beta, double eta, double kappa, double mu0, double lambda,
                       double nu_star);

#endif
