#include "wishart/prior.h"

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
