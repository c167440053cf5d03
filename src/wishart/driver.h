// The whole Wishart pipeline in one call: statistics, posterior mode of
// alpha, covering density and rejection sampling of (alpha, mu).
#ifndef SCATTERSHAPE_WISHART_DRIVER_H
#define SCATTERSHAPE_WISHART_DRIVER_H

#include <RcppArmadillo.h>

#include "wishart/proposal.h"

// list(results, statistics); argument errors are R errors, failures of the
// computation an R warning and list(error = message). `proposal` chooses how
// the sampler draws its proposals of alpha (see proposal.h).
Rcpp::List scatter_shape(const arma::cube& X, Rcpp::Nullable<Rcpp::NumericMatrix> mu0,
                         double beta, double eta, double kappa, int nsamp, double tol,
                         bool verbose, int max_em_iter, int max_nr_iter,
                         Proposal proposal = Proposal::inversion);

// The same from the statistics n, xbar and ldetxbarg (all that the posterior
// sees of the data): the same seed gives the draws of the raw-data call.
Rcpp::List scatter_shape_stats(int n, const arma::mat& xbar, double ldetxbarg,
                               Rcpp::Nullable<Rcpp::NumericMatrix> mu0, double beta, double eta,
                               double kappa, int nsamp, double tol, bool verbose, int max_em_iter,
                               int max_nr_iter, Proposal proposal = Proposal::inversion);

// The same for callers that answer failures themselves (a batch of groups):
// every failure, of the arguments or of the computation, is thrown and
// nothing is printed or warned.
Rcpp::List scatter_shape_stats_or_throw(int n, const arma::mat& xbar, double ldetxbarg,
                                        Rcpp::Nullable<Rcpp::NumericMatrix> mu0, double beta,
                                        double eta, double kappa, int nsamp, double tol,
                                        int max_em_iter, int max_nr_iter,
                                        Proposal proposal = Proposal::inversion);

#endif
