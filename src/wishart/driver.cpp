#include <cmath>
#include <vector>

#include "wishart/driver.h"

#include "foundations/checks.h"
#include "foundations/driver_support.h"
#include "foundations/ldet.h"
#include "foundations/rescaling.h"
#include "foundations/sample_stats.h"
#include "wishart/mode_em.h"
#include "wishart/prior.h"
#include "wishart/sampler.h"

namespace {

// D M D for D = diag(2^f): entry (j, k) times 2^(f_j + f_k), exact, and
// applied entry by entry because 2^f itself may not be a double. An empty f
// is the identity.
arma::mat equilibrate(const arma::mat& M, const std::vector<int>& f) {
  if (f.empty()) return M;
  arma::mat out(M);
  for (arma::uword k = 0; k < out.n_cols; ++k) {
    for (arma::uword j = 0; j < out.n_rows; ++j) out(j, k) = std::ldexp(out(j, k), f[j] + f[k]);
  }
  return out;
}

std::vector<int> negated(const std::vector<int>& f) {
  std::vector<int> out(f);
  for (int& v : out) v = -v;
  return out;
}

// The pipeline from the statistics on, which both entry points share. Data
// beyond the comfortable range of doubles are worked on as D xbar D with D a
// diagonal of powers of two (see rescaling.h), which leaves the posterior of
// alpha unchanged and scales mu; the reported statistics and the draws of mu
// are on the data's scale.
Rcpp::List infer_from_statistics(const WishartStats& data, const WishartPrior& data_prior,
                                 const FitSettings& settings, SteadyTime t0) {
  const std::vector<int> f = equilibrating_exponents(data.xbar);
  const std::vector<int> back = negated(f);
  double shift = 0;  // ln |D A D| = ln |A| + 2 ln 2 (f_1 + ... + f_p)
  for (int v : f) shift += 2 * v * std::log(2.0);
  const WishartStats stats{data.n, data.p, equilibrate(data.xbar, f), data.ldetxbarg + shift};
  WishartPrior prior = data_prior;
  prior.mu0 = equilibrate(data_prior.mu0, f);

  const PosteriorCentre centre = posterior_centre(stats, prior);
  const WishartLogPosterior log_f = wishart_log_posterior(stats, prior, centre);
  const Cover cover = cover_at(find_mode(stats, log_f, settings), log_f.rate);
  const Rcpp::List s =
      rejection_sample_unified(stats, prior, log_f, cover, settings.nsamp, settings.proposal);
  Rcpp::NumericVector mu_draws = s["mu_sample"];
  scale_matrix_draws_back(mu_draws, stats.p, back);
  const double elapsed = seconds_since(t0);

  return inference_result(s, cover, data.xbar, equilibrate(centre.muhat, back), data.ldetxbarg,
                          elapsed);
}

void check_settings(const FitSettings& settings) {
  check_nsamp(settings.nsamp);
  check_tol(settings.tol);
  check_iteration_limits(settings.max_em_iter, settings.max_nr_iter);
}

}  // namespace

Rcpp::List scatter_shape(const arma::cube& X, const PriorSettings& given,
                         const FitSettings& settings) {
  check_observation_cube(X, "X slices must be square: got %d x %d");
  check_settings(settings);
  const int p = static_cast<int>(X.n_rows);
  const WishartPrior prior = wishart_prior(given, p);

  return run_guarded([&](SteadyTime t0) {
    // The statistics of the data as they are; any rescaling acts on them, so
    // that the fit from the same statistics draws the same.
    const WishartStats stats{static_cast<int>(X.n_slices), p, slice_mean(X), mean_log_det(X)};
    return infer_from_statistics(stats, prior, settings, t0);
  });
}

Rcpp::List scatter_shape_stats(const WishartStats& stats, const PriorSettings& given,
                               const FitSettings& settings) {
  check_wishart_statistics(stats.n, stats.xbar, stats.ldetxbarg);
  check_settings(settings);
  const WishartPrior prior = wishart_prior(given, stats.p);
  return run_guarded(
      [&](SteadyTime t0) { return infer_from_statistics(stats, prior, settings, t0); });
}

Rcpp::List scatter_shape_stats_or_throw(const WishartStats& stats, const WishartPrior& prior,
                                        const FitSettings& settings) {
  const SteadyTime t0 = std::chrono::steady_clock::now();
  check_wishart_statistics(stats.n, stats.xbar, stats.ldetxbarg);
  return infer_from_statistics(stats, prior, settings, t0);
}
