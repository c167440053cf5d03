/*
 * Validates the table, streams and shared settings, builds one prior for the whole chunk, then
 * hands run_batch a callback that fits group g on request.
 */
#include "wishart/batch.h"

#include "foundations/batch_support.h"
#include "foundations/checks.h"
#include "wishart/driver.h"
#include "wishart/prior.h"
#include "foundations/settings.h"

Rcpp::List fit_wishart_chunk(const WishartTable& table, const Rcpp::IntegerMatrix& seeds,
                             const PriorSettings& given, const FitSettings& settings, bool keep) {
  const Rcpp::IntegerVector& n = table.n;
  const arma::cube& xbar = table.xbar;
  const Rcpp::NumericVector& ldetxbarg = table.ldetxbarg;
  const int groups = static_cast<int>(n.size());
  // The callback indexes all three by g without another length check, so a mismatch must stop
  // here.
  if (xbar.n_slices != static_cast<arma::uword>(groups) || ldetxbarg.size() != groups) {
    Rcpp::stop("n, xbar and ldetxbarg must describe the same %d groups", groups);
  }
  check_streams(seeds, groups);
  const int p = static_cast<int>(xbar.n_rows);
  check_dimension(p);
  check_nsamp(settings.nsamp);
  check_tol(settings.tol);
  check_iteration_limits(settings.max_em_iter, settings.max_nr_iter);
  const WishartPrior prior = wishart_prior(given, p);

  return run_batch(p, seeds, keep, [&](int g) {
    // Views the slice in the cube's own memory without copying, so the table must outlive the fit;
    // const keeps the shared data from being modified through it.
    const arma::mat slice(const_cast<double*>(xbar.slice_memptr(static_cast<arma::uword>(g))),
                          p, p, false, true);
    const WishartStats stats{n[g], p, slice, ldetxbarg[g]};
    return GroupFit{scatter_shape_stats_or_throw(stats, prior, settings), n[g] + prior.kappa};
  });
}
