/*
 * Fits one shape alpha to K samples of matrices that each keep a mean of their own. The table is
 * checked sample by sample, then the samples' terms are joined with a single prior into a log
 * posterior of alpha alone. Sampling finds its mode, builds a cover there, draws alpha and fills
 * in a mean per sample for each draw. The same log posterior gives alpha's density and cdf and,
 * with the samples' constants, the marginal likelihood that is compared with the pooled and the
 * separate fits.
 */
#include <chrono>
#include <cmath>
#include <vector>

#include "wishart/shared_shape.h"

#include "foundations/checks.h"
#include "foundations/driver_support.h"
#include "foundations/ldet.h"
#include "foundations/multigamma.h"
#include "foundations/shared_shape.h"
#include "wishart/log_posterior.h"
#include "wishart/marginal.h"
#include "wishart/mu_conditional.h"
#include "wishart/prior.h"

namespace {

// A sample's term: its single fit's log posterior with the prior's part
// taken out. Under the proper prior beta = 1, eta = 0 makes that part
// vanish exactly (and leaves the sample's own rate); the improper prior's
// part is -ln(alpha - b).
struct WishartSampleTerm {
  WishartLogPosterior log_f;
  double bound;

  // Each single fit brings its own copy of the improper prior, so with K = 3 the plain sum would
  // hold -3 ln(alpha - b). Adding the logarithm back leaves the prior to the shared posterior's
  // own prior member. Needs alpha > bound.
  double operator()(double alpha) const {
    const double value = log_f(alpha);
    return log_f.improper ? value + std::log(alpha - bound) : value;
  }
};

using SharedWishart = SharedLogPosterior<WishartSampleTerm>;

int sample_count(const WishartTable& samples) { return static_cast<int>(samples.n.size()); }

// k is 0-based, and the mean is copied into the result, so the statistics do not depend on the
// table afterwards.
WishartStats sample_stats(const WishartTable& samples, int k) {
  return {samples.n[k], static_cast<int>(samples.xbar.n_rows), samples.xbar.slice(k),
          samples.ldetxbarg[k]};
}

// The caller's beta and eta enter once, in the first member; the loop then appends a term and a
// shape per sample, so index k means the same sample in both lists.
SharedWishart shared_wishart_posterior(const WishartTable& samples, const WishartPrior& prior) {
  const int p = static_cast<int>(samples.xbar.n_rows);
  const double b = domain_bound(p);
  WishartPrior term_prior = prior;
  if (!prior.improper) {
    term_prior.beta = 1;
    term_prior.eta = 0;
  }
  SharedWishart log_f{{prior.improper ? 0.0 : prior.beta, prior.improper ? 1.0 : prior.eta, b},
                      {},
                      {}};
  for (int k = 0; k < sample_count(samples); ++k) {
    const WishartStats stats = sample_stats(samples, k);
    // The centre is computed from the caller's prior; only the term itself gets the neutral beta
    // and eta.
    const WishartLogPosterior term =
        wishart_log_posterior(stats, term_prior, posterior_centre(stats, prior));
    log_f.terms.push_back({term, b});
    log_f.shapes.push_back(
        {static_cast<double>(stats.n), prior.improper ? 0.0 : prior.kappa, p, term.rate});
  }
  return log_f;
}

// In the same sample order as the terms of shared_wishart_posterior. Only the marginal likelihood
// takes them; sampling and alpha's posterior do without.
std::vector<double> sample_constants(const WishartTable& samples) {
  const int p = static_cast<int>(samples.xbar.n_rows);
  std::vector<double> c;
  for (int k = 0; k < sample_count(samples); ++k) {
    c.push_back(sample_log_constant(samples.n[k], p, samples.ldetxbarg[k]));
  }
  return c;
}

Rcpp::List fault_list(const SampleFault& fault) {
  return Rcpp::List::create(Rcpp::Named("fault_sample") = fault.sample,
                            Rcpp::Named("fault") = fault.reason);
}

// An improper prior has no normalising constant, so a marginal likelihood under it would be fixed
// only up to an arbitrary factor. The negated comparisons also reject NaN.
void require_proper_prior(const WishartPrior& prior) {
  if (prior.improper || !(prior.beta > 0) || !(prior.eta > 0) || !(prior.kappa >= 1)) {
    Rcpp::stop("the marginal likelihood needs a proper prior: beta > 0, eta > 0 and kappa >= 1");
  }
}

}  // namespace

// A table that is inconsistent or empty stops with an error, while a bad sample is returned as a
// value, the first one found. Samples are numbered from 1 in the result, which leaves 0 free to
// mean none.
SampleFault find_sample_fault_wishart(const WishartTable& samples) {
  const int K = sample_count(samples);
  if (static_cast<int>(samples.xbar.n_slices) != K || samples.ldetxbarg.size() != K) {
    Rcpp::stop("n, xbar and ldetxbarg must describe the same samples (got %d, %d and %d)", K,
               static_cast<int>(samples.xbar.n_slices), static_cast<int>(samples.ldetxbarg.size()));
  }
  if (K == 0) Rcpp::stop("there are no samples");
  for (int k = 0; k < K; ++k) {
    const int n = samples.n[k];
    if (n == NA_INTEGER || n < 2) {
      return {k + 1, n == 1 ? "it holds 1 observation; at least 2 are needed"
                            : "n must be a whole number >= 2"};
    }
    // An exception from the statistics check becomes a fault that carries the sample's number.
    try {
      check_wishart_statistics(n, samples.xbar.slice(k), samples.ldetxbarg[k]);
    } catch (const std::exception& e) {
      return {k + 1, e.what()};
    }
    // ln|X| is concave, so the log-determinant of the mean exceeds the mean log-determinant unless
    // all observations are equal. With p = 1, observations 1 and 4 give ln 2.5 - ln 2 = 0.22 and
    // pass; 2 and 2 give 0. Written as a negation so that NaN fails too.
    if (!(ldet(samples.xbar.slice(k)) - samples.ldetxbarg[k] > 0)) {
      return {k + 1,
              "its observations are all identical, which leaves the shape without information"};
    }
  }
  return {0, ""};
}

Rcpp::List shared_shape_wishart(const WishartTable& samples, const WishartPrior& prior,
                                const FitSettings& settings) {
  const SampleFault fault = find_sample_fault_wishart(samples);
  if (fault.sample != 0) return fault_list(fault);
  const SteadyTime t0 = std::chrono::steady_clock::now();
  const int K = sample_count(samples);
  const int p = static_cast<int>(samples.xbar.n_rows);
  const SharedWishart log_f = shared_wishart_posterior(samples, prior);
  const Mode mode = shared_mode(log_f, shared_mode_start(log_f.shapes, log_f.prior.bound),
                                      settings.tol, settings.max_nr_iter);
  const Cover cover = shared_cover(mode, log_f.cover_rate());

  std::vector<MuConditional> means;
  Rcpp::List mu_samples(K);
  std::vector<double*> mu_out(K);
  arma::cube muhat(p, p, K);
  double total = 0;
  for (int k = 0; k < K; ++k) {
    const WishartStats stats = sample_stats(samples, k);
    means.emplace_back(stats, prior);
    // The list entry keeps this array alive after the loop turn ends, which the raw pointer in
    // mu_out relies on.
    Rcpp::NumericVector draws = allocate_cube(p, settings.nsamp);
    mu_out[k] = draws.begin();
    mu_samples[k] = draws;
    const PosteriorCentre centre = posterior_centre(stats, prior);
    muhat.slice(k) = centre.muhat;
    total += centre.m;
  }
  Rcpp::NumericVector alpha = allocate_numeric(settings.nsamp);
  // Held as size_t so that the offset pp * j is not computed in int: p = 100 and j = 300000
  // already give 3e9.
  const std::size_t pp = static_cast<std::size_t>(p) * p;
  const double tolerance = cover_tolerance(total, p, mode.ahat);
  const SharedCover covers = shared_cover_near_bound(log_f, cover, tolerance);
  // Draw j fills the p x p block that starts at pp * j in every sample's array, for example at
  // element 18 for p = 3 and j = 2. All K means are drawn given the same alpha.
  const long long proposals = draw_shared_shape(log_f, covers, alpha, [&](int j, double a) {
    for (int k = 0; k < K; ++k) means[k].draw(a, mu_out[k] + pp * j);
  });
  const double theoretical = shared_acceptance_rate(log_f, covers);
  return shared_fit_result(SharedDraws{alpha, mu_samples, proposals, theoretical}, cover, Rcpp::wrap(muhat),
                           seconds_since(t0));
}

// Leaves the samples unchecked; compare_samples_wishart runs find_sample_fault_wishart before it
// calls this.
double shared_logml_wishart(const WishartTable& samples, const WishartPrior& prior) {
  require_proper_prior(prior);
  return shared_log_marginal(shared_wishart_posterior(samples, prior), sample_constants(samples));
}

Rcpp::List compare_samples_wishart(const WishartTable& samples,
                                   const WishartPrior& prior) {
  const SampleFault fault = find_sample_fault_wishart(samples);
  if (fault.sample != 0) return fault_list(fault);
  require_proper_prior(prior);
  const int K = sample_count(samples);
  const int p = static_cast<int>(samples.xbar.n_rows);
  // The pooled sample: counts added, both means weighted by the counts.
  double n_all = 0, ldet_sum = 0;
  arma::mat xbar_sum(p, p, arma::fill::zeros);
  Rcpp::NumericVector single(K);
  for (int k = 0; k < K; ++k) {
    const int n = samples.n[k];
    n_all += n;
    xbar_sum += static_cast<double>(n) * samples.xbar.slice(k);
    ldet_sum += n * samples.ldetxbarg[k];
    single[k] = log_marginal_wishart(sample_stats(samples, k), prior);
  }
  // n_all is a double, so the counts add up without int overflow and the limit can be tested
  // before the cast below.
  if (n_all > 2147483647.0) Rcpp::stop("the pooled sample holds more than 2^31 - 1 observations");
  // Weighting by counts gives what the joined observations would give: counts 2 and 6 with mean
  // log-determinants 1 and 3 yield (2 + 18) / 8 = 2.5.
  const WishartStats pooled{static_cast<int>(n_all), p, xbar_sum / n_all, ldet_sum / n_all};
  const double same = log_marginal_wishart(pooled, prior);
  const double shape = shared_logml_wishart(samples, prior);
  return comparison_result(same, shape, single);
}

// Accepts the improper prior as well, since a density and cdf of alpha do not need the prior's
// normalising constant.
Rcpp::List shared_alpha_posterior_wishart(const WishartTable& samples, const WishartPrior& prior,
                                  const Rcpp::NumericVector& alpha) {
  const SampleFault fault = find_sample_fault_wishart(samples);
  if (fault.sample != 0) return fault_list(fault);
  return shared_alpha_posterior(shared_wishart_posterior(samples, prior), alpha);
}
