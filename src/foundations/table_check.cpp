/*
 * Screens a table of group statistics row by row and gives each row one fault code, without
 * fitting anything. Mismatched lengths or matrix shapes stop the whole call, while a bad row only
 * marks its own entry. Both checks go from the count to the mean to the log-determinant and keep
 * the first fault found, so each later test can rely on the earlier ones.
 */
#include <cmath>

#include "foundations/table_check.h"

#include "foundations/checks.h"
#include "foundations/faults.h"
#include "foundations/r_memory.h"
#include "foundations/spd_check.h"

namespace {

Fault count_fault(double n) {
  // The upper limit is the largest 32-bit int, so an accepted count converts to int without
  // overflow; 0, 2.5 and NaN are all refused.
  return (std::isfinite(n) && n >= 1 && n == std::floor(n) && n <= 2147483647.0) ? fault_none
                                                                                 : fault_bad_count;
}

// One observation is its own mean: its log-determinant is the mean
// log-determinant, so a row with n = 1 must have the two equal to rounding
// (the allowance of the Jensen bound, in both directions). A violation is the
// equality case of that bound and carries its code; R words it by n.
bool singleton_consistent(double n, double ldetxbarg, double ldet_mean, int p) {
  // The arguments are swapped relative to the callers' own bound test, and only the two tests
  // together force equality.
  return n != 1 || within_jensen_bound(ldet_mean, ldetxbarg, p);
}

void check_table_lengths(R_xlen_t rows, R_xlen_t a, R_xlen_t b) {
  if (a != rows || b != rows) {
    Rcpp::stop("n, xbar and ldetxbarg must have one entry per group (got %lld, %lld and %lld)",
               static_cast<long long>(rows), static_cast<long long>(a),
               static_cast<long long>(b));
  }
}

}  // namespace

Rcpp::IntegerVector wishart_table_check(const Rcpp::NumericVector& n, const arma::cube& xbar,
                                        const Rcpp::NumericVector& ldetxbarg) {
  const R_xlen_t G = n.size();
  check_table_lengths(G, static_cast<R_xlen_t>(xbar.n_slices), ldetxbarg.size());
  const int p = static_cast<int>(xbar.n_rows);
  if (xbar.n_cols != xbar.n_rows || p < 2) {
    Rcpp::stop("xbar must hold p x p matrices with p >= 2 (got %d x %d)", p,
               static_cast<int>(xbar.n_cols));
  }
  Rcpp::IntegerVector fault = allocate_integer(G);
  // One scratch buffer serves every group: check_spd keeps its factor in the first p * p doubles
  // and the diagonal's roots in the last p, so p = 3 takes 12.
  std::vector<double> work(static_cast<std::size_t>(p) * (p + 1));
  for (R_xlen_t g = 0; g < G; ++g) {
    poll_interrupt(static_cast<long long>(g), 14);
    Fault f = count_fault(n[g]);
    if (f == fault_none) {
      const SpdVerdict verdict =
          check_spd(xbar.slice_memptr(static_cast<arma::uword>(g)), p, work.data());
      f = verdict.fault;
      if (f == fault_none && !std::isfinite(ldetxbarg[g])) f = fault_log_det_not_finite;
      // verdict.log_det is valid only without a fault, hence the guard ahead of both tests.
      if (f == fault_none && (!within_jensen_bound(ldetxbarg[g], verdict.log_det, p) ||
                              !singleton_consistent(n[g], ldetxbarg[g], verdict.log_det, p))) {
        f = fault_jensen;
      }
    }
    fault[g] = f;
  }
  return fault;
}

Rcpp::IntegerVector gamma_table_check(const Rcpp::NumericVector& n,
                                      const Rcpp::NumericVector& xbar,
                                      const Rcpp::NumericVector& ldetxbarg) {
  const R_xlen_t G = n.size();
  check_table_lengths(G, xbar.size(), ldetxbarg.size());
  Rcpp::IntegerVector fault = allocate_integer(G);
  for (R_xlen_t g = 0; g < G; ++g) {
    Fault f = count_fault(n[g]);
    if (f == fault_none && !std::isfinite(xbar[g])) f = fault_not_finite;
    // Zero and negative means must be caught before the logarithm below is taken.
    if (f == fault_none && !(xbar[g] > 0)) f = fault_not_positive;
    if (f == fault_none && !std::isfinite(ldetxbarg[g])) f = fault_log_det_not_finite;
    // A number counts as a 1 x 1 matrix, its logarithm as the log-determinant: with xbar = 1,
    // ldetxbarg = -0.5 passes for n = 2 but is fault_jensen for n = 1.
    if (f == fault_none && (!within_jensen_bound(ldetxbarg[g], std::log(xbar[g]), 1) ||
                            !singleton_consistent(n[g], ldetxbarg[g], std::log(xbar[g]), 1))) {
      f = fault_jensen;
    }
    fault[g] = f;
  }
  return fault;
}
