// Fits of a chunk of groups of positive numbers from their statistics in one call.
#ifndef SCATTERSHAPE_GAMMA_BATCH_H
#define SCATTERSHAPE_GAMMA_BATCH_H

#include <RcppArmadillo.h>

// As fit_wishart_chunk, with the mean and the mean log of each group.
Rcpp::List fit_gamma_chunk(const Rcpp::IntegerVector& n, const Rcpp::NumericVector& xbar,
                           const Rcpp::NumericVector& ldetxbarg, const Rcpp::IntegerMatrix& seeds,
                           double mu0, double beta, double eta, double kappa, int nsamp,
                           double tol, int max_em_iter, bool keep);

#endif
