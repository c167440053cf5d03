#include <cmath>

#include "foundations/checks.h"

#include "foundations/ldet.h"

void check_finite(double x, const char* name) {
  if (!std::isfinite(x)) Rcpp::stop("%s must be finite (got %f)", name, x);
}

void check_finite_square(const arma::mat& M, int p, const char* name) {
  if (!M.is_finite()) Rcpp::stop("%s contains non-finite (NaN/Inf) entries", name);
  if (M.n_rows != static_cast<arma::uword>(p) || M.n_cols != static_cast<arma::uword>(p)) {
    Rcpp::stop("%s must be %d x %d, got %d x %d", name, p, p,
               static_cast<int>(M.n_rows), static_cast<int>(M.n_cols));
  }
}

void check_pd_matrix(const arma::mat& M, int p, const char* name) {
  check_finite_square(M, p, name);
  if (M.n_elem > 0) {
    const double asymmetry = arma::norm(M - M.t(), "fro");
    double scale = arma::norm(M, "fro");
    if (scale <= 1) scale = 1;  // absolute tolerance for small matrices
    if (asymmetry > 1e-8 * scale) Rcpp::stop("%s must be symmetric", name);
  }
  arma::mat factor;
  if (!arma::chol(factor, M)) Rcpp::stop("%s must be positive definite", name);
}

void check_gamma_prior_params(double beta, double eta, double kappa, double mu0,
                              bool improper) {
  if (improper) return;
  check_finite(beta, "beta");
  check_finite(eta, "eta");
  check_finite(kappa, "kappa");
  check_finite(mu0, "mu0");
  if (beta < 0) Rcpp::stop("beta must be >= 0 for the gamma (p=1) prior (got %f)", beta);
  if (eta < 0) Rcpp::stop("eta must be >= 0 for the gamma (p=1) prior (got %f)", eta);
  if (kappa < 0) Rcpp::stop("kappa must be >= 0 for the gamma (p=1) prior (got %f)", kappa);
  if (mu0 <= 0) Rcpp::stop("mu0 must be > 0 (got %f)", mu0);
}

void check_proper_prior_params(int p, double beta, double eta, double kappa,
                               const arma::mat& mu0, bool improper) {
  if (improper) return;
  check_finite(beta, "beta");
  check_finite(eta, "eta");
  check_finite(kappa, "kappa");
  if (beta < 0) Rcpp::stop("beta must be >= 0 for proper prior (got %f)", beta);
  if (eta < 0) Rcpp::stop("eta must be >= 0 for proper prior (got %f)", eta);
  if (kappa < 1) Rcpp::stop("kappa must be >= 1 for proper prior (got %f)", kappa);
  check_pd_matrix(mu0, p, "mu0");
}

void check_dimension(int p) {
  if (p < 2) {
    Rcpp::stop("p must be >= 2 (got %d); p = 1 is not a supported use case for this model", p);
  }
}

void check_sample_size(int n) {
  if (n < 2) Rcpp::stop("n must be >= 2 (got %d); need at least two observations", n);
}

void check_nsamp(int nsamp) {
  if (nsamp <= 0) Rcpp::stop("nsamp must be >= 1 (got %d)", nsamp);
}

void check_tol(double tol) {
  check_finite(tol, "tol");
  if (tol <= 0) Rcpp::stop("tol must be > 0 (got %f)", tol);
}

void check_iteration_limits(int max_em_iter, int max_nr_iter) {
  if (max_em_iter < 1) Rcpp::stop("max_em_iter must be >= 1 (got %d)", max_em_iter);
  if (max_nr_iter < 1) Rcpp::stop("max_nr_iter must be >= 1 (got %d)", max_nr_iter);
}

void check_wishart_statistics(int n, const arma::mat& xbar, double ldetxbarg) {
  const int p = static_cast<int>(xbar.n_rows);
  check_dimension(p);
  check_sample_size(n);
  check_pd_matrix(xbar, p, "xbar");
  check_finite(ldetxbarg, "ldetxbarg");
  check_jensen_bound(ldetxbarg, ldet(xbar), p);
}

bool within_jensen_bound(double ldetxbarg, double ldet_mean, int p) {
  return ldetxbarg <= ldet_mean + 1e-12 * (p + std::fabs(ldet_mean) + std::fabs(ldetxbarg));
}

void check_jensen_bound(double ldetxbarg, double ldet_mean, int p) {
  if (within_jensen_bound(ldetxbarg, ldet_mean, p)) return;
  if (p == 1) {
    Rcpp::stop("ldetxbarg (%g) exceeds log(xbar) (%g): the mean log exceeds the log of the mean, "
               "which no sample can give: check how the statistics were computed",
               ldetxbarg, ldet_mean);
  }
  Rcpp::stop("ldetxbarg (%g) exceeds ldet(xbar) (%g): the mean log-determinant exceeds the "
             "log-determinant of the mean, which no sample can give: check how the statistics "
             "were computed", ldetxbarg, ldet_mean);
}
