#include "gamma/batch.h"

#include "foundations/batch_support.h"
#include "foundations/checks.h"
#include "gamma/driver.h"
#include "gamma/log_posterior.h"

Rcpp::List fit_gamma_chunk(const Rcpp::IntegerVector& n, const Rcpp::NumericVector& xbar,
                           const Rcpp::NumericVector& ldetxbarg, const Rcpp::IntegerMatrix& seeds,
                           double mu0, double beta, double eta, double kappa, int nsamp,
                           double tol, int max_em_iter, bool keep) {
  const int groups = static_cast<int>(n.size());
  if (xbar.size() != groups || ldetxbarg.size() != groups) {
    Rcpp::stop("n, xbar and ldetxbarg must describe the same %d groups", groups);
  }
  check_streams(seeds, groups);
  check_nsamp(nsamp);
  check_tol(tol);
  // Refused here, once, rather than by each group's mode finder.
  if (max_em_iter < 1) Rcpp::stop("max_em_iter must be >= 1 (got %d)", max_em_iter);
  check_gamma_prior_params(beta, eta, kappa, mu0, is_improper_gamma_prior(beta, eta, kappa));

  return run_batch(groups, 0, seeds, keep, n, kappa, [&](int g) {
    return gamma_inference_stats_or_throw(n[g], xbar[g], ldetxbarg[g], mu0, beta, eta, kappa,
                                          nsamp, tol, max_em_iter);
  });
}
