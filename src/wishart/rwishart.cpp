#include "wishart/rwishart.h"

#include "foundations/checks.h"
#include "wishart/bartlett.h"

Rcpp::NumericVector rwishart(int n, int p, double nu, const arma::mat& Sigma) {
  check_dimension(p);
  check_sample_size(n);
  check_finite(nu, "nu");
  check_finite_square(Sigma, p, "Sigma");
  if (nu <= p - 1) Rcpp::stop("nu must be larger than p - 1");
  arma::mat R;
  if (!arma::chol(R, Sigma)) Rcpp::stop("Sigma must be positive definite");
  // The draws go straight into the R array that is returned.
  Rcpp::NumericVector out = Rcpp::no_init(static_cast<R_xlen_t>(p) * p * n);
  out.attr("dim") = Rcpp::Dimension(p, p, n);
  bartlett_draws(n, p, nu, R.memptr(), out.begin());
  return out;
}

bool rwishart(int n, int p, double nu, arma::mat Sigma, arma::cube& out) {
  if (nu <= p - 1) Rcpp::stop("nu must be larger than p-1");
  arma::mat R;
  if (!arma::chol(R, Sigma)) return false;
  out.set_size(p, p, n);
  bartlett_draws(n, p, nu, R.memptr(), out.memptr());
  return true;
}
