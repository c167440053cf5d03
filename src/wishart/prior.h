// The prior of (alpha, mu) and what every formula derives from it with the
// statistics.
//
// WishartPrior: improper (beta = 0, eta = 1, kappa = 0 and no mu0), or
// proper with shape beta and rate beta * eta on alpha - (p - 1)/2, and mu
// given alpha inverse Wishart around mu0 (the identity when none is given)
// with kappa pseudo-observations.
//
// PosteriorCentre: given alpha, mu is inverse Wishart around
// muhat = (n xbar + kappa mu0) / (n + kappa) with 2 m alpha degrees of
// freedom, m = n + kappa; under the improper prior muhat = xbar, m = n.
// ldet_muhat and ldet_mu0 are the log-determinants the log posterior reads
// (ldet_mu0 is 0 under the improper prior).
#ifndef SCATTERSHAPE_WISHART_PRIOR_H
#define SCATTERSHAPE_WISHART_PRIOR_H

#include <RcppArmadillo.h>

#include "wishart/statistics.h"

// The prior as the caller gives it, before it is decided and checked.
struct PriorSettings {
  Rcpp::Nullable<Rcpp::NumericMatrix> mu0;
  double beta;
  double eta;
  double kappa;
};

struct WishartPrior {
  bool improper;
  double beta;
  double eta;
  double kappa;
  arma::mat mu0;
};

// Decides the prior, takes the identity for a missing mu0 and checks the
// hyper-parameters of a proper prior.
WishartPrior wishart_prior(const PriorSettings& given, int p);

// The proper prior whatever the settings, checked as such: for the marginal
// likelihood, which has no meaning under the improper one.
WishartPrior proper_prior(const PriorSettings& given, int p);

struct PosteriorCentre {
  arma::mat muhat;
  double ldet_muhat;
  double ldet_mu0;
  double m;  // n + kappa
};

PosteriorCentre posterior_centre(const WishartStats& stats, const WishartPrior& prior);

arma::mat weighted_mean(int n, const arma::mat& xbar, const arma::mat& mu0, double kappa);

#endif
