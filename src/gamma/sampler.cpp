/*
 * Draws (alpha, mu) pairs by rejection. A Gamma density with its mode at ahat proposes alpha, the
 * log posterior decides whether it stays, and mu is then drawn given the accepted alpha. The
 * public entry checks the sizes and the mode and decides the prior before handing over to the
 * loop. The loop's observed acceptance rate is returned beside the rate that quadrature predicts
 * for the same cover.
 */
#include <cmath>

#include "gamma/sampler.h"

#include "foundations/checks.h"
#include "foundations/cover_check.h"
#include "foundations/posterior_integral.h"
#include "foundations/r_memory.h"
#include "gamma/log_posterior.h"
#include "gamma/mean_conditional.h"

// The finite checks come first because a NaN ahat would slip past the comparison with zero.
void check_sampler_mode(const Mode& mode) {
  check_finite(mode.ahat, "ahat");
  check_finite(mode.mxlfa, "mxlfa");
  if (mode.ahat <= 0) Rcpp::stop("ahat must be > 0 (got %f)", mode.ahat);
}

double acpt_rate_gamma(const GammaLogPosterior& log_f, const Cover& cover) {
  const double I = integrate_normalised_posterior(log_f, cover.mxlfa, cover.ahat, 0.0,
                                                  cover_spread(cover.ahat, log_f.lambda), 1e-6);
  return std::exp(std::log(I) + R::dgamma(cover.ahat, cover.nu_star, 1 / cover.lambda, 1));
}

Rcpp::List rejection_sampler_gamma(const GammaStats& stats, const GammaPriorSettings& given,
                                   const Mode& mode, int nsamp) {
  check_sample_size(stats.n);
  check_nsamp(nsamp);
  check_sampler_mode(mode);
  return sample_gamma(stats, gamma_prior(given), mode, nsamp);
}

Rcpp::List sample_gamma(const GammaStats& stats, const GammaPrior& prior, const Mode& mode,
                        int nsamp) {
  const GammaPosteriorCentre centre = posterior_centre(stats, prior);
  // Written as a negation so that a NaN rate is refused too.
  if (!(centre.lambda > 0)) {
    Rcpp::stop("lambda must be > 0 for a valid Gamma covering density (got %f)", centre.lambda);
  }
  check_gamma_statistics(stats);  // what a positive lambda leaves open
  const GammaLogPosterior log_f = gamma_log_posterior(prior, centre);
  const Cover cover = cover_at(mode, centre.lambda);  // puts the covering mode at ahat
  const double ahat = cover.ahat;
  const double mxlfa = cover.mxlfa;
  const double lambda = cover.lambda;
  const double nu_star = cover.nu_star;
  const double M = centre.M;
  const double scale = 1 / lambda;
  const double log_ahat = std::log(ahat);
  const double tolerance = cover_tolerance(M, 1, ahat);
  // The LL suffix keeps the product out of int arithmetic: 100000 draws give a cap of 10^10.
  const long long cap = 100000LL * nsamp;

  DrawStorage draws = allocate_draws(0, nsamp);
  Rcpp::NumericVector& mu_sample = draws.mu;
  Rcpp::NumericVector& alpha_sample = draws.alpha;
  long long proposals = 0;
  int j = 0;
  // Only an acceptance advances j, while proposals counts every turn, including those dropped for
  // zero density.
  while (j < nsamp) {
    if (++proposals > cap) {
      Rcpp::stop("rejection_sampler_gamma: exceeded %lld draws -- check that the covering bound is valid",
                 cap);
    }
    poll_interrupt(proposals);
    const double alpha = R::rgamma(nu_star, scale);
    const double log_alpha = std::log(alpha);
    const double d = log_f.at(alpha, log_alpha) - mxlfa;
    if (!std::isfinite(d)) continue;  // zero density: no uniform is drawn
    // log of f*(alpha) g(ahat) / g(alpha), g the covering Gamma density: its
    // normalising constant cancels, and ln(alpha) is shared with the target.
    const double r = d + ((nu_star - 1) * (log_ahat - log_alpha) - lambda * (ahat - alpha));
    check_log_ratio("rejection_sampler_gamma", r, tolerance, alpha);
    // Accepts with probability min(1, exp(r)); r = -0.693 keeps about half of such proposals.
    if (!(r > std::log(R::runif(0, 1)))) continue;
    alpha_sample[j] = alpha;
    mu_sample[j] = draw_mean_given_alpha(centre, alpha);
    ++j;
  }

  const double empirical = static_cast<double>(nsamp) / static_cast<double>(proposals);
  const double theoretical = acpt_rate_gamma(log_f, cover);
  check_theoretical_rate("rejection_sampler_gamma", theoretical);
  return Rcpp::List::create(Rcpp::Named("alpha_sample") = alpha_sample,
                            Rcpp::Named("mu_sample") = mu_sample,
                            Rcpp::Named("empirical_acpt_rate") = empirical,
                            Rcpp::Named("theoretical_acpt_rate") = theoretical);
}
