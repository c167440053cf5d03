#include "wishart/prior.h"

#include "foundations/checks.h"
#include "foundations/ldet.h"

bool is_improper_prior(const Rcpp::Nullable<Rcpp::NumericMatrix>& mu0, double beta, double eta,
                       double kappa) {
  return beta == 0 && eta == 1 && kappa == 0 && mu0.isNull();
}

arma::mat prior_mean(const Rcpp::Nullable<Rcpp::NumericMatrix>& mu0, int p) {
  if (mu0.isNull()) return arma::eye<arma::mat>(p, p);
  return Rcpp::as<arma::mat>(mu0.get());
}

arma::mat weighted_mean(int n, const arma::mat& xbar, const arma::mat& mu0, double kappa) {
  const double dn = n;
  return (xbar * dn + mu0 * kappa) / (dn + kappa);
}

PriorLogDets prior_log_dets(int n, const arma::mat& xbar, const arma::mat& mu0, double kappa,
                            bool improper) {
  if (improper) return {ldet(xbar), 0.0};
  const double ldet_muhat = ldet(weighted_mean(n, xbar, mu0, kappa));
  return {ldet_muhat, ldet(mu0)};
}

WishartPrior wishart_prior(const Rcpp::Nullable<Rcpp::NumericMatrix>& mu0, double beta,
                           double eta, double kappa, int p) {
  const bool improper = is_improper_prior(mu0, beta, eta, kappa);
  WishartPrior prior{improper, beta, eta, kappa, prior_mean(mu0, p)};
  check_proper_prior_params(p, beta, eta, kappa, prior.mu0, improper);
  return prior;
}

PosteriorCentre posterior_centre(const WishartStats& stats, const WishartPrior& prior) {
  if (prior.improper) return {stats.xbar, ldet(stats.xbar), 0.0, static_cast<double>(stats.n)};
  const arma::mat muhat = weighted_mean(stats.n, stats.xbar, prior.mu0, prior.kappa);
  return {muhat, ldet(muhat), ldet(prior.mu0), stats.n + prior.kappa};
}
