// Every wrapper follows one protocol: open R's random-number scope, convert
// each argument in order, call the routine, convert its result. BEGIN_RCPP /
// END_RCPP turn any exception into an R error condition after the scope has
// stored R's random-number state back.
#include <RcppArmadillo.h>

#include "interface/wrappers.h"

#include "foundations/hello.h"
#include "foundations/ldet.h"
#include "foundations/multigamma.h"
#include "foundations/sample_stats.h"

// Converts the R argument `name##_sexp` into a C++ value `name` of the given kind.
#define ARG(kind, name) Rcpp::traits::input_parameter<kind>::type name(name##_sexp)

SEXP _scattershape_wishart_hello() {
  BEGIN_RCPP
  Rcpp::RNGScope rng_scope;
  return Rcpp::wrap(wishart_hello());
  END_RCPP
}

SEXP _scattershape_lgammap_export(SEXP a_sexp, SEXP p_sexp) {
  BEGIN_RCPP
  Rcpp::RNGScope rng_scope;
  ARG(double, a);
  ARG(int, p);
  return Rcpp::wrap(lgammap_export(a, p));
  END_RCPP
}

SEXP _scattershape_ldet(SEXP A_sexp) {
  BEGIN_RCPP
  Rcpp::RNGScope rng_scope;
  ARG(const arma::mat&, A);
  return Rcpp::wrap(ldet(A));
  END_RCPP
}

SEXP _scattershape_wishart_stats(SEXP X_sexp) {
  BEGIN_RCPP
  Rcpp::RNGScope rng_scope;
  ARG(const arma::cube&, X);
  return Rcpp::wrap(wishart_stats(X));
  END_RCPP
}
