/*
 * Learns one gamma prior shared by many groups, by way of the log marginal likelihood summed over
 * them. The four hyper-parameters travel as an unconstrained vector theta, which prior_at maps
 * back to the prior. prior_start_gamma proposes a first theta from the statistics; prior_sum_gamma
 * returns the sum and, on request, its gradient in theta. prior_objective_gamma and
 * prior_curvature_gamma both rest on that sum, so a change to the mapping must be matched in the
 * gradient and in the start.
 */
#include <cmath>

#include "gamma/prior_learning.h"

#include "foundations/checks.h"
#include "foundations/curvature.h"
#include "foundations/group_sum.h"
#include "foundations/prior_objective.h"
#include "foundations/r_memory.h"
#include "gamma/marginal.h"
#include "gamma/prior.h"
#include "gamma/statistics.h"

void check_group_statistics_gamma(const Rcpp::NumericVector& n, const Rcpp::NumericVector& xbar,
                                  const Rcpp::NumericVector& ldetxbarg) {
  const R_xlen_t G = n.size();
  if (xbar.size() != G || ldetxbarg.size() != G) {
    Rcpp::stop("n, xbar and ldetxbarg must describe the same groups (got %d, %d and %d)",
               static_cast<int>(G), static_cast<int>(xbar.size()),
               static_cast<int>(ldetxbarg.size()));
  }
  for (R_xlen_t g = 0; g < G; ++g) {
    // The upper limit is the largest int, so the cast below cannot overflow; NaN fails the first
    // comparison and 2.5 the last.
    if (!(n[g] >= 2 && n[g] <= 2147483647.0 && n[g] == std::floor(n[g]))) {
      Rcpp::stop("group %d: n must be a whole number >= 2 (got %f)", static_cast<int>(g + 1), n[g]);
    }
    // Caught and thrown again to put the group's number, counted from 1, before the message.
    try {
      check_gamma_sample(GammaStats{static_cast<int>(n[g]), xbar[g], ldetxbarg[g]});
    } catch (const std::exception& e) {
      Rcpp::stop("group %d: %s", static_cast<int>(g + 1), e.what());
    }
  }
}

namespace {

// The prior theta stands for: mu0 = e^theta[0], kappa = 1 + e^theta[1],
// beta = e^theta[2], eta = e^theta[3]; proper, as kappa > 1.
GammaPrior prior_at(const Rcpp::NumericVector& theta) {
  // The order is that of GammaPrior's fields, hence the indices 2, 3, 1, 0. A theta of zeros gives
  // beta = 1, eta = 1, kappa = 2 and mu0 = 1.
  return {false, std::exp(theta[2]), std::exp(theta[3]), 1 + std::exp(theta[1]),
          std::exp(theta[0])};
}

}  // namespace

Rcpp::NumericVector prior_start_gamma(const Rcpp::NumericVector& n,
                                      const Rcpp::NumericVector& xbar,
                                      const Rcpp::NumericVector& ldetxbarg) {
  check_group_statistics_gamma(n, xbar, ldetxbarg);
  // Without groups the pooled mean below would be 0 / 0.
  if (n.size() == 0) Rcpp::stop("there are no groups to learn the prior from");
  double weighted = 0, total = 0, excess = 0, spread = 0;
  for (R_xlen_t g = 0; g < n.size(); ++g) {
    weighted += n[g] * xbar[g];
    total += n[g];
    excess += 0.5 * (n[g] - 1.0);
    spread += n[g] * (std::log(xbar[g]) - ldetxbarg[g]);
  }
  // For a large shape, n (ln xbar - ldetxbarg) is near (n - 1) / (2 alpha), so the ratio of the
  // sums estimates a common alpha: two groups of 5 with spread 0.8 give 4 / 0.8 = 5. Groups of
  // identical values have no spread, and 100 stands in.
  const double alpha0 = spread > 0 ? std::max(0.5, excess / spread) : 100;
  // The start has mu0 at the pooled mean, kappa = 1 + 1 = 2, beta = 2 and eta = 1 / alpha0, which
  // puts the prior mean of alpha, 1 / eta, at alpha0.
  return Rcpp::NumericVector::create(std::log(weighted / total), std::log(1.0), std::log(2.0),
                                     -std::log(alpha0));
}

// The length of n alone sets the number of groups, so xbar and ldetxbarg must be as long, and n
// must hold whole numbers that fit an int.
GroupSumResult prior_sum_gamma(const Rcpp::NumericVector& theta, const Rcpp::NumericVector& n,
                               const Rcpp::NumericVector& xbar,
                               const Rcpp::NumericVector& ldetxbarg, bool gradient) {
  if (theta.size() != 4) {
    Rcpp::stop("theta must hold 4 numbers (got %d)", static_cast<int>(theta.size()));
  }
  for (R_xlen_t k = 0; k < theta.size(); ++k) check_finite(theta[k], "theta");
  const GammaPrior prior = prior_at(theta);
  const double mu0 = prior.mu0;
  const double kappa = prior.kappa;
  const double beta = prior.beta;
  const double eta = prior.eta;
  // The derivative in beta of beta ln(beta eta) - ln Gamma(beta), the same for every group.
  const double beta_constant = std::log(beta * eta) + 1 - R::digamma(beta);
  return sum_over_groups(n.size(), 4, gradient, [&](R_xlen_t g, arma::vec* score) {
    const GammaStats stats{static_cast<int>(n[g]), xbar[g], ldetxbarg[g]};
    // Checked with each group, so that what the exponentials of theta took
    // out of range is reported as the first group's failure.
    check_gamma_statistics(stats);
    check_gamma_prior(prior);
    // A null score means the value alone is wanted, which spares the three expectations.
    if (score == nullptr) return log_marginal_gamma(stats, prior);
    GammaShapeExpectations e;
    const double value = log_marginal_gamma(stats, prior, &e);
    const GammaPosteriorCentre centre = posterior_centre(stats, prior);
    const double M = centre.M;
    const double muhat = centre.muhat;
    arma::vec& s = *score;
    // Each score is a derivative in the hyper-parameter times that parameter's own derivative in
    // theta, here mu0. With kappa = 2, expected alpha 3, mu0 = 1 and muhat = 2 it is 2 * 3 * (1 -
    // 0.5) * 1 = 3, a pull of mu0 towards muhat.
    s[0] = kappa * e.alpha * (1 / mu0 - 1 / muhat) * mu0;
    // The last factor is kappa - 1, not kappa, because kappa = 1 + e^theta[1].
    s[1] = (e.alpha * (std::log(kappa / M) - std::log(muhat) + std::log(mu0) - mu0 / muhat + 1) +
            e.digamma_gap) *
           (kappa - 1);
    s[2] = (beta_constant + e.log_alpha - eta * e.alpha) * beta;
    // Equals beta (1 - eta E[alpha]), so it vanishes once the prior mean 1 / eta matches the
    // group's posterior mean of alpha.
    s[3] = (beta / eta - beta * e.alpha) * eta;
    return value;
  });
}

Rcpp::List prior_objective_gamma(const Rcpp::NumericVector& theta, const Rcpp::NumericVector& n,
                                 const Rcpp::NumericVector& xbar,
                                 const Rcpp::NumericVector& ldetxbarg, bool gradient) {
  const GroupSumResult result = prior_sum_gamma(theta, n, xbar, ldetxbarg, gradient);
  const GammaPrior prior = prior_at(theta);
  return prior_objective_list(result, gradient,
                              {Rcpp::wrap(prior.mu0), prior.kappa, prior.beta, prior.eta});
}

Rcpp::List prior_curvature_gamma(const Rcpp::NumericVector& theta, const Rcpp::NumericVector& n,
                                 const Rcpp::NumericVector& xbar,
                                 const Rcpp::NumericVector& ldetxbarg) {
  // The gradient is requested at each point this callback receives, whatever the caller of the
  // objective chose.
  return prior_curvature_list(theta, [&](const Rcpp::NumericVector& at) {
    return prior_sum_gamma(at, n, xbar, ldetxbarg, true);
  });
}
