#include <cmath>

#include "gamma/prior_learning.h"

#include "foundations/checks.h"
#include "foundations/curvature.h"
#include "foundations/group_sum.h"
#include "foundations/r_memory.h"
#include "gamma/log_posterior.h"
#include "gamma/marginal.h"

void check_group_statistics_gamma(const Rcpp::NumericVector& n, const Rcpp::NumericVector& xbar,
                                  const Rcpp::NumericVector& ldetxbarg) {
  const R_xlen_t G = n.size();
  if (xbar.size() != G || ldetxbarg.size() != G) {
    Rcpp::stop("n, xbar and ldetxbarg must describe the same groups (got %d, %d and %d)",
               static_cast<int>(G), static_cast<int>(xbar.size()),
               static_cast<int>(ldetxbarg.size()));
  }
  for (R_xlen_t g = 0; g < G; ++g) {
    if (!(n[g] >= 2 && n[g] <= 2147483647.0 && n[g] == std::floor(n[g]))) {
      Rcpp::stop("group %d: n must be a whole number >= 2 (got %f)", static_cast<int>(g + 1), n[g]);
    }
    try {
      check_gamma_statistics(static_cast<int>(n[g]), xbar[g], ldetxbarg[g]);
      check_jensen_bound(ldetxbarg[g], std::log(xbar[g]), 1);
    } catch (const std::exception& e) {
      Rcpp::stop("group %d: %s", static_cast<int>(g + 1), e.what());
    }
  }
}

Rcpp::NumericVector prior_start_gamma(const Rcpp::NumericVector& n,
                                      const Rcpp::NumericVector& xbar,
                                      const Rcpp::NumericVector& ldetxbarg) {
  check_group_statistics_gamma(n, xbar, ldetxbarg);
  if (n.size() == 0) Rcpp::stop("there are no groups to learn the prior from");
  double weighted = 0, total = 0, excess = 0, spread = 0;
  for (R_xlen_t g = 0; g < n.size(); ++g) {
    weighted += n[g] * xbar[g];
    total += n[g];
    excess += 0.5 * (n[g] - 1.0);
    spread += n[g] * (std::log(xbar[g]) - ldetxbarg[g]);
  }
  const double alpha0 = spread > 0 ? std::max(0.5, excess / spread) : 100;
  return Rcpp::NumericVector::create(std::log(weighted / total), std::log(1.0), std::log(2.0),
                                     -std::log(alpha0));
}

GroupSumResult prior_sum_gamma(const Rcpp::NumericVector& theta, const Rcpp::NumericVector& n,
                               const Rcpp::NumericVector& xbar,
                               const Rcpp::NumericVector& ldetxbarg, bool gradient) {
  if (theta.size() != 4) {
    Rcpp::stop("theta must hold 4 numbers (got %d)", static_cast<int>(theta.size()));
  }
  for (R_xlen_t k = 0; k < theta.size(); ++k) check_finite(theta[k], "theta");
  const double mu0 = std::exp(theta[0]);
  const double kappa = 1 + std::exp(theta[1]);
  const double beta = std::exp(theta[2]);
  const double eta = std::exp(theta[3]);
  const double beta_constant = std::log(beta * eta) + 1 - R::digamma(beta);
  return sum_over_groups(n.size(), 4, gradient, [&](R_xlen_t g, arma::vec* score) {
    const int n_g = static_cast<int>(n[g]);
    if (score == nullptr) return log_marginal_gamma(n_g, xbar[g], ldetxbarg[g], mu0, beta, eta, kappa);
    GammaShapeExpectations e;
    const double value = log_marginal_gamma(n_g, xbar[g], ldetxbarg[g], mu0, beta, eta, kappa, &e);
    const double M = n_g + kappa;
    const double muhat = gamma_muhat(n_g, xbar[g], kappa, mu0);
    arma::vec& s = *score;
    s[0] = kappa * e.alpha * (1 / mu0 - 1 / muhat) * mu0;
    s[1] = (e.alpha * (std::log(kappa / M) - std::log(muhat) + std::log(mu0) - mu0 / muhat + 1) +
            e.digamma_gap) *
           (kappa - 1);
    s[2] = (beta_constant + e.log_alpha - eta * e.alpha) * beta;
    s[3] = (beta / eta - beta * e.alpha) * eta;
    return value;
  });
}

Rcpp::List prior_objective_gamma(const Rcpp::NumericVector& theta, const Rcpp::NumericVector& n,
                                 const Rcpp::NumericVector& xbar,
                                 const Rcpp::NumericVector& ldetxbarg, bool gradient) {
  const GroupSumResult result = prior_sum_gamma(theta, n, xbar, ldetxbarg, gradient);
  const GroupSum& sum = result.sum;
  Rcpp::RObject grad, info, failure;
  if (!result.failure.empty()) failure = Rcpp::wrap(result.failure);
  if (gradient) {
    grad = Rcpp::NumericVector(sum.score.begin(), sum.score.end());
    info = Rcpp::wrap(sum.information);
  }
  return Rcpp::List::create(Rcpp::Named("value") = sum.value, Rcpp::Named("gradient") = grad,
                            Rcpp::Named("information") = info,
                            Rcpp::Named("mu0") = std::exp(theta[0]),
                            Rcpp::Named("kappa") = 1 + std::exp(theta[1]),
                            Rcpp::Named("beta") = std::exp(theta[2]),
                            Rcpp::Named("eta") = std::exp(theta[3]),
                            Rcpp::Named("failure") = failure);
}

Rcpp::List prior_curvature_gamma(const Rcpp::NumericVector& theta, const Rcpp::NumericVector& n,
                                 const Rcpp::NumericVector& xbar,
                                 const Rcpp::NumericVector& ldetxbarg) {
  const auto gradient = [&](const arma::vec& at) {
    return prior_sum_gamma(Rcpp::NumericVector(at.begin(), at.end()), n, xbar, ldetxbarg, true)
        .sum.score;
  };
  const arma::vec at(theta.begin(), theta.size());
  return curvature_summary(forward_difference_hessian(gradient, at, gradient(at)));
}
