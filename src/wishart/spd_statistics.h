// Statistics of single symmetric positive definite matrices, the summaries a
// predictive check compares between observed and replicated data.
#ifndef SCATTERSHAPE_WISHART_SPD_STATISTICS_H
#define SCATTERSHAPE_WISHART_SPD_STATISTICS_H

#include <RcppArmadillo.h>

enum class SpdStatistic { log_det = 1, trace = 2, log_condition = 3, correlation = 4 };

// The statistic of each slice of X: ln|X| (by Cholesky; NaN when a slice is
// not positive definite), tr(X), ln(lambda_max / lambda_min) (the spread of
// the log-eigenvalues; NaN when not positive definite), or the correlation
// X[i,j] / sqrt(X[i,i] X[j,j]) with 0-based i, j.
Rcpp::NumericVector spd_statistic(const arma::cube& X, SpdStatistic statistic, arma::uword i,
                                  arma::uword j);

#endif
