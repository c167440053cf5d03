// What the batch fits of both models share: one pass over a chunk of
// groups, each on its own random-number stream, each failure kept as that
// group's status, and a summary row per group computed from its draws.
#ifndef SCATTERSHAPE_BATCH_SUPPORT_H
#define SCATTERSHAPE_BATCH_SUPPORT_H

#include <exception>
#include <string>
#include <vector>

#include <RcppArmadillo.h>

#include "foundations/r_memory.h"
#include "foundations/random_streams.h"

// The summary columns, in order: ahat, alpha_mean, alpha_sd, alpha_q2.5,
// alpha_q50, alpha_q97.5, empirical_acpt_rate, theoretical_acpt_rate.
const int batch_summary_columns = 8;

// The summaries of mu per group, in order: the posterior mean (see
// mu_summary.h), then the 2.5%, 50% and 97.5% quantiles of the draws.
const int batch_mu_summaries = 4;

// Fills row g of `summary` and block g of `mu_summary` (p x p x 4 per group,
// or 4 numbers per group when p == 0) from a fit's list(results,
// statistics); m = n + kappa. `work` is scratch space.
void summarise_fit(const Rcpp::List& fit, int g, int p, double m, Rcpp::NumericMatrix& summary,
                   Rcpp::NumericVector& mu_summary, std::vector<double>& work);

// The same row and block as NA, for a failed group.
void summarise_failure(int g, int p, Rcpp::NumericMatrix& summary,
                       Rcpp::NumericVector& mu_summary);

// list(summary, mu_summary, status, fits): fit_group(g) returns group g's
// fit or throws; group g has n[g] observations and the prior weight kappa;
// `fits` is NULL unless keep is true. An interrupt is not a failure of a
// group: it ends the batch.
template <typename FitGroup>
Rcpp::List run_batch(int groups, int p, const Rcpp::IntegerMatrix& seeds, bool keep,
                     const Rcpp::IntegerVector& n, double kappa, FitGroup fit_group) {
  Rcpp::NumericMatrix summary(groups, batch_summary_columns);
  Rcpp::NumericVector mu_summary =
      allocate_numeric(static_cast<R_xlen_t>(p > 0 ? p * p : 1) * batch_mu_summaries * groups);
  std::vector<double> work;
  Rcpp::CharacterVector status(groups);
  Rcpp::List fits(keep ? groups : 0);
  for (int g = 0; g < groups; ++g) {
    use_stream(seeds, g);
    std::string message;
    try {
      const Rcpp::List fit = fit_group(g);
      summarise_fit(fit, g, p, n[g] + kappa, summary, mu_summary, work);
      if (keep) fits[g] = fit;
      status[g] = "ok";
      continue;
    } catch (const std::exception& e) {
      message = e.what();
    }
    summarise_failure(g, p, summary, mu_summary);
    status[g] = message;
  }
  SEXP kept = keep ? static_cast<SEXP>(fits) : R_NilValue;
  return Rcpp::List::create(Rcpp::Named("summary") = summary, Rcpp::Named("mu_summary") = mu_summary,
                            Rcpp::Named("status") = status, Rcpp::Named("fits") = kept);
}

#endif
