/*
 * Fits every group of a table from its statistics, after refusing bad input that would affect them
 * all. Those checks run before run_batch, so an error there ends the whole call.
 */
#include "gamma/batch.h"

#include "foundations/batch_support.h"
#include "foundations/checks.h"
#include "gamma/driver.h"

Rcpp::List fit_gamma_chunk(const GammaTable& table, const Rcpp::IntegerMatrix& seeds,
                           const GammaPriorSettings& given, const FitSettings& settings,
                           bool keep) {
  const Rcpp::IntegerVector& n = table.n;
  const int groups = static_cast<int>(n.size());
  if (table.xbar.size() != groups || table.ldetxbarg.size() != groups) {
    Rcpp::stop("n, xbar and ldetxbarg must describe the same %d groups", groups);
  }
  check_streams(seeds, groups);
  check_nsamp(settings.nsamp);
  check_tol(settings.tol);
  // Refused here, once, rather than by each group's mode finder.
  if (settings.max_em_iter < 1) {
    Rcpp::stop("max_em_iter must be >= 1 (got %d)", settings.max_em_iter);
  }
  // Built once and only read by the fits, each of which derives its own rescaled prior from it.
  const GammaPrior prior = gamma_prior(given);

  return run_batch(0, seeds, keep, [&](int g) {
    const GammaStats stats{n[g], table.xbar[g], table.ldetxbarg[g]};
    // This call checks the group's own statistics and throws on a bad row.
    return GroupFit{gamma_inference_stats_or_throw(stats, prior, settings), n[g] + prior.kappa};
  });
}
