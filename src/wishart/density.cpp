#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "wishart/density.h"

#include "foundations/checks.h"
#include "foundations/multigamma.h"
#include "foundations/r_memory.h"
#include "wishart/bartlett.h"

namespace {

const double log_2 = 0.6931471805599453;

// ln|A| by Cholesky; -Inf when A is not positive definite.
double log_det_pd(const arma::mat& A) {
  arma::mat R;
  if (!arma::chol(R, A)) return R_NegInf;
  return 2 * arma::accu(arma::log(R.diag()));
}

// The mean of A and its transpose: the matrix library's factorisations warn
// on the console about any asymmetry, rounding included.
arma::mat symmetrised(const arma::mat& A) { return 0.5 * (A + A.t()); }

const arma::mat slice_view(const arma::cube& X, arma::uword i) {
  return arma::mat(const_cast<double*>(X.slice_memptr(i)), X.n_rows, X.n_cols, false, true);
}

std::string slice_name(const char* name, arma::uword i) {
  return std::string(name) + "[, , " + std::to_string(i + 1) + "]";
}

// Observations: finite, square, p x p, and symmetric to rounding in the
// sense of the sample checks (the absolute asymmetry summed over entries at
// most 1e-10 of the absolute entries summed), which no rescaling changes.
void check_observations(const arma::cube& X, int p, const char* name) {
  if (static_cast<int>(X.n_rows) != p || static_cast<int>(X.n_cols) != p) {
    Rcpp::stop("%s must be %d x %d x n, got %d x %d x %d", name, p, p, static_cast<int>(X.n_rows),
               static_cast<int>(X.n_cols), static_cast<int>(X.n_slices));
  }
  for (arma::uword i = 0; i < X.n_slices; ++i) {
    const arma::mat A = slice_view(X, i);
    if (!A.is_finite()) {
      Rcpp::stop("%s contains non-finite (NaN/Inf) entries", slice_name(name, i).c_str());
    }
    if (arma::accu(arma::abs(A - A.t())) > 1e-10 * arma::accu(arma::abs(A))) {
      Rcpp::stop("%s must be symmetric", slice_name(name, i).c_str());
    }
  }
}

// Draws of (alpha, mu): as many of each, alpha > (p-1)/2 and every mu
// symmetric positive definite.
void check_draws(const Rcpp::NumericVector& alpha, const arma::cube& mu) {
  const int p = static_cast<int>(mu.n_rows);
  if (static_cast<int>(mu.n_cols) != p) {
    Rcpp::stop("mu must be p x p x draws, got %d x %d x %d", p, static_cast<int>(mu.n_cols),
               static_cast<int>(mu.n_slices));
  }
  if (static_cast<R_xlen_t>(mu.n_slices) != alpha.size()) {
    Rcpp::stop("alpha and mu must hold the same number of draws (got %d and %d)",
               static_cast<int>(alpha.size()), static_cast<int>(mu.n_slices));
  }
  const double bound = domain_bound(p);
  for (R_xlen_t s = 0; s < alpha.size(); ++s) {
    if (!(std::isfinite(alpha[s]) && alpha[s] > bound)) {
      Rcpp::stop("alpha[%d] must be finite and > (p-1)/2 = %g (got %f)", static_cast<int>(s + 1),
                 bound, alpha[s]);
    }
    check_pd_matrix(slice_view(mu, s), p, slice_name("mu", s).c_str());
  }
}

}  // namespace

Rcpp::NumericVector dwishart_log(const arma::cube& X, const Rcpp::NumericVector& nu,
                                 const arma::mat& Sigma) {
  const int p = static_cast<int>(X.n_rows);
  check_observations(X, p, "X");
  check_pd_matrix(Sigma, p, "Sigma");
  for (R_xlen_t k = 0; k < nu.size(); ++k) {
    if (!(std::isfinite(nu[k]) && nu[k] > p - 1)) {
      Rcpp::stop("nu must be larger than p - 1 = %d (got %f)", p - 1, nu[k]);
    }
  }
  const R_xlen_t slices = static_cast<R_xlen_t>(X.n_slices);
  const R_xlen_t length = (slices == 0 || nu.size() == 0) ? 0 : std::max(slices, nu.size());
  const arma::mat Sigma_inverse = arma::inv_sympd(symmetrised(Sigma));
  const double log_det_sigma = log_det_pd(symmetrised(Sigma));
  // Per slice its log-determinant and tr(Sigma^-1 X); per nu the constant.
  std::vector<double> log_det(slices), trace(slices);
  for (R_xlen_t i = 0; i < slices; ++i) {
    const arma::mat A = symmetrised(slice_view(X, i));
    log_det[i] = log_det_pd(A);
    trace[i] = arma::accu(Sigma_inverse % A);
  }
  std::vector<double> constant(nu.size());
  for (R_xlen_t k = 0; k < nu.size(); ++k) {
    constant[k] = -0.5 * nu[k] * p * log_2 - 0.5 * nu[k] * log_det_sigma - lgammap(0.5 * nu[k], p);
  }
  Rcpp::NumericVector out = allocate_numeric(length);
  for (R_xlen_t j = 0; j < length; ++j) {
    const R_xlen_t i = j % slices;
    const R_xlen_t k = j % nu.size();
    out[j] = std::isfinite(log_det[i])
                 ? 0.5 * (nu[k] - p - 1) * log_det[i] - 0.5 * trace[i] + constant[k]
                 : R_NegInf;
  }
  return out;
}

Rcpp::NumericVector log_lik_wishart(const Rcpp::NumericVector& alpha, const arma::cube& mu,
                                    const arma::cube& X) {
  check_draws(alpha, mu);
  const int p = static_cast<int>(mu.n_rows);
  check_observations(X, p, "X");
  const int draws = static_cast<int>(alpha.size());
  const int n = static_cast<int>(X.n_slices);
  std::vector<double> log_det_x(n);
  for (int i = 0; i < n; ++i) {
    log_det_x[i] = log_det_pd(symmetrised(slice_view(X, i)));
    if (!std::isfinite(log_det_x[i])) {
      Rcpp::stop("%s must be positive definite", slice_name("X", i).c_str());
    }
  }
  // Allocated as the samplers allocate: a request R cannot serve is an
  // exception, and everything above is released on the way out.
  Rcpp::NumericVector out = allocate_matrix(draws, n);
  double* const values = out.begin();
  for (int s = 0; s < draws; ++s) {
    poll_interrupt(s, 8);
    const double a = alpha[s];
    const arma::mat mu_s = symmetrised(slice_view(mu, s));
    const arma::mat mu_inverse = arma::inv_sympd(mu_s);
    const double draw_constant = -a * log_det_pd(mu_s) + a * p * std::log(a) - lgammap(a, p);
    for (int i = 0; i < n; ++i) {
      values[s + static_cast<R_xlen_t>(draws) * i] =
          (a - 0.5 * (p + 1)) * log_det_x[i] - a * arma::accu(mu_inverse % slice_view(X, i)) +
          draw_constant;
    }
  }
  return out;
}

Rcpp::NumericVector predictive_wishart(const Rcpp::NumericVector& alpha, const arma::cube& mu,
                                       int n) {
  check_draws(alpha, mu);
  if (n < 1) Rcpp::stop("n must be >= 1 (got %d)", n);
  const int p = static_cast<int>(mu.n_rows);
  const int draws = static_cast<int>(alpha.size());
  const R_xlen_t per_draw = static_cast<R_xlen_t>(p) * p * n;
  Rcpp::NumericVector out = allocate_numeric(per_draw * draws);
  out.attr("dim") = Rcpp::IntegerVector::create(p, p, n, draws);
  for (int s = 0; s < draws; ++s) {
    poll_interrupt(s, 10);
    const double a = alpha[s];
    // Wishart with 2 alpha degrees of freedom and scale mu / (2 alpha): mean mu.
    const arma::mat U = arma::chol(symmetrised(slice_view(mu, s)) / (a + a));
    bartlett_draws(n, p, a + a, U.memptr(), out.begin() + per_draw * s);
  }
  return out;
}
