/*
 * Computes ln p(X) by one-dimensional quadrature over alpha, since mu is already integrated out of
 * log f. The mode is found first, because its height normalises the integrand and its position and
 * spread tell the quadrature where the mass lies. Failures of the mode search propagate as
 * exceptions.
 */
#include <array>
#include <cmath>

#include "wishart/marginal.h"

#include "foundations/checks.h"
#include "foundations/cover_check.h"
#include "foundations/marginal_constant.h"
#include "foundations/multigamma.h"
#include "foundations/posterior_integral.h"
#include "wishart/log_posterior.h"
#include "wishart/mode_em.h"
#include "wishart/prior.h"

double log_marginal_wishart(const WishartStats& stats, const WishartPrior& prior,
                            ShapeExpectations* expectations) {
  const int n = stats.n;
  const int p = stats.p;
  const double beta = prior.beta;
  const double eta = prior.eta;
  const double kappa = prior.kappa;
  const double b = domain_bound(p);
  const WishartLogPosterior log_f =
      wishart_log_posterior(stats, prior, posterior_centre(stats, prior));
  // The search settings are fixed here, so the result does not depend on the tolerance or
  // iteration limits of a fit.
  const Mode mode = mode_alphaEM_proper(log_f, FitSettings{0, 1e-10, 1000, 100, false,
                                                           Proposal::inversion});
  const double ahat = mode.ahat;
  const double mxlfa = mode.mxlfa;
  const double spread = cover_spread(ahat, log_f.rate);
  const double m = n + kappa;
  // Sums the sizes of the terms of log f at the mode, not their total: large terms can cancel, but
  // their rounding error stays. Terms near 1e6 carry errors near 1e-10.
  const double rel_tol = quadrature_tolerance(
      std::fabs(mxlfa) + ahat * std::fabs(log_f.rate) +
      std::fabs(beta - 1) * std::fabs(std::log(ahat - b)) +
      m * p * ahat * (1 + std::fabs(std::log(m * ahat))));
  double I;
  if (expectations == nullptr) {
    I = integrate_normalised_posterior(log_f, mxlfa, ahat, b, spread, rel_tol);
  } else {
    // The order of the three functions must match the fields of ShapeExpectations, which are
    // filled by position below.
    const auto h = [&](double alpha) {
      return std::array<double, 3>{alpha, std::log(alpha - b),
                                   alpha * (digammap(m * alpha, p) - digammap(kappa * alpha, p))};
    };
    const WeightedIntegral<3> w =
        integrate_normalised_posterior_moments<3>(log_f, h, mode, b, spread, rel_tol);
    I = w.integral;
    *expectations = {w.expectations[0], w.expectations[1], w.expectations[2]};
  }
  // kappa and mu0 are not passed, as log f already carries their terms.
  const double C = single_log_constant(n, p, stats.ldetxbarg, beta, eta, b);
  // Adding mxlfa undoes the normalisation on the log scale; exp(mxlfa) itself would underflow to 0
  // at, say, mxlfa = -2000.
  return C + mxlfa + std::log(I);
}

double logml_wishart(const WishartStats& stats, const PriorSettings& given) {
  check_wishart_statistics(stats.n, stats.xbar, stats.ldetxbarg);
  const WishartPrior prior = proper_prior(given, stats.p);
  // Written as negated comparisons so that a NaN beta or eta is rejected too.
  if (!(prior.beta > 0) || !(prior.eta > 0)) {
    Rcpp::stop("the marginal likelihood needs a proper prior on alpha: beta and eta must be > 0 "
               "(got beta = %f, eta = %f)", prior.beta, prior.eta);
  }
  return log_marginal_wishart(stats, prior);
}
