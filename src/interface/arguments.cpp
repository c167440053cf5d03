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

namespace {

const char* type_word(SEXP x) {
  switch (TYPEOF(x)) {
    case REALSXP: return "numeric";
    case INTSXP: return "integer";
    case LGLSXP: return "logical";
    case STRSXP: return "character";
    case CPLXSXP: return "complex";
    case RAWSXP: return "raw";
    default: return Rf_type2char(TYPEOF(x));
  }
}

bool is_numeric(SEXP x) {
  return (TYPEOF(x) == REALSXP || TYPEOF(x) == INTSXP) && !Rf_isFactor(x);
}

int dim_count(SEXP x) { return Rf_length(Rf_getAttrib(x, R_DimSymbol)); }

std::string size_text(int p, const char* slices) {
  if (p <= 0) return slices[0] ? std::string("p x p x ") + slices : std::string();
  const std::string side = std::to_string(p);
  return side + " x " + side + (slices[0] ? std::string(" x ") + slices : std::string());
}

}  // namespace

std::string describe_object(SEXP x) {
  if (Rf_isNull(x)) return "NULL";
  if (Rf_isFrame(x)) return "a data frame";
  if (Rf_isFactor(x)) return "a factor";
  if (TYPEOF(x) == VECSXP) return "a list of length " + std::to_string(XLENGTH(x));
  if (!Rf_isVectorAtomic(x)) return std::string("an object of type ") + Rf_type2char(TYPEOF(x));
  const int dims = dim_count(x);
  if (dims >= 2) {
    SEXP d = Rf_getAttrib(x, R_DimSymbol);
    std::string shape;
    for (int i = 0; i < dims; ++i) shape += (i ? " x " : "") + std::to_string(INTEGER(d)[i]);
    return "a " + shape + " " + type_word(x) + (dims == 2 ? " matrix" : " array");
  }
  const R_xlen_t length = XLENGTH(x);
  if (length == 0) return std::string("an empty ") + type_word(x) + " vector";
  if (length == 1) {
    switch (TYPEOF(x)) {
      case REALSXP:
      case INTSXP: return first_is_missing(x) ? "NA" : "a number";
      case LGLSXP: return first_is_missing(x) ? "NA" : "a logical value";
      case STRSXP: return "a string";
      default: break;
    }
  }
  const std::string type = type_word(x);
  return (type == "integer" ? "an " : "a ") + type + " vector of length " + std::to_string(length);
}

SEXP require_number(SEXP x, const char* name) {
  if (!is_numeric(x) || XLENGTH(x) != 1) {
    Rcpp::stop("`%s` must be a single number (got %s)", name, describe_object(x).c_str());
  }
  return x;
}

SEXP require_whole_number(SEXP x, const char* name) {
  if (!is_numeric(x) || XLENGTH(x) != 1) {
    Rcpp::stop("`%s` must be a single whole number (got %s)", name, describe_object(x).c_str());
  }
  return x;  // a fraction, NA or a number out of range: the int conversion's messages
}

SEXP require_flag(SEXP x, const char* name) {
  if (TYPEOF(x) != LGLSXP || XLENGTH(x) != 1 || first_is_missing(x)) {
    Rcpp::stop("`%s` must be TRUE or FALSE (got %s)", name, describe_object(x).c_str());
  }
  return x;
}

SEXP require_numbers(SEXP x, const char* name) {
  if (!is_numeric(x)) {
    Rcpp::stop("`%s` must be a numeric vector (got %s)", name, describe_object(x).c_str());
  }
  return x;
}

SEXP require_matrix(SEXP x, const char* name, int p) {
  if (!is_numeric(x) || dim_count(x) != 2) {
    const std::string size = size_text(p, "");
    Rcpp::stop("`%s` must be a %s%snumeric matrix (got %s)", name, size.c_str(),
               size.empty() ? "" : " ", describe_object(x).c_str());
  }
  return x;
}

SEXP require_optional_matrix(SEXP x, const char* name, int p) {
  if (Rf_isNull(x)) return x;
  if (!is_numeric(x) || dim_count(x) != 2) {
    const std::string size = size_text(p, "");
    Rcpp::stop("`%s` must be NULL or a %s%snumeric matrix (got %s)", name, size.c_str(),
               size.empty() ? "" : " ", describe_object(x).c_str());
  }
  return x;
}

SEXP require_array(SEXP x, const char* name, int p) {
  if (!is_numeric(x) || dim_count(x) != 3) {
    Rcpp::stop("`%s` must be a %s numeric array (got %s)", name, size_text(p, "n").c_str(),
               describe_object(x).c_str());
  }
  return x;
}

Rcpp::IntegerVector as_integer_vector_arg(SEXP x, const char* name) {
  if (TYPEOF(x) != INTSXP) Rcpp::stop("%s must be an integer vector", name);
  return Rcpp::IntegerVector(x);
}

Rcpp::IntegerMatrix as_integer_matrix_arg(SEXP x, const char* name) {
  if (TYPEOF(x) != INTSXP || !Rf_isMatrix(x)) Rcpp::stop("%s must be an integer matrix", name);
  return Rcpp::IntegerMatrix(x);
}
