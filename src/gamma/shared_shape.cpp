/*
 * Fits one gamma shape alpha to several samples that each keep their own mean, and compares that
 * model with its neighbours. The log posterior of alpha is a sum of one term per sample plus a
 * single contribution from the prior, and the fit, the marginal likelihood and the posterior curve
 * all start from that sum. The fit finds the mode, builds a cover around it, draws alpha, and for
 * each draw takes one mean per sample. Faulty samples are reported as a returned list, whereas a
 * malformed table or an improper prior stops with an error.
 */
#include <chrono>
#include <cmath>
#include <vector>

#include "gamma/shared_shape.h"

#include "foundations/driver_support.h"
#include "foundations/shared_shape.h"
#include "gamma/log_posterior.h"
#include "gamma/marginal.h"
#include "gamma/mean_conditional.h"

namespace {

// A sample's term is its single fit's log posterior under the prior with
// beta = 1, eta = 0, which makes the prior's part, (beta - 1) ln alpha -
// beta eta alpha, vanish exactly and leaves the sample's own rate.
using SharedGamma = SharedLogPosterior<GammaLogPosterior>;

int sample_count(const GammaTable& samples) { return static_cast<int>(samples.n.size()); }

GammaStats sample_stats(const GammaTable& samples, int k) {
  return {samples.n[k], samples.xbar[k], samples.ldetxbarg[k]};
}

// Works on a copy, so the caller's beta and eta remain available for the shared part of the
// posterior.
GammaPrior term_prior(const GammaPrior& prior) {
  GammaPrior term = prior;
  term.beta = 1;
  term.eta = 0;
  return term;
}

// The prior's beta and eta enter once, in the first member. Were each term built from the full
// prior, three samples would count the prior on alpha three times.
SharedGamma shared_gamma_posterior(const GammaTable& samples, const GammaPrior& prior) {
  const GammaPrior without_alpha = term_prior(prior);
  SharedGamma log_f{{prior.beta, prior.eta, 0.0}, {}, {}};
  for (int k = 0; k < sample_count(samples); ++k) {
    const GammaPosteriorCentre centre = posterior_centre(sample_stats(samples, k), without_alpha);
    log_f.terms.push_back(gamma_log_posterior(without_alpha, centre));
    log_f.shapes.push_back({centre.N, prior.kappa, 1, centre.lambda});
  }
  return log_f;
}

// Terms of the marginal likelihood that are free of alpha, in the same order as the samples. The
// draws and the posterior curve do without them, since a constant does not move either.
std::vector<double> sample_constants(const GammaTable& samples) {
  std::vector<double> c;
  for (int k = 0; k < sample_count(samples); ++k) {
    c.push_back(sample_log_constant(samples.n[k], 1, samples.ldetxbarg[k]));
  }
  return c;
}

Rcpp::List fault_list(const SampleFault& fault) {
  return Rcpp::List::create(Rcpp::Named("fault_sample") = fault.sample,
                            Rcpp::Named("fault") = fault.reason);
}

// The negated comparisons also refuse NaN.
void require_proper_prior(const GammaPrior& prior) {
  if (!(prior.beta > 0) || !(prior.eta > 0) || !(prior.kappa > 0)) {
    Rcpp::stop("the marginal likelihood needs a proper prior: beta, eta and kappa must be > 0");
  }
}

}  // namespace

// Lengths are compared before any element is read. The search stops at the first faulty sample and
// gives its position counted from 1, which leaves 0 free to mean that none was found.
SampleFault find_sample_fault_gamma(const GammaTable& samples) {
  const int K = sample_count(samples);
  if (samples.xbar.size() != K || samples.ldetxbarg.size() != K) {
    Rcpp::stop("n, xbar and ldetxbarg must describe the same samples (got %d, %d and %d)", K,
               static_cast<int>(samples.xbar.size()), static_cast<int>(samples.ldetxbarg.size()));
  }
  if (K == 0) Rcpp::stop("there are no samples");
  for (int k = 0; k < K; ++k) {
    const int n = samples.n[k];
    // A single observation gets its own message; NA, zero and negative counts share the other.
    if (n == NA_INTEGER || n < 2) {
      return {k + 1, n == 1 ? "it holds 1 observation; at least 2 are needed"
                            : "n must be a whole number >= 2"};
    }
    // The check reports by throwing; catching it here lets the message travel with the sample's
    // position.
    try {
      check_gamma_sample(sample_stats(samples, k));
    } catch (const std::exception& e) {
      return {k + 1, e.what()};
    }
    // The gap is zero when all observations agree and positive otherwise. Observations 1 and 4
    // give ln 2.5 - (ln 1 + ln 4) / 2 = 0.916 - 0.693 = 0.223, while 2 and 2 give 0.
    if (!(std::log(samples.xbar[k]) - samples.ldetxbarg[k] > 0)) {
      return {k + 1,
              "its observations are all identical, which leaves the shape without information"};
    }
  }
  return {0, ""};
}

Rcpp::List shared_shape_gamma(const GammaTable& samples, const GammaPrior& prior,
                              const FitSettings& settings) {
  const SampleFault fault = find_sample_fault_gamma(samples);
  if (fault.sample != 0) return fault_list(fault);
  const SteadyTime t0 = std::chrono::steady_clock::now();
  const int K = sample_count(samples);
  const SharedGamma log_f = shared_gamma_posterior(samples, prior);
  const Mode mode = shared_mode(log_f, shared_mode_start(log_f.shapes, 0.0), settings.tol,
                                settings.max_nr_iter);
  const Cover cover = shared_cover(mode, log_f.cover_rate());

  // The list holds each sample's vector and so protects it from R's garbage collector, which keeps
  // the raw pointers in mu_out valid while the draws are written.
  Rcpp::List mu_samples(K);
  std::vector<double*> mu_out(K);
  std::vector<GammaPosteriorCentre> centres;
  Rcpp::NumericVector muhat(K);
  double total = 0;
  for (int k = 0; k < K; ++k) {
    Rcpp::NumericVector draws = allocate_numeric(settings.nsamp);
    mu_out[k] = draws.begin();
    mu_samples[k] = draws;
    // These centres use the full prior, unlike those inside log_f, whose beta and eta were
    // neutralised.
    centres.push_back(posterior_centre(sample_stats(samples, k), prior));
    muhat[k] = centres[k].muhat;
    total += centres[k].M;
  }
  Rcpp::NumericVector alpha = allocate_numeric(settings.nsamp);
  const double tolerance = cover_tolerance(total, 1, mode.ahat);
  const SharedCover covers = shared_cover_in_alpha(cover, 0.0, tolerance);
  // Entry j of each sample's vector is drawn from the same shape a, so the means stay paired
  // across samples. Changing the order of this loop would change the results for a given seed.
  const long long proposals = draw_shared_shape(log_f, covers, alpha, [&](int j, double a) {
    for (int k = 0; k < K; ++k) mu_out[k][j] = draw_mean_given_alpha(centres[k], a);
  });
  const double theoretical = shared_acceptance_rate(log_f, covers);
  return shared_fit_result(SharedDraws{alpha, mu_samples, proposals, theoretical}, cover, muhat,
                           seconds_since(t0));
}

// Expects samples that have already passed the fault search; only the prior is checked here.
double shared_logml_gamma(const GammaTable& samples, const GammaPrior& prior) {
  require_proper_prior(prior);
  return shared_log_marginal(shared_gamma_posterior(samples, prior), sample_constants(samples));
}

// Sets three models side by side: one shape and one mean for all the data, one shape with a mean
// per sample, and a separate shape and mean for each sample.
Rcpp::List compare_samples_gamma(const GammaTable& samples, const GammaPrior& prior) {
  const SampleFault fault = find_sample_fault_gamma(samples);
  if (fault.sample != 0) return fault_list(fault);
  require_proper_prior(prior);
  const int K = sample_count(samples);
  // The count is summed as a double so that it cannot overflow before the range test below.
  double n_all = 0, sum = 0, log_sum = 0;
  Rcpp::NumericVector single(K);
  for (int k = 0; k < K; ++k) {
    const int n = samples.n[k];
    n_all += n;
    sum += n * samples.xbar[k];
    log_sum += n * samples.ldetxbarg[k];
    single[k] = log_marginal_gamma(sample_stats(samples, k), prior);
  }
  if (n_all > 2147483647.0) Rcpp::stop("the pooled sample holds more than 2^31 - 1 observations");
  // Means are weighted by their counts: samples of 2 and 4 with means 3 and 6 pool to (6 + 24) / 6
  // = 5.
  const GammaStats pooled{static_cast<int>(n_all), sum / n_all, log_sum / n_all};
  const double same = log_marginal_gamma(pooled, prior);
  const double shape = shared_logml_gamma(samples, prior);
  return comparison_result(same, shape, single);
}

Rcpp::List shared_alpha_posterior_gamma(const GammaTable& samples, const GammaPrior& prior,
                                        const Rcpp::NumericVector& alpha) {
  const SampleFault fault = find_sample_fault_gamma(samples);
  if (fault.sample != 0) return fault_list(fault);
  return shared_alpha_posterior(shared_gamma_posterior(samples, prior), alpha);
}
