#include <cmath>

#include "wishart/sampler.h"

#include "foundations/checks.h"
#include "foundations/cover_check.h"
#include "foundations/r_memory.h"
#include "foundations/multigamma.h"
#include "wishart/acceptance.h"
#include "wishart/log_posterior.h"
#include "wishart/prior.h"
#include "wishart/mu_conditional.h"
#include "wishart/near_bound.h"
#include "foundations/posterior_integral.h"

Rcpp::List rejection_sample_unified(const WishartStats& stats, const WishartPrior& prior,
                                    const WishartLogPosterior& log_f, const Cover& cover,
                                    int nsamp, Proposal proposal) {
  const int p = stats.p;
  const double ahat = cover.ahat;
  const double mxlfa = cover.mxlfa;
  const double lambda = cover.lambda;
  const double nu_star = cover.nu_star;
  if (!std::isfinite(ahat)) Rcpp::stop("rejection_sample_unified: ahat is not finite");
  if (!std::isfinite(mxlfa)) {
    Rcpp::stop("rejection_sample_unified: mxlfa is not finite — did you extract mode_alphaEM()[2] correctly?");
  }
  if (!std::isfinite(lambda) || lambda <= 0) {
    Rcpp::stop("rejection_sample_unified: lambda must be finite and positive");
  }
  if (!std::isfinite(nu_star) || nu_star <= 0) {
    Rcpp::stop("rejection_sample_unified: nu_star must be finite and positive");
  }

  MuConditional mu_given_alpha(stats, prior);

  // Proposals come from the covering Gamma truncated to alpha > (p - 1)/2:
  // by inverting its distribution function above the mass P0 below the
  // support, or drawn untruncated and kept above it (see settings.h).
  const double scale = 1 / lambda;
  const double bound = domain_bound(p);
  const double P0 = R::pgamma(bound, nu_star, scale, 1, 0);
  const double log_ahat = std::log(ahat);
  const double tolerance = cover_tolerance(stats.n + prior.kappa, p, ahat);
  const long long cap = 100000LL * nsamp;
  // Close to the bound, proposals of t = alpha - b from a Gamma density in t
  // (see near_bound.h); elsewhere the cover in alpha.
  const BoundCover near = bound_cover(log_f, cover, tolerance);
  const double near_scale = 1 / near.rate;

  // The draws go straight into the R objects returned, the large one first.
  DrawStorage draws = allocate_draws(p, nsamp);
  Rcpp::NumericVector& mu_sample = draws.mu;
  Rcpp::NumericVector& alpha_sample = draws.alpha;
  double* mu_out = mu_sample.begin();
  const std::size_t pp = static_cast<std::size_t>(p) * p;

  long long proposals = 0;
  int j = 0;
  while (j < nsamp) {
    if (++proposals > cap) {
      Rcpp::stop("rejection_sample_unified: exceeded %lld draws — check that the covering bound M is valid",
                 cap);
    }
    poll_interrupt(proposals);
    double alpha;
    double log_f_alpha;
    if (near.chosen) {
      const double t = proposal == Proposal::inversion
                           ? R::qgamma(unif_rand(), near.shape, near_scale, 1, 0)
                           : R::rgamma(near.shape, near_scale);
      alpha = bound + t;
      if (!(alpha > bound)) continue;  // t below the resolution of alpha: zero density
      log_f_alpha = proposal == Proposal::inversion ? log_f(alpha) : log_f.by_recurrence(alpha);
      const double d = log_f_alpha - mxlfa;
      if (!std::isfinite(d)) continue;
      const double r = d - bound_cover_log_ratio(near, alpha - bound) - near.log_shift;
      check_log_ratio("rejection_sample_unified", r, tolerance, alpha);
      if (!(r > std::log(R::runif(0, 1)))) continue;
      alpha_sample[j] = alpha;
      mu_given_alpha.draw(alpha, mu_out + pp * j);
      ++j;
      continue;
    }
    if (proposal == Proposal::inversion) {
      const double u = unif_rand();
      alpha = R::qgamma(u * (1 - P0) + P0, nu_star, scale, 1, 0);
      log_f_alpha = log_f(alpha);
    } else {
      alpha = R::rgamma(nu_star, scale);
      if (!(alpha > bound)) continue;  // outside the truncated cover: a rejection
      log_f_alpha = log_f.by_recurrence(alpha);
    }
    const double d = log_f_alpha - mxlfa;
    if (!std::isfinite(d)) continue;  // zero density: no uniform is drawn
    // log of f*(alpha) / (M g_T(alpha)), M = 1 / g_T(ahat): the truncated
    // cover's normalising constant cancels in g_T(ahat) / g_T(alpha).
    const double r = d + ((nu_star - 1) * (log_ahat - std::log(alpha)) - lambda * (ahat - alpha));
    check_log_ratio("rejection_sample_unified", r, tolerance, alpha);
    if (!(r > std::log(R::runif(0, 1)))) continue;

    alpha_sample[j] = alpha;
    mu_given_alpha.draw(alpha, mu_out + pp * j);
    ++j;
  }

  const double empirical = static_cast<double>(nsamp) / static_cast<double>(proposals);
  double theoretical;
  if (near.chosen) {
    // I g(that) exp(-log_shift), g the cover in t, which has no mass
    // outside the support.
    const double I = integrate_normalised_posterior(log_f, mxlfa, ahat, bound,
                                                    std::sqrt(near.shape) / near.rate, 1e-6);
    theoretical = std::exp((R::dgamma(near.that, near.shape, near_scale, 1) - near.log_shift) +
                           std::log(I));
    check_theoretical_rate("rejection_sample_unified", theoretical);
  } else {
    const double truncated_rate = acpt_rate_unified(log_f, cover);
    check_theoretical_rate("rejection_sample_unified", truncated_rate);
    // A direct proposal reaches the acceptance test with probability 1 - P0.
    theoretical = proposal == Proposal::direct ? (1 - P0) * truncated_rate : truncated_rate;
  }
  return Rcpp::List::create(Rcpp::Named("alpha_sample") = alpha_sample,
                            Rcpp::Named("mu_sample") = mu_sample,
                            Rcpp::Named("empirical_acpt_rate") = empirical,
                            Rcpp::Named("theoretical_acpt_rate") = theoretical);
}

Rcpp::List rejection_sampler(const WishartStats& stats, const PriorSettings& given,
                             const Cover& cover, int nsamp, Proposal proposal) {
  const int p = stats.p;
  check_dimension(p);
  check_sample_size(stats.n);
  check_nsamp(nsamp);
  check_finite(cover.ahat, "ahat");
  check_finite(cover.mxlfa, "mxlfa");
  check_finite(cover.lambda, "lambda");
  check_finite(cover.nu_star, "nu_star");
  if (cover.lambda <= 0) Rcpp::stop("lambda must be > 0 (got %f)", cover.lambda);
  if (cover.nu_star <= 0) Rcpp::stop("nu_star must be > 0 (got %f)", cover.nu_star);
  const double b = domain_bound(p);
  if (cover.ahat <= b) Rcpp::stop("ahat must be > (p-1)/2 = %.4f (got %f)", b, cover.ahat);
  check_finite_square(stats.xbar, p, "xbar");
  check_finite(stats.ldetxbarg, "ldetxbarg");
  const WishartPrior prior = wishart_prior(given, p);
  const WishartLogPosterior log_f =
      wishart_log_posterior(stats, prior, posterior_centre(stats, prior));
  return rejection_sample_unified(stats, prior, log_f, cover, nsamp, proposal);
}
