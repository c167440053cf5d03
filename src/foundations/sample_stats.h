// The two statistics through which the Wishart posterior sees a sample:
// the entry-wise mean xbar and the mean log-determinant ldetxbarg.
#ifndef SCATTERSHAPE_SAMPLE_STATS_H
#define SCATTERSHAPE_SAMPLE_STATS_H

#include <RcppArmadillo.h>

// Dimension, count, squareness, finiteness and identity of the observations,
// in that order. The squareness wording differs between callers.
void check_observation_cube(const arma::cube& X, const char* square_message);
void check_not_all_identical(const arma::cube& X);

arma::mat slice_mean(const arma::cube& X);
double mean_log_det(const arma::cube& X);

Rcpp::List wishart_stats(const arma::cube& X);

#endif
