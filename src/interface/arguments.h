// Conversion of R arguments, one at a time and in argument order, so that
// the first bad argument decides the message. Numbers and logicals go
// through Rcpp's own conversion (whose messages name the type or the
// length); a missing value, or a number outside the range of an int, is
// then refused by name. Matrices and cubes borrow R's memory.
#ifndef SCATTERSHAPE_ARGUMENTS_H
#define SCATTERSHAPE_ARGUMENTS_H

#include <RcppArmadillo.h>

double as_double_arg(SEXP x, const char* name);
int as_int_arg(SEXP x, const char* name);
bool as_bool_arg(SEXP x, const char* name);
Rcpp::NumericVector as_vector_arg(SEXP x, const char* name);

// A numeric matrix viewed in place (copied only when R stores integers).
class MatrixArg {
 public:
  MatrixArg(SEXP x, const char* name);
  operator const arma::mat&() const { return mat_; }

 private:
  Rcpp::NumericMatrix storage_;
  arma::mat mat_;
};

// A p x p x n numeric array viewed in place; anything without three
// dimensions gets the cube message.
class CubeArg {
 public:
  CubeArg(SEXP x, const char* name);
  operator const arma::cube&() const { return cube_; }

 private:
  Rcpp::IntegerVector dims_;
  Rcpp::NumericVector storage_;
  arma::cube cube_;
};

// Integer vectors and matrices as R stores them (no silent truncation of
// doubles); anything else is refused by name.
Rcpp::IntegerVector as_integer_vector_arg(SEXP x, const char* name);
Rcpp::IntegerMatrix as_integer_matrix_arg(SEXP x, const char* name);

// NULL, or a numeric matrix converted now rather than when first read.
Rcpp::Nullable<Rcpp::NumericMatrix> as_nullable_matrix_arg(SEXP x, const char* name);

#endif
