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

// What a batch returns, filled group by group: a summary row per group and
// a block of mu summaries (p x p x 4 per group, or 4 numbers when p == 0),
// with scratch space for the quantiles.
struct BatchTables {
  Rcpp::NumericMatrix summary;
  Rcpp::NumericVector mu_summary;
  std::vector<double> work;
};

// A group's fit, list(results, statistics), and its pseudo-observation
// count m = n + kappa, which the exact mean of mu reads.
struct GroupFit {
  Rcpp::List fit;
  double m;
};

// Fills row g and block g of the tables from a group's fit.
void summarise_fit(const GroupFit& group, int g, int p, BatchTables& tables);

// The same row and block as NA, for a failed group.
void summarise_failure(int g, int p, BatchTables& tables);

// list(summary, mu_summary, status, fits): fit_group(g) returns group g's
// GroupFit or throws, drawing from the stream seeds[, g]; `fits` is NULL
// unless keep is true. An interrupt is not a failure of a group: it ends
// the batch.
template <typename FitGroup>
Rcpp::List run_batch(int p, const Rcpp::IntegerMatrix& seeds, bool keep, FitGroup fit_group) {
  const int groups = seeds.ncol();
  BatchTables tables{
      Rcpp::NumericMatrix(allocate_matrix(groups, batch_summary_columns)),
      allocate_numeric(static_cast<R_xlen_t>(p > 0 ? p * p : 1) * batch_mu_summaries * groups),
      {}};
  Rcpp::CharacterVector status = allocate_character(groups);
  Rcpp::List fits = allocate_list(keep ? groups : 0);
  for (int g = 0; g < groups; ++g) {
    use_stream(seeds, g);
    std::string message;
    try {
      const GroupFit group = fit_group(g);
      summarise_fit(group, g, p, tables);
      if (keep) fits[g] = group.fit;
      status[g] = "ok";
      continue;
    } catch (const std::exception& e) {
      message = e.what();
    }
    summarise_failure(g, p, tables);
    status[g] = message;
  }
  SEXP kept = keep ? static_cast<SEXP>(fits) : R_NilValue;
  return Rcpp::List::create(Rcpp::Named("summary") = tables.summary,
                            Rcpp::Named("mu_summary") = tables.mu_summary,
                            Rcpp::Named("status") = status, Rcpp::Named("fits") = kept);
}

#endif
