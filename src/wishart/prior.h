// The prior of the Wishart model and the quantities it derives from the data.
#ifndef SCATTERSHAPE_WISHART_PRIOR_H
#define SCATTERSHAPE_WISHART_PRIOR_H

#include <RcppArmadillo.h>

// The improper prior applies exactly when beta == 0, eta == 1, kappa == 0 and
// no prior mean is given; anything else is the proper prior.
bool is_improper_prior(const Rcpp::Nullable<Rcpp::NumericMatrix>& mu0, double beta, double eta,
                       double kappa);

// The prior mean handed on: the p x p identity when none is given.
arma::mat prior_mean(const Rcpp::Nullable<Rcpp::NumericMatrix>& mu0, int p);

// (n xbar + kappa mu0) / (n + kappa), entry by entry.
arma::mat weighted_mean(int n, const arma::mat& xbar, const arma::mat& mu0, double kappa);

// ldet(muhat) and ldet(mu0) under the proper prior; ldet(xbar) and 0 under
// the improper one, where mu0 is not read.
struct PriorLogDets {
  double ldet_muhat;
  double ldet_mu0;
};
PriorLogDets prior_log_dets(int n, const arma::mat& xbar, const arma::mat& mu0, double kappa,
                            bool improper);

#endif
