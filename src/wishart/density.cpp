#include <cmath>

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

void check_cube_dimension(const arma::cube& X, int p, const char* name) {
  if (static_cast<int>(X.n_rows) != p || static_cast<int>(X.n_cols) != p) {
    Rcpp::stop("%s must be %d x %d x n, got %d x %d", name, p, p, static_cast<int>(X.n_rows),
               static_cast<int>(X.n_cols));
  }
  if (!X.is_finite()) Rcpp::stop("%s contains non-finite (NaN/Inf) entries", name);
}

}  // namespace

Rcpp::NumericVector dwishart_log(const arma::cube& X, double nu, const arma::mat& Sigma) {
  const int p = static_cast<int>(Sigma.n_rows);
  check_finite(nu, "nu");
  check_pd_matrix(Sigma, p, "Sigma");
  if (nu <= p - 1) Rcpp::stop("nu must be larger than p - 1");
  check_cube_dimension(X, p, "X");
  const arma::mat Sigma_inverse = arma::inv_sympd(Sigma);
  const double constant =
      -0.5 * nu * p * log_2 - 0.5 * nu * log_det_pd(Sigma) - lgammap(0.5 * nu, p);
  Rcpp::NumericVector out(X.n_slices);
  for (arma::uword i = 0; i < X.n_slices; ++i) {
    const arma::mat slice(const_cast<double*>(X.slice_memptr(i)), p, p, false, true);
    const double ld = log_det_pd(slice);
    out[i] = std::isfinite(ld)
                 ? 0.5 * (nu - p - 1) * ld - 0.5 * arma::accu(Sigma_inverse % slice) + constant
                 : R_NegInf;
  }
  return out;
}

Rcpp::NumericMatrix log_lik_wishart(const Rcpp::NumericVector& alpha, const arma::cube& mu,
                                    const arma::cube& X) {
  const int p = static_cast<int>(X.n_rows);
  const int draws = static_cast<int>(alpha.size());
  const int n = static_cast<int>(X.n_slices);
  check_cube_dimension(X, p, "X");
  check_cube_dimension(mu, p, "mu");
  if (static_cast<int>(mu.n_slices) != draws) Rcpp::stop("alpha and mu must hold the same draws");
  std::vector<double> log_det_x(n);
  for (int i = 0; i < n; ++i) {
    const arma::mat slice(const_cast<double*>(X.slice_memptr(i)), p, p, false, true);
    log_det_x[i] = log_det_pd(slice);
  }
  Rcpp::NumericMatrix out(draws, n);
  for (int s = 0; s < draws; ++s) {
    poll_interrupt(s, 8);
    const double a = alpha[s];
    const arma::mat mu_s(const_cast<double*>(mu.slice_memptr(s)), p, p, false, true);
    arma::mat mu_inverse;
    if (!(a > domain_bound(p)) || !arma::inv_sympd(mu_inverse, mu_s)) {
      Rcpp::stop("draw %d is not a valid (alpha, mu): alpha must exceed (p-1)/2 and mu be positive definite",
                 s + 1);
    }
    const double draw_constant = -a * log_det_pd(mu_s) + a * p * std::log(a) - lgammap(a, p);
    for (int i = 0; i < n; ++i) {
      const arma::mat slice(const_cast<double*>(X.slice_memptr(i)), p, p, false, true);
      out(s, i) = (a - 0.5 * (p + 1)) * log_det_x[i] - a * arma::accu(mu_inverse % slice) +
                  draw_constant;
    }
  }
  return out;
}

Rcpp::NumericVector predictive_wishart(const Rcpp::NumericVector& alpha, const arma::cube& mu) {
  const int p = static_cast<int>(mu.n_rows);
  const int draws = static_cast<int>(alpha.size());
  if (static_cast<int>(mu.n_slices) != draws) Rcpp::stop("alpha and mu must hold the same draws");
  Rcpp::NumericVector out = allocate_cube(p, draws);
  const std::size_t pp = static_cast<std::size_t>(p) * p;
  for (int s = 0; s < draws; ++s) {
    poll_interrupt(s, 10);
    const double a = alpha[s];
    // Wishart with 2 alpha degrees of freedom and scale mu / (2 alpha): mean mu.
    const arma::mat scale = mu.slice(s) / (a + a);
    arma::mat U;
    if (!(a > domain_bound(p)) || !arma::chol(U, scale)) {
      Rcpp::stop("draw %d is not a valid (alpha, mu): alpha must exceed (p-1)/2 and mu be positive definite",
                 s + 1);
    }
    bartlett_draws(1, p, a + a, U.memptr(), out.begin() + pp * s);
  }
  return out;
}
