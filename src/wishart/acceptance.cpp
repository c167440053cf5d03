#include <cmath>

#include "wishart/acceptance.h"

#include "foundations/multigamma.h"
#include "foundations/posterior_integral.h"
#include "wishart/log_posterior.h"
#include "wishart/prior.h"

double integrate_fstar_unified(double alpha_min, int n, int p, const arma::mat& /* xbar */,
                               double ldetxbarg, double ldet_muhat, double ldet_mu0,
                               double mxlfa, double ahat, double beta, double eta, double kappa,
                               bool improper, double rel_tol) {
  // Under the improper prior ldet_muhat is ldet(xbar), which is all of xbar
  // that the log posterior needs.
  const WishartLogPosterior log_f =
      wishart_log_posterior(improper, n, p, ldet_muhat, ldetxbarg, ldet_mu0, beta, eta, kappa);
  return integrate_normalised_posterior(log_f, mxlfa, ahat, alpha_min,
                                        cover_spread(ahat, log_f.cover_rate()), rel_tol);
}

double acpt_rate_unified(double ahat, int p, int n, const arma::mat& xbar, double ldetxbarg,
                         const arma::mat& mu0, double mxlfa, double beta, double eta,
                         double kappa, double lambda, double nu_star, bool improper) {
  const double alpha_min = domain_bound(p);
  const PriorLogDets dets = prior_log_dets(n, xbar, mu0, kappa, improper);
  const double I = integrate_fstar_unified(alpha_min, n, p, xbar, ldetxbarg, dets.ldet_muhat,
                                           dets.ldet_mu0, mxlfa, ahat, beta, eta, kappa,
                                           improper, 1e-6);
  // The log upper tail directly, not log(1 - lower tail): accurate far out.
  const double log_tail = R::pgamma(alpha_min, nu_star, 1 / lambda, 0, 1);
  const double log_g = R::dgamma(ahat, nu_star, 1 / lambda, 1);
  return std::exp((log_g - log_tail) + std::log(I));
}
