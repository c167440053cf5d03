// Rejection sampler of (alpha, mu) from the joint posterior of the Wishart model.
#ifndef SCATTERSHAPE_WISHART_SAMPLER_H
#define SCATTERSHAPE_WISHART_SAMPLER_H

#include <RcppArmadillo.h>

#include "wishart/proposal.h"

// alpha from its marginal posterior under the Gamma(nu_star, rate lambda)
// covering density truncated to alpha > (p - 1)/2, its proposals drawn as
// `proposal` says; mu given each accepted alpha as the inverse of a Wishart
// draw. Both rates are per raw proposal: with direct proposals the discarded
// ones count as rejections, and the theoretical rate is (1 - P0) times that
// of inversion. Checks only ahat, mxlfa, lambda and nu_star; the rest is the
// caller's.
Rcpp::List rejection_sample_unified(double ahat, int p, int n, const arma::mat& xbar,
                                    double ldetxbarg, const arma::mat& mu0, double mxlfa,
                                    double beta, double eta, double kappa, double lambda,
                                    double nu_star, bool improper, int nsamp,
                                    Proposal proposal);

// The R routine: validates its arguments and selects the prior.
Rcpp::List rejection_sampler(double ahat, double mxlfa, double lambda, double nu_star, int p,
                             int n, const arma::mat& xbar, double ldetxbarg,
                             Rcpp::Nullable<Rcpp::NumericMatrix> mu0, double beta, double eta,
                             double kappa, int nsamp, Proposal proposal);

#endif
