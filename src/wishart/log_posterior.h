// Log marginal posterior of the Wishart shape alpha (mu integrated out), up to
// an additive constant, under the improper and the proper prior.
//
// WishartLogPosterior holds everything log f(alpha) reads that does not
// depend on alpha: the sample size and dimension, the log-determinants of the
// posterior centre, of the data's geometric mean and of mu0, the prior's
// settings, and `rate`, the coefficient of -alpha in log f, which is also the
// rate of the covering Gamma density. It is built once per fit from the
// statistics, the prior and the posterior centre, and read by the mode
// finder, the sampler, the acceptance rate and the marginal likelihood.
#ifndef SCATTERSHAPE_WISHART_LOG_POSTERIOR_H
#define SCATTERSHAPE_WISHART_LOG_POSTERIOR_H

#include <RcppArmadillo.h>

#include "wishart/prior.h"
#include "wishart/statistics.h"

struct WishartLogPosterior {
  bool improper;
  int n;
  int p;
  double ldet_muhat;  // ldet(xbar) under the improper prior
  double ldetxbarg;
  double ldet_mu0;
  double beta;
  double eta;
  double kappa;
  double rate;

  double operator()(double alpha) const;

  // The same function through lgammap_by_recurrence: faster, rounded
  // differently (see multigamma.h). The direct proposals' acceptance test.
  double by_recurrence(double alpha) const;
};

WishartLogPosterior wishart_log_posterior(const WishartStats& stats, const WishartPrior& prior,
                                          const PosteriorCentre& centre);

// The log posterior of its terms as given (rate left to be derived): the
// form in which the proper prior's routine receives them.
WishartLogPosterior with_rate(WishartLogPosterior terms);

// lambda = n (ldet(xbar) - ldetxbarg), floored at 1e-10 so that identical
// observations still give a finite log posterior.
double improper_rate(int n, double ldet_xbar, double ldetxbarg);

double lfafun_improper(double alpha, const WishartStats& stats);
double lfafun_proper(double alpha, const WishartLogPosterior& log_f);

#endif
