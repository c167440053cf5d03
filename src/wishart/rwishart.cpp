#include <algorithm>

#include "wishart/rwishart.h"

#include "foundations/checks.h"
#include "foundations/r_memory.h"
#include "wishart/bartlett.h"

Rcpp::NumericVector rwishart(int n, int p, double nu, const arma::mat& Sigma) {
  check_dimension(p);
  check_sample_size(n);
  check_finite(nu, "nu");
  check_finite_square(Sigma, p, "Sigma");
  if (nu <= p - 1) Rcpp::stop("nu must be larger than p - 1");
  arma::mat R;
  if (!arma::chol(R, Sigma)) Rcpp::stop("Sigma must be positive definite");
  // The draws go straight into the R array that is returned, a block at a
  // time so that a long request answers Ctrl-C.
  Rcpp::NumericVector out = allocate_cube(p, n);
  const int block = 4096;
  const std::size_t pp = static_cast<std::size_t>(p) * p;
  for (int j = 0; j < n; j += block) {
    Rcpp::checkUserInterrupt();
    bartlett_draws(std::min(block, n - j), p, nu, R.memptr(), out.begin() + pp * j);
  }
  return out;
}
