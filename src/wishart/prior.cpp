/*
 * Turns the caller's settings into a checked prior, then combines that prior with the statistics
 * into the centre and weight of mu's posterior.
 */
#include "wishart/prior.h"

#include "foundations/checks.h"
#include "foundations/ldet.h"

namespace {

WishartPrior checked_prior(const PriorSettings& given, int p, bool improper) {
  const arma::mat mu0 = given.mu0.isNull() ? arma::mat(arma::eye<arma::mat>(p, p))
                                           : Rcpp::as<arma::mat>(given.mu0.get());
  check_proper_prior_params(p, given.beta, given.eta, given.kappa, mu0, improper);
  return {improper, given.beta, given.eta, given.kappa, mu0};
}

}  // namespace

// Improper only when all three numbers match exactly and mu0 is missing: an explicit identity mu0
// already selects the proper prior.
WishartPrior wishart_prior(const PriorSettings& given, int p) {
  const bool improper =
      given.beta == 0 && given.eta == 1 && given.kappa == 0 && given.mu0.isNull();
  return checked_prior(given, p, improper);
}

WishartPrior proper_prior(const PriorSettings& given, int p) {
  return checked_prior(given, p, false);
}

arma::mat weighted_mean(int n, const arma::mat& xbar, const arma::mat& mu0, double kappa) {
  const double dn = n;
  return (xbar * dn + mu0 * kappa) / (dn + kappa);
}

// The improper case returns before mu0 is read, since checked_prior has filled it with the
// identity even there.
PosteriorCentre posterior_centre(const WishartStats& stats, const WishartPrior& prior) {
  if (prior.improper) return {stats.xbar, ldet(stats.xbar), 0.0, static_cast<double>(stats.n)};
  const arma::mat muhat = weighted_mean(stats.n, stats.xbar, prior.mu0, prior.kappa);
  return {muhat, ldet(muhat), ldet(prior.mu0), stats.n + prior.kappa};
}
