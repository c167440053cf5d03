/*
 * Tests the arguments of the exported routines and raises an R error through Rcpp::stop at the
 * first fault found. A check that returns normally lets its caller go on, though two of them also
 * return early, without a message, on input they leave to the routine itself. Simple tests of p, n
 * and finiteness run before the tests that combine several values. The group-table checks differ
 * only in how they find p: from the rows of the cube, or fixed at 1 when each mean is a single
 * number.
 */
#include "interface/routine_checks.h"

#include <cmath>
#include <vector>

#include "foundations/checks.h"
#include "foundations/spd_check.h"

void check_lgammap_arguments(int p) {
  if (p < 1) Rcpp::stop("`p` must be a whole number >= 1 (got %d)", p);
}

void check_rwishart_arguments(int n, int p, double nu, const arma::mat& Sigma) {
  check_dimension(p);
  check_sample_size(n);
  check_finite(nu, "nu");
  // Symmetry before any factorisation: a Cholesky of an asymmetric matrix
  // reads one triangle only.
  check_pd_matrix(Sigma, p, "Sigma");
}

void check_sample_cube(const arma::cube& X) {
  const int p = static_cast<int>(X.n_rows);
  if (X.n_cols != X.n_rows || p < 2) return;  // the routine's own messages
  // One scratch buffer serves all slices. The cast comes before the multiplication so that the
  // product is not formed in int: p = 50000 needs 2500050000 entries, more than a 32-bit int can
  // hold.
  std::vector<double> work(static_cast<std::size_t>(p) * (p + 1));
  for (arma::uword i = 0; i < X.n_slices; ++i) {
    const double* slice = X.slice_memptr(i);
    const SpdVerdict verdict = check_spd(slice, p, work.data());
    // Slices count from zero here and from one in R, so i = 0 is reported as X[, , 1].
    const int k = static_cast<int>(i) + 1;
    switch (verdict.fault) {
      case fault_none: break;
      // This leaves the whole function, not just the switch, so slices after the first non-finite
      // one are not examined.
      case fault_not_finite: return;  // the routine's own message
      case fault_not_symmetric: Rcpp::stop("X[, , %d] must be symmetric", k);
      case fault_singular:
        Rcpp::stop("X[, , %d] must be positive definite; it is %s", k,
                   singular_words(describe_singular(slice, p), p).c_str());
      default: Rcpp::stop("X[, , %d] must be positive definite", k);
    }
  }
}

void check_statistics_arguments(int n, int p, const arma::mat& xbar, double ldetxbarg) {
  check_dimension(p);
  check_sample_size(n);
  check_finite_square(xbar, p, "xbar");
  check_finite(ldetxbarg, "ldetxbarg");
  // The joint test comes last, once n, p, xbar and ldetxbarg have each passed alone.
  check_wishart_statistics(n, xbar, ldetxbarg);
}

void check_gamma_jensen(double xbar, double ldetxbarg) {
  // A zero, negative or NaN xbar fails the comparison and leaves here, so the logarithm below gets
  // a positive finite number.
  if (!(xbar > 0) || !std::isfinite(xbar) || !std::isfinite(ldetxbarg)) return;
  // A positive number is treated as a 1 x 1 matrix, whose log determinant is its logarithm, hence
  // p = 1. With xbar = 1 the bound on ldetxbarg is 0.
  check_jensen_bound(ldetxbarg, std::log(xbar), 1);
}

void check_lfafun_proper_arguments(const WishartLogPosterior& f) {
  check_dimension(f.p);
  check_sample_size(f.n);
  check_finite(f.ldet_muhat, "ldet_muhat");
  check_finite(f.ldetxbarg, "ldetxbarg");
  check_finite(f.ldet_mu0, "ldet_mu0");
  check_prior_ranges(f.beta, f.eta, f.kappa);
  check_proper_jensen(f.n, f.kappa, f.ldet_muhat, f.ldetxbarg, f.ldet_mu0, f.p);
}

namespace {

void check_group_lengths(R_xlen_t n, R_xlen_t xbar, R_xlen_t ldetxbarg) {
  if (xbar != n || ldetxbarg != n) {
    Rcpp::stop("n, xbar and ldetxbarg must describe the same groups (got %lld, %lld and %lld)",
               static_cast<long long>(n), static_cast<long long>(xbar),
               static_cast<long long>(ldetxbarg));
  }
}

void check_theta_length(const Rcpp::NumericVector* theta, int p) {
  if (theta == nullptr) return;
  // The distinct entries of a symmetric p x p matrix plus three more: p = 1 gives 4 and p = 3
  // gives 9. The cast widens p before the product.
  const R_xlen_t expected = static_cast<R_xlen_t>(p) * (p + 1) / 2 + 3;
  if (theta->size() != expected && p == 1) {
    Rcpp::stop("theta must hold 4 numbers (got %d)", static_cast<int>(theta->size()));
  }
  if (theta->size() != expected) {
    Rcpp::stop("theta must hold %lld numbers for %d x %d means (got %lld)",
               static_cast<long long>(expected), p, p, static_cast<long long>(theta->size()));
  }
}

}  // namespace

void check_group_table(const Rcpp::NumericVector& n, const arma::cube& xbar,
                       const Rcpp::NumericVector& ldetxbarg, const Rcpp::NumericVector* theta) {
  // Squareness is settled first because the length of theta is worked out from the row count
  // alone.
  if (xbar.n_rows != xbar.n_cols) {
    Rcpp::stop("xbar must hold p x p matrices (got %d x %d)", static_cast<int>(xbar.n_rows),
               static_cast<int>(xbar.n_cols));
  }
  check_group_lengths(n.size(), static_cast<R_xlen_t>(xbar.n_slices), ldetxbarg.size());
  check_theta_length(theta, static_cast<int>(xbar.n_rows));
}

void check_group_table(const Rcpp::NumericVector& n, const Rcpp::NumericVector& xbar,
                       const Rcpp::NumericVector& ldetxbarg, const Rcpp::NumericVector* theta) {
  check_group_lengths(n.size(), xbar.size(), ldetxbarg.size());
  check_theta_length(theta, 1);
}
