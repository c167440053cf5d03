/*
 * Copies each slice of a cube into its own R matrix, after checking the shared dimnames once
 * before anything is allocated.
 */
#include "foundations/matrix_list.h"

#include <algorithm>

#include "foundations/r_memory.h"

namespace {

bool names_of_length(SEXP names, R_xlen_t p) {
  return Rf_isNull(names) || (TYPEOF(names) == STRSXP && XLENGTH(names) == p);
}

}  // namespace

Rcpp::List matrices_of_cube(const arma::cube& cube, SEXP dimnames) {
  const int p = static_cast<int>(cube.n_rows);
  const bool named = !Rf_isNull(dimnames);
  // The || chain stops at the first failure, so the elements are read only once dimnames is known
  // to be a list of two.
  if (named && (TYPEOF(dimnames) != VECSXP || XLENGTH(dimnames) != 2 ||
                !names_of_length(VECTOR_ELT(dimnames, 0), p) ||
                !names_of_length(VECTOR_ELT(dimnames, 1), p))) {
    Rcpp::stop("`dimnames` must be NULL or a list of two vectors of %d names (or NULL)", p);
  }
  Rcpp::List out = allocate_list(static_cast<R_xlen_t>(cube.n_slices));
  for (arma::uword g = 0; g < cube.n_slices; ++g) {
    // Held by `out` from the moment it exists, so that the allocations
    // that follow cannot collect it.
    SEXP m = Rf_allocMatrix(REALSXP, p, static_cast<int>(cube.n_cols));
    SET_VECTOR_ELT(out, static_cast<R_xlen_t>(g), m);
    const double* slice = cube.slice_memptr(g);
    // Both sides are column-major, so one flat copy keeps the layout.
    std::copy(slice, slice + cube.n_elem_slice, REAL(m));
    if (named) Rf_setAttrib(m, R_DimNamesSymbol, dimnames);
  }
  return out;
}
