#include <cmath>
#include <limits>

#include "interface/arguments.h"

namespace {

// Rcpp's conversions read the first element; NA is NA_INTEGER for integers
// and logicals, NaN for doubles.
bool first_is_missing(SEXP x) {
  switch (TYPEOF(x)) {
    case LGLSXP: return LOGICAL(x)[0] == NA_LOGICAL;
    case INTSXP: return INTEGER(x)[0] == NA_INTEGER;
    case REALSXP: return std::isnan(REAL(x)[0]);
    default: return false;
  }
}

}  // namespace

double as_double_arg(SEXP x, const char* /* name */) { return Rcpp::as<double>(x); }

int as_int_arg(SEXP x, const char* name) {
  // Checked before Rcpp's conversion, which would warn about the range.
  if (TYPEOF(x) == REALSXP && XLENGTH(x) == 1) {
    const double d = REAL(x)[0];
    if (std::isnan(d)) Rcpp::stop("%s must not be NA", name);
    // R's integers are the ints other than INT_MIN, which is NA.
    if (!(std::fabs(d) < 2147483648.0)) {
      Rcpp::stop("%s must be a whole number between -2147483647 and 2147483647 (got %g)", name, d);
    }
    if (d != std::floor(d)) Rcpp::stop("%s must be a whole number (got %g)", name, d);
  }
  const int value = Rcpp::as<int>(x);
  if (first_is_missing(x)) Rcpp::stop("%s must not be NA", name);
  return value;
}

bool as_bool_arg(SEXP x, const char* name) {
  const bool value = Rcpp::as<bool>(x);
  if (first_is_missing(x)) Rcpp::stop("%s must be TRUE or FALSE (got NA)", name);
  return value;
}

Rcpp::NumericVector as_vector_arg(SEXP x, const char* /* name */) {
  return Rcpp::as<Rcpp::NumericVector>(x);
}

MatrixArg::MatrixArg(SEXP x, const char* /* name */)
    : storage_(x), mat_(storage_.begin(), storage_.nrow(), storage_.ncol(), false, true) {}

namespace {

// The dimensions of a three-dimensional array, read before any coercion.
Rcpp::IntegerVector cube_dims(SEXP x) {
  SEXP dims = Rf_getAttrib(x, R_DimSymbol);
  if (Rf_length(dims) != 3) {
    Rcpp::stop("Error converting object to arma::Cube<T>:\n"
               "Input array must have exactly 3 dimensions.\n");
  }
  return Rcpp::IntegerVector(dims);
}

}  // namespace

CubeArg::CubeArg(SEXP x, const char* /* name */)
    : dims_(cube_dims(x)),
      storage_(x),
      cube_(storage_.begin(), dims_[0], dims_[1], dims_[2], false, true) {}

Rcpp::Nullable<Rcpp::NumericMatrix> as_nullable_matrix_arg(SEXP x, const char* /* name */) {
  if (Rf_isNull(x)) return Rcpp::Nullable<Rcpp::NumericMatrix>(R_NilValue);
  return Rcpp::Nullable<Rcpp::NumericMatrix>(Rcpp::NumericMatrix(x));
}

Rcpp::IntegerVector as_integer_vector_arg(SEXP x, const char* name) {
  if (TYPEOF(x) != INTSXP) Rcpp::stop("%s must be an integer vector", name);
  return Rcpp::IntegerVector(x);
}

Rcpp::IntegerMatrix as_integer_matrix_arg(SEXP x, const char* name) {
  if (TYPEOF(x) != INTSXP || !Rf_isMatrix(x)) Rcpp::stop("%s must be an integer matrix", name);
  return Rcpp::IntegerMatrix(x);
}
