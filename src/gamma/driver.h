#ifndef SCATTERSHAPE_GAMMA_DRIVER_H
#define SCATTERSHAPE_GAMMA_DRIVER_H

#include <RcppArmadillo.h>

// The whole gamma pipeline on a vector of positive observations:
// list(results, statistics), or an R warning and list(error = message) when
// the computation itself fails.
Rcpp::List gamma_inference(const Rcpp::NumericVector& x, double mu0, double beta, double eta,
                           double kappa, int nsamp, double tol, bool verbose, int max_em_iter);

// The same from the statistics n, xbar (mean) and ldetxbarg (mean log): the
// same seed gives the draws of the raw-data call.
Rcpp::List gamma_inference_stats(int n, double xbar, double ldetxbarg, double mu0, double beta,
                                 double eta, double kappa, int nsamp, double tol, bool verbose,
                                 int max_em_iter);

// The same for callers that answer failures themselves (a batch of groups):
// every failure is thrown and nothing is printed or warned.
Rcpp::List gamma_inference_stats_or_throw(int n, double xbar, double ldetxbarg, double mu0,
                                          double beta, double eta, double kappa, int nsamp,
                                          double tol, int max_em_iter);

#endif
