#include <cmath>

#include "wishart/marginal.h"

#include "foundations/checks.h"
#include "foundations/multigamma.h"
#include "wishart/acceptance.h"
#include "wishart/mode_em.h"
#include "wishart/prior.h"

double logml_wishart(int n, const arma::mat& xbar, double ldetxbarg,
                     Rcpp::Nullable<Rcpp::NumericMatrix> mu0, double beta, double eta,
                     double kappa) {
  check_wishart_statistics(n, xbar, ldetxbarg);
  const int p = static_cast<int>(xbar.n_rows);
  const arma::mat prior_mu0 = prior_mean(mu0, p);
  check_proper_prior_params(p, beta, eta, kappa, prior_mu0, false);
  if (!(beta > 0) || !(eta > 0)) {
    Rcpp::stop("the marginal likelihood needs a proper prior on alpha: beta and eta must be > 0 "
               "(got beta = %f, eta = %f)", beta, eta);
  }
  const Rcpp::NumericVector mode = mode_alphaEM_proper(n, p, xbar, ldetxbarg, prior_mu0, beta, eta,
                                                       kappa, 1e-10, false, 1000, 100);
  const PriorLogDets dets = prior_log_dets(n, xbar, prior_mu0, kappa, false);
  const double I = integrate_fstar_unified(domain_bound(p), n, p, xbar, ldetxbarg, dets.ldet_muhat,
                                           dets.ldet_mu0, mode[1], mode[0], beta, eta, kappa,
                                           false, 1e-10);
  const double C = -0.5 * (p + 1) * n * ldetxbarg + beta * eta * domain_bound(p) +
                   beta * std::log(beta * eta) - R::lgammafn(beta);
  return C + mode[1] + std::log(I);
}
