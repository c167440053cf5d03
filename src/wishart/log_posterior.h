// Log marginal posterior of the Wishart shape alpha (mu integrated out), up to
// an additive constant, under the improper and the proper prior.
#ifndef SCATTERSHAPE_WISHART_LOG_POSTERIOR_H
#define SCATTERSHAPE_WISHART_LOG_POSTERIOR_H

#include <RcppArmadillo.h>

double lfafun_improper(double alpha, int n, int p, const arma::mat& xbar, double ldetxbarg);
double lfafun_proper(double alpha, int n, int p, double ldet_muhat, double ldetxbarg,
                     double ldet_mu0, double beta, double eta, double kappa);

// lambda = n (ldet(xbar) - ldetxbarg), floored at 1e-10 so that identical
// observations still give a finite log posterior.
double improper_rate(int n, double ldet_xbar, double ldetxbarg);

// The improper log posterior for validated arguments and a precomputed rate:
// the form evaluated once per proposal and per quadrature node.
double lfa_improper_given_rate(double alpha, int n, int p, double rate);

// log f(alpha) of either prior for validated arguments, with everything that
// does not depend on alpha fixed once: the target of the sampler and the
// integrand of the acceptance rate.
struct WishartLogPosterior {
  bool improper;
  int n;
  int p;
  double rate;  // improper prior only
  double ldet_muhat;
  double ldetxbarg;
  double ldet_mu0;
  double beta;
  double eta;
  double kappa;

  double operator()(double alpha) const;

  // The same function through lgammap_by_recurrence: faster, rounded
  // differently (see multigamma.h). The direct proposals' acceptance test.
  double by_recurrence(double alpha) const;

  // The coefficient of -alpha in log f: the rate of the covering Gamma density.
  double cover_rate() const;
};

// Under the improper prior ldet_muhat is ldet(xbar).
WishartLogPosterior wishart_log_posterior(bool improper, int n, int p, double ldet_muhat,
                                          double ldetxbarg, double ldet_mu0, double beta,
                                          double eta, double kappa);

#endif
