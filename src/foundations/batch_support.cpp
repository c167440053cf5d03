#include <algorithm>
#include <cmath>
#include <vector>

#include "foundations/batch_support.h"

#include "foundations/mu_summary.h"

namespace {

// The three quantiles reported for alpha and for each entry of mu.
const std::vector<double> summary_probs = {0.025, 0.5, 0.975};

}  // namespace

void summarise_fit(const GroupFit& group, int g, int p, BatchTables& tables) {
  const Rcpp::List& fit = group.fit;
  const double m = group.m;
  Rcpp::NumericMatrix& summary = tables.summary;
  const Rcpp::List results = fit["results"];
  const Rcpp::NumericVector alpha = results["alpha_samples"];
  const Rcpp::NumericVector mu = results["mu_samples"];
  const std::size_t draws = alpha.size();

  // Mean and variance in long double with a correction pass, as R's mean()
  // and var() are computed.
  long double sum = 0;
  for (double a : alpha) sum += a;
  long double mean = sum / draws;
  long double correction = 0;
  for (double a : alpha) correction += a - mean;
  mean += correction / draws;
  long double squares = 0;
  for (double a : alpha) squares += (a - mean) * (a - mean);
  const double sd = draws > 1 ? std::sqrt(static_cast<double>(squares / (draws - 1))) : NA_REAL;

  double alpha_q[3];
  strided_quantiles(alpha.begin(), draws, 1, summary_probs, tables.work, alpha_q);

  const double ahat = results["ahat"];
  const double empirical = results["empirical_acpt_rate"];
  const double theoretical = results["theoretical_acpt_rate"];
  const double row[batch_summary_columns] = {ahat,
                                             static_cast<double>(mean),
                                             sd,
                                             alpha_q[0],
                                             alpha_q[1],
                                             alpha_q[2],
                                             empirical,
                                             theoretical};
  for (int c = 0; c < batch_summary_columns; ++c) summary(g, c) = row[c];

  // mu: its posterior mean from the exact conditional mean given each alpha
  // draw, then the quantiles of its draws, entry by entry (the upper
  // triangle, mirrored). No sum of draws is formed, so no scale of the data
  // can overflow it.
  const Rcpp::List statistics = fit["statistics"];
  const Rcpp::NumericVector muhat = statistics["muhat"];
  const int dim = p > 0 ? p : 1;
  const std::size_t size = static_cast<std::size_t>(dim) * dim;
  double* out = &tables.mu_summary[static_cast<R_xlen_t>(size * batch_mu_summaries * g)];
  mu_posterior_mean(alpha.begin(), draws, muhat.begin(), dim, m, out);
  double q[3];
  for (int c = 0; c < dim; ++c) {
    for (int r = 0; r <= c; ++r) {
      const std::size_t k = static_cast<std::size_t>(c) * dim + r;
      strided_quantiles(mu.begin() + k, draws, size, summary_probs, tables.work, q);
      for (int j = 0; j < 3; ++j) {
        out[size * (j + 1) + k] = q[j];
        out[size * (j + 1) + static_cast<std::size_t>(r) * dim + c] = q[j];
      }
    }
  }
}

void summarise_failure(int g, int p, BatchTables& tables) {
  for (int c = 0; c < batch_summary_columns; ++c) tables.summary(g, c) = NA_REAL;
  const std::size_t size = p > 0 ? static_cast<std::size_t>(p) * p : 1;
  double* out = &tables.mu_summary[static_cast<R_xlen_t>(size * batch_mu_summaries * g)];
  std::fill(out, out + size * batch_mu_summaries, NA_REAL);
}
