/*
 * Allocates result vectors so that a refusal by R arrives as a C++ exception. The typed allocators
 * all pass through allocate_vector, which runs large requests under R_tryCatchError with two
 * callbacks, one allocating and one copying R's message into a std::string. Cubes and matrices are
 * plain numeric vectors given their dim attribute afterwards.
 */
#include <algorithm>
#include <stdexcept>
#include <string>

#include "foundations/r_memory.h"

namespace {

struct Request {
  SEXPTYPE type;
  R_xlen_t length;
};

SEXP allocate_body(void* request) {
  const Request* r = static_cast<const Request*>(request);
  return Rf_allocVector(r->type, r->length);
}

SEXP keep_message(SEXP condition, void* message) {
  SEXP text = VECTOR_ELT(condition, 0);
  if (TYPEOF(text) == STRSXP && XLENGTH(text) > 0) {
    *static_cast<std::string*>(message) = CHAR(STRING_ELT(text, 0));
  }
  // NULL marks the failure for allocate_vector, since a successful request yields a vector.
  return R_NilValue;
}

// A vector of the given type, or R's refusal as an exception. Catching R's
// error costs an R-level call: small requests, which R serves from memory
// it holds, go straight through.
SEXP allocate_vector(SEXPTYPE type, R_xlen_t n) {
  // The limit counts elements: 65535 go straight through, 65536 are guarded.
  if (n < (1 << 16)) return Rf_allocVector(type, n);
  Request request{type, n};
  std::string message = "cannot allocate the result";
  SEXP x = R_tryCatchError(allocate_body, &request, keep_message, &message);
  if (x == R_NilValue) throw std::runtime_error(message);
  return x;
}

}  // namespace

Rcpp::NumericVector allocate_numeric(R_xlen_t n) {
  return Rcpp::NumericVector(allocate_vector(REALSXP, n));
}

Rcpp::IntegerVector allocate_integer(R_xlen_t n) {
  Rcpp::IntegerVector out(allocate_vector(INTSXP, n));
  // Rf_allocVector leaves integer contents undefined.
  std::fill(out.begin(), out.end(), 0);
  return out;
}

Rcpp::CharacterVector allocate_character(R_xlen_t n) {
  return Rcpp::CharacterVector(allocate_vector(STRSXP, n));
}

Rcpp::List allocate_list(R_xlen_t n) { return Rcpp::List(allocate_vector(VECSXP, n)); }

Rcpp::NumericVector allocate_cube(int p, int n) {
  // Widened before multiplying: p = 100 and n = 300000 make 3e9 elements, too many for an int.
  Rcpp::NumericVector out = allocate_numeric(static_cast<R_xlen_t>(p) * p * n);
  out.attr("dim") = Rcpp::Dimension(p, p, n);
  return out;
}

Rcpp::NumericVector allocate_matrix(int rows, int cols) {
  Rcpp::NumericVector out = allocate_numeric(static_cast<R_xlen_t>(rows) * cols);
  out.attr("dim") = Rcpp::Dimension(rows, cols);
  return out;
}

DrawStorage allocate_draws(int p, int n) {
  DrawStorage draws{p > 0 ? allocate_cube(p, n) : allocate_numeric(n), Rcpp::NumericVector()};
  try {
    draws.alpha = allocate_numeric(n);
  } catch (const std::exception&) {
    // mu must give up its protection before R_gc, or the collection would keep its memory.
    draws.mu = Rcpp::NumericVector();
    R_gc();
    throw;
  }
  return draws;
}
