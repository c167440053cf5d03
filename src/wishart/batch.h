// Fits of a chunk of groups from their statistics in one call.
#ifndef SCATTERSHAPE_WISHART_BATCH_H
#define SCATTERSHAPE_WISHART_BATCH_H

#include <RcppArmadillo.h>

// Group g has n[g] observations with mean xbar.slice(g) and mean
// log-determinant ldetxbarg[g], and draws from the stream seeds[, g]. The
// settings are checked once, before any fit (a zero-group chunk checks only
// them); a failed group becomes its status. Returns list(summary, mu_mean,
// status, fits) as run_batch() describes.
Rcpp::List fit_wishart_chunk(const Rcpp::IntegerVector& n, const arma::cube& xbar,
                             const Rcpp::NumericVector& ldetxbarg,
                             const Rcpp::IntegerMatrix& seeds,
                             Rcpp::Nullable<Rcpp::NumericMatrix> mu0, double beta, double eta,
                             double kappa, int nsamp, double tol, int max_em_iter,
                             int max_nr_iter, bool keep);

#endif
