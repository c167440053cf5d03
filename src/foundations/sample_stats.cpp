/*
 * Checks a cube holding one square observation per slice and reduces it to the mean matrix and the
 * mean log-determinant. wishart_stats runs the checks first, as slice_mean and mean_log_det make
 * none.
 */
#include "foundations/sample_stats.h"

#include "foundations/checks.h"
#include "foundations/ldet.h"
#include "foundations/r_memory.h"

// square_message is a format string that receives the row and column counts as two integers.
void check_observation_cube(const arma::cube& X, const char* square_message) {
  check_dimension(static_cast<int>(X.n_rows));
  check_sample_size(static_cast<int>(X.n_slices));
  if (X.n_rows != X.n_cols) {
    Rcpp::stop(square_message, static_cast<int>(X.n_rows), static_cast<int>(X.n_cols));
  }
  // This has to precede the identity test: NaN differs even from itself, so repeated slices
  // containing one would pass as different.
  if (!X.is_finite()) Rcpp::stop("X contains non-finite (NaN/Inf) entries");
  check_not_all_identical(X);
}

// Needs at least one slice. It returns at the first difference, so varied data cost few
// comparisons; a single slice has nothing to differ from and is refused.
void check_not_all_identical(const arma::cube& X) {
  const double* first = X.slice_memptr(0);
  for (arma::uword i = 1; i < X.n_slices; ++i) {
    const double* slice = X.slice_memptr(i);
    for (arma::uword k = 0; k < X.n_elem_slice; ++k) {
      if (slice[k] != first[k]) return;  // exact: 0 == -0, NaN differs from all
    }
  }
  Rcpp::stop("X contains %d observations that are ALL numerically identical to one another. "
             "Check for a data-loading error (e.g. the same observation repeated across all slices).",
             static_cast<int>(X.n_slices));
}

arma::mat slice_mean(const arma::cube& X) {
  const arma::cube mean = arma::mean(X, 2);
  return mean.slice(0);
}

double mean_log_det(const arma::cube& X) {
  double sum = 0;
  for (arma::uword i = 0; i < X.n_slices; ++i) {
    // Polls once every 1024 slices.
    poll_interrupt(static_cast<long long>(i), 10);
    // A view of the slice's memory: no matrix header is allocated per observation.
    const arma::mat slice(const_cast<double*>(X.slice_memptr(i)), X.n_rows, X.n_cols, false, true);
    sum += ldet(slice);
  }
  return sum / static_cast<double>(X.n_slices);
}

Rcpp::List wishart_stats(const arma::cube& X) {
  check_observation_cube(X, "X slices must be square, got %d x %d");
  const arma::mat xbar = slice_mean(X);
  const double ldetxbarg = mean_log_det(X);
  return Rcpp::List::create(Rcpp::Named("xbar") = xbar, Rcpp::Named("ldetxbarg") = ldetxbarg);
}
