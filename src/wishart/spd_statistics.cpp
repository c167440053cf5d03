/*
 * Computes one number per slice of a cube of matrices, and exposes this to R. The routine
 * validates the dimensions, the code and the indices, then hands a view of R's memory to
 * spd_statistic, which loops over the slices and picks the formula by the code.
 */
#include "wishart/spd_statistics.h"
#include "wishart/spd_statistics_routine.h"

#include <cmath>
#include <limits>

namespace {

double log_det_slice(const arma::mat& x) {
  arma::mat upper;
  // The factorisation doubles as the test for positive definiteness. For diag(4, 9) the factor's
  // diagonal is 2 and 3, and 2 (ln 2 + ln 3) = ln 36.
  if (!arma::chol(upper, x)) return std::numeric_limits<double>::quiet_NaN();
  return 2.0 * arma::accu(arma::log(upper.diag()));
}

double log_condition_slice(const arma::mat& x) {
  arma::vec values;
  if (!arma::eig_sym(values, x) || values.min() <= 0.0) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return std::log(values.max()) - std::log(values.min());
}

}  // namespace

Rcpp::NumericVector spd_statistic(const arma::cube& X, SpdStatistic statistic, arma::uword i,
                                  arma::uword j) {
  Rcpp::NumericVector out(X.n_slices);
  for (arma::uword k = 0; k < X.n_slices; ++k) {
    // A view of the slice without a copy; the constructor wants a non-const pointer, but x is
    // const and only read.
    const arma::mat x(const_cast<double*>(X.slice_memptr(k)), X.n_rows, X.n_cols, false, true);
    switch (statistic) {
      case SpdStatistic::log_det: out[k] = log_det_slice(x); break;
      case SpdStatistic::trace: out[k] = arma::trace(x); break;
      case SpdStatistic::log_condition: out[k] = log_condition_slice(x); break;
      case SpdStatistic::correlation: out[k] = x(i, j) / std::sqrt(x(i, i) * x(j, j)); break;
    }
  }
  return out;
}

// The caller (R) passes a p x p x m double array, a code 1 to 4 and 1-based
// indices within 1..p; anything else is refused here.
extern "C" SEXP _scattershape_spd_statistic(SEXP X_sexp, SEXP statistic_sexp, SEXP i_sexp,
                                            SEXP j_sexp) {
  BEGIN_RCPP
  Rcpp::RObject result;
  const Rcpp::NumericVector values(X_sexp);
  const Rcpp::IntegerVector dims = values.attr("dim");
  if (dims.size() != 3 || dims[0] != dims[1] || dims[0] < 1) {
    throw std::invalid_argument("X must be a p x p x m array");
  }
  const int code = Rcpp::as<int>(statistic_sexp);
  const int i = Rcpp::as<int>(i_sexp);
  const int j = Rcpp::as<int>(j_sexp);
  if (code < 1 || code > 4) throw std::invalid_argument("statistic must be 1, 2, 3 or 4");
  if (i < 1 || j < 1 || i > dims[0] || j > dims[0]) {
    throw std::invalid_argument("i and j must lie within 1..p");
  }
  const arma::cube X(const_cast<double*>(values.begin()), dims[0], dims[1], dims[2], false, true);
  // The codes 1 to 4 checked above are exactly the enumerators' values, and R's 1-based indices
  // become 0-based here.
  result = spd_statistic(X, static_cast<SpdStatistic>(code), i - 1, j - 1);
  return result;
  END_RCPP
}
