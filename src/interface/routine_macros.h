// Every wrapper follows one protocol: open R's random-number scope, convert
// each argument in order, call the routine, convert its result. The result
// is held in a protected object declared before the scope, so that it stays
// protected while the scope stores R's random-number state back on the way
// out (that store allocates, and a collection there must not free it).
// BEGIN_RCPP / END_RCPP turn any exception into an R error condition after
// every C++ object, the scope included, has been destroyed.
#ifndef SCATTERSHAPE_ROUTINE_MACROS_H
#define SCATTERSHAPE_ROUTINE_MACROS_H

#include <RcppArmadillo.h>

#include "interface/arguments.h"


#define ROUTINE_BEGIN  \
  BEGIN_RCPP           \
  Rcpp::RObject result; \
  Rcpp::RNGScope rng_scope;

#define ROUTINE_RETURN(value) \
  result = Rcpp::wrap(value); \
  return result;              \
  END_RCPP

// Converts the R argument `name##_sexp` into the C++ value `name`.
#define DOUBLE(name) const double name = as_double_arg(name##_sexp, #name)
#define INT(name) const int name = as_int_arg(name##_sexp, #name)
#define BOOL(name) const bool name = as_bool_arg(name##_sexp, #name)
#define VECTOR(name) const Rcpp::NumericVector name = as_vector_arg(name##_sexp, #name)
#define MATRIX(name) const MatrixArg name(name##_sexp, #name)
#define CUBE(name) const CubeArg name(name##_sexp, #name)
#define INTEGER_VECTOR(name) \
  const Rcpp::IntegerVector name = as_integer_vector_arg(name##_sexp, #name)
#define INTEGER_MATRIX(name) \
  const Rcpp::IntegerMatrix name = as_integer_matrix_arg(name##_sexp, #name)
#define OPTIONAL_MATRIX(name) \
  const Rcpp::Nullable<Rcpp::NumericMatrix> name = as_nullable_matrix_arg(name##_sexp, #name)

// The same conversions after a test of the argument's kind whose message
// names it (the routines added after the first fourteen, whose messages
// above stay Rcpp's own); p > 0 is the expected size of a matrix or slice.
#define NAMED_DOUBLE(name) const double name = as_double_arg(require_number(name##_sexp, #name), #name)
#define NAMED_INT(name) const int name = as_int_arg(require_whole_number(name##_sexp, #name), #name)
#define NAMED_BOOL(name) const bool name = as_bool_arg(require_flag(name##_sexp, #name), #name)
#define NAMED_VECTOR(name) \
  const Rcpp::NumericVector name = as_vector_arg(require_numbers(name##_sexp, #name), #name)
#define NAMED_MATRIX(name, p) const MatrixArg name(require_matrix(name##_sexp, #name, p), #name)
#define NAMED_CUBE(name, p) const CubeArg name(require_array(name##_sexp, #name, p), #name)
#define NAMED_OPTIONAL_MATRIX(name, p)                        \
  const Rcpp::Nullable<Rcpp::NumericMatrix> name =            \
      as_nullable_matrix_arg(require_optional_matrix(name##_sexp, #name, p), #name)

#endif
