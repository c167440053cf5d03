// Summaries of mu that use what is known exactly given alpha.
//
// Given alpha, mu is inverse Wishart with 2 m alpha degrees of freedom and
// mean muhat m alpha / (m alpha - (p + 1)/2) (inverse gamma with shape
// m alpha for the scalar model, p = 1), where m = n + kappa (kappa = 0 under
// the improper prior) and muhat is the posterior's weighted mean. Averaging
// that conditional mean over the alpha draws gives E[mu | X] with no Monte
// Carlo error from the draws of mu. The conditional mean is finite only for
// m alpha > (p + 1)/2. The posterior of alpha has positive density down to
// its bound b = (p - 1)/2 and vanishes there at least like (alpha - b)^(n-1),
// so E[mu | X] exists exactly when m b >= (p + 1)/2, that is
// m (p - 1) >= p + 1: never for the scalar model, whose bound is 0.
#ifndef SCATTERSHAPE_MU_SUMMARY_H
#define SCATTERSHAPE_MU_SUMMARY_H

#include <cstddef>
#include <vector>

#include <RcppArmadillo.h>

// Whether E[mu | X] is finite for m = n + kappa and dimension p.
bool mu_mean_exists(double m, int p);

// The mean over the draws of m alpha / (m alpha - (p + 1)/2), or +Inf when
// the posterior mean does not exist.
double mu_mean_factor(const double* alpha, std::size_t draws, double m, int p);

// Writes E[mu | X] into out (size entries, column-major p x p, or 1):
// muhat times the factor; where the mean does not exist, +Inf on the
// diagonal and NA off it.
void mu_posterior_mean(const double* alpha, std::size_t draws, const double* muhat, int p,
                       double m, double* out);

// R's default (type 7) quantiles at probs of count values read with the
// given stride; `work` is scratch space, reused across calls.
void strided_quantiles(const double* values, std::size_t count, std::size_t stride,
                       const std::vector<double>& probs, std::vector<double>& work, double* out);

// For single fits: E[mu | X] from the alpha draws, muhat (a p x p matrix or
// a number) and m, with muhat's dimensions.
Rcpp::NumericVector mu_posterior_mean_export(const Rcpp::NumericVector& alpha,
                                             const Rcpp::NumericVector& muhat, double m);

#endif
