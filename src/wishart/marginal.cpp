#include <array>
#include <cmath>

#include "wishart/marginal.h"

#include "foundations/checks.h"
#include "foundations/cover_check.h"
#include "foundations/multigamma.h"
#include "foundations/posterior_integral.h"
#include "wishart/log_posterior.h"
#include "wishart/mode_em.h"
#include "wishart/prior.h"

double log_marginal_wishart(int n, const arma::mat& xbar, double ldetxbarg, const arma::mat& mu0,
                            double beta, double eta, double kappa,
                            ShapeExpectations* expectations) {
  const int p = static_cast<int>(xbar.n_rows);
  const double b = domain_bound(p);
  const Rcpp::NumericVector mode =
      mode_alphaEM_proper(n, p, xbar, ldetxbarg, mu0, beta, eta, kappa, 1e-10, false, 1000, 100);
  const double ahat = mode[0];
  const double mxlfa = mode[1];
  const PriorLogDets dets = prior_log_dets(n, xbar, mu0, kappa, false);
  const WishartLogPosterior log_f = wishart_log_posterior(
      false, n, p, dets.ldet_muhat, ldetxbarg, dets.ldet_mu0, beta, eta, kappa);
  const double spread = cover_spread(ahat, log_f.cover_rate());
  const double m = n + kappa;
  const double rel_tol = quadrature_tolerance(
      std::fabs(mxlfa) + ahat * std::fabs(log_f.cover_rate()) +
      std::fabs(beta - 1) * std::fabs(std::log(ahat - b)) +
      m * p * ahat * (1 + std::fabs(std::log(m * ahat))));
  double I;
  if (expectations == nullptr) {
    I = integrate_normalised_posterior(log_f, mxlfa, ahat, b, spread, rel_tol);
  } else {
    const auto h = [&](double alpha) {
      return std::array<double, 3>{alpha, std::log(alpha - b),
                                   alpha * (digammap(m * alpha, p) - digammap(kappa * alpha, p))};
    };
    std::array<double, 3> e;
    I = integrate_normalised_posterior_moments<3>(log_f, h, mxlfa, ahat, b, spread, rel_tol, e);
    *expectations = {e[0], e[1], e[2]};
  }
  const double C = -0.5 * (p + 1) * n * ldetxbarg + beta * eta * b + beta * std::log(beta * eta) -
                   R::lgammafn(beta);
  return C + mxlfa + std::log(I);
}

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
  return log_marginal_wishart(n, xbar, ldetxbarg, prior_mu0, beta, eta, kappa);
}
