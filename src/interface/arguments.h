// Conversion of R arguments, one at a time and in argument order, so that
// the first bad argument decides the message. Numbers and logicals go
// through Rcpp's own conversion (whose messages name the type or the
// length); a missing value, or a number outside the range of an int, is
// then refused by name. Matrices and cubes borrow R's memory.
#ifndef SCATTERSHAPE_ARGUMENTS_H
#define SCATTERSHAPE_ARGUMENTS_H

#include <RcppArmadillo.h>

#include <string>

double as_double_arg(SEXP x, const char* name);
int as_int_arg(SEXP x, const char* name);
bool as_bool_arg(SEXP x, const char* name);
Rcpp::NumericVector as_vector_arg(SEXP x, const char* name);

// A numeric matrix viewed in place (copied only when R stores integers).
class MatrixArg {
 public:
  MatrixArg(SEXP x, const char* name);
  operator const arma::mat&() const { return mat_; }
  int n_rows() const { return static_cast<int>(mat_.n_rows); }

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
  int n_rows() const { return static_cast<int>(cube_.n_rows); }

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

// The routines added after the first fourteen test the kind of each argument
// before converting it, and say which argument, what was expected and what
// was given: "`mu0` must be a 3 x 3 numeric matrix (got a number)". Each
// returns x unchanged; `p` > 0 names the expected size of a matrix or of an
// array's slices, 0 leaves it open.
SEXP require_number(SEXP x, const char* name);
SEXP require_whole_number(SEXP x, const char* name);
SEXP require_flag(SEXP x, const char* name);
SEXP require_numbers(SEXP x, const char* name);
SEXP require_matrix(SEXP x, const char* name, int p = 0);
SEXP require_optional_matrix(SEXP x, const char* name, int p = 0);
SEXP require_array(SEXP x, const char* name, int p = 0);

// What an R object is, in the words of those messages: "a number", "a
// numeric vector of length 2", "a 2 x 2 numeric matrix", "NULL".
std::string describe_object(SEXP x);

#endif
