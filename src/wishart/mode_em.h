// EM mode finders for the Wishart shape alpha. Each returns the unnamed pair
// (ahat, mxlfa), mxlfa being the log marginal posterior at ahat.
#ifndef SCATTERSHAPE_WISHART_MODE_EM_H
#define SCATTERSHAPE_WISHART_MODE_EM_H

#include <RcppArmadillo.h>

Rcpp::NumericVector mode_alphaEM_improper(int n, int p, const arma::mat& xbar, double ldetxbarg,
                                          double tol, bool verbose, int max_em_iter,
                                          int max_nr_iter);
Rcpp::NumericVector mode_alphaEM_proper(int n, int p, const arma::mat& xbar, double ldetxbarg,
                                        const arma::mat& mu0, double beta, double eta,
                                        double kappa, double tol, bool verbose, int max_em_iter,
                                        int max_nr_iter);

// Validates its arguments, selects the prior and calls the matching finder.
Rcpp::NumericVector mode_alphaEM(int n, int p, const arma::mat& xbar, double ldetxbarg,
                                 Rcpp::Nullable<Rcpp::NumericMatrix> mu0, double beta,
                                 double eta, double kappa, double tol, bool verbose,
                                 int max_em_iter, int max_nr_iter);

#endif
