// A statistics table holds its groups' mean matrices as a list of p x p
// matrices, the form users index (table$xbar[[g]]); the native passes work
// on a p x p x G array. This turns the one into the other without an R call
// per group.
#ifndef SCATTERSHAPE_MATRIX_LIST_H
#define SCATTERSHAPE_MATRIX_LIST_H

#include <RcppArmadillo.h>

// The slices of `cube` as a list of p x p matrices, each carrying
// `dimnames` (NULL, or a list of two NULL-or-character vectors of length p,
// checked here).
Rcpp::List matrices_of_cube(const arma::cube& cube, SEXP dimnames);

#endif
