// Argument checks shared by every routine that takes data or prior
// hyper-parameters from R. Each returns normally or stops with a message that
// names the argument and shows its value.
#ifndef SCATTERSHAPE_CHECKS_H
#define SCATTERSHAPE_CHECKS_H

#include <RcppArmadillo.h>

#include <string>

#include "foundations/spd_check.h"

void check_finite(double x, const char* name);

// The entry and shape steps of check_pd_matrix, for matrices (xbar, Sigma)
// that need no symmetry or definiteness test.
void check_finite_square(const arma::mat& M, int p, const char* name);

// Finite, p x p, symmetric within 1e-8 (relative to the Frobenius norm when
// it exceeds 1) and positive definite.
// A matrix that Cholesky factorises only by rounding is refused as
// numerically singular, with its numerical rank and the dependence.
void check_pd_matrix(const arma::mat& M, int p, const char* name);

// The log-determinant of a finite symmetric (to rounding) matrix, or the
// refusal of check_pd_matrix when it is not positive definite.
double spd_log_det(const arma::mat& M, const char* name);

// "numerically singular (smallest pivot ... relative to its diagonal;
// numerical rank r of p; ...): it cannot be factorised ... Possible causes: ..."
std::string singular_words(const SingularDetail& detail, int p);

// Prior hyper-parameters as the fits take them: beta and eta >= 0, kappa
// 0 (no prior mean) or at least one observation's weight.
void check_prior_ranges(double beta, double eta, double kappa);

// Under a proper prior with weight kappa on mu0: the log-determinant of the
// weighted mean muhat is at least the weighted mean of ldetxbarg and
// ldet(mu0), by the concavity of log det; no sample gives less.
void check_proper_jensen(int n, double kappa, double ldet_muhat, double ldetxbarg,
                         double ldet_mu0, int p);

void check_gamma_prior_params(double beta, double eta, double kappa, double mu0,
                              bool improper);
void check_proper_prior_params(int p, double beta, double eta, double kappa,
                               const arma::mat& mu0, bool improper);

// The statistics through which the Wishart posterior sees a sample: n >= 2
// observations, their p x p mean (p from xbar, >= 2) positive definite, and
// a finite mean log-determinant.
void check_wishart_statistics(int n, const arma::mat& xbar, double ldetxbarg);

// Whether a mean log-determinant can come from a sample whose mean has the
// given log-determinant: by the concavity of log det it is at most that,
// equal only for identical observations; the allowance covers rounding.
bool within_jensen_bound(double ldetxbarg, double ldet_mean, int p);

// A mean log-determinant (mean log, p = 1) above the log-determinant (log)
// of the mean is refused: no sample gives one.
void check_jensen_bound(double ldetxbarg, double ldet_mean, int p);

// Size and tuning arguments, with the wording every routine shares.
void check_dimension(int p);
void check_sample_size(int n);
void check_nsamp(int nsamp);
void check_tol(double tol);
void check_iteration_limits(int max_em_iter, int max_nr_iter);

#endif
