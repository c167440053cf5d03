#include <array>
#include <cmath>
#include <vector>

#include "gamma/marginal.h"

#include "foundations/checks.h"
#include "foundations/cover_check.h"
#include "foundations/marginal_constant.h"
#include "foundations/posterior_integral.h"
#include "foundations/r_memory.h"
#include "gamma/log_posterior.h"
#include "gamma/mode_em.h"

namespace {

// Every element finite and positive: "x[3] must be finite and > 0 (got -1.000000)".
void check_positive_elements(const Rcpp::NumericVector& v, const char* name) {
  for (R_xlen_t i = 0; i < v.size(); ++i) {
    if (!(std::isfinite(v[i]) && v[i] > 0)) {
      Rcpp::stop("%s[%d] must be finite and > 0 (got %f)", name, static_cast<int>(i + 1), v[i]);
    }
  }
}

}  // namespace

Rcpp::NumericVector log_lik_gamma(const Rcpp::NumericVector& alpha,
                                  const Rcpp::NumericVector& mu, const Rcpp::NumericVector& x) {
  if (mu.size() != alpha.size()) {
    Rcpp::stop("alpha and mu must hold the same number of draws (got %d and %d)",
               static_cast<int>(alpha.size()), static_cast<int>(mu.size()));
  }
  check_positive_elements(alpha, "alpha");
  check_positive_elements(mu, "mu");
  check_positive_elements(x, "x");
  const int draws = static_cast<int>(alpha.size());
  const int n = static_cast<int>(x.size());
  std::vector<double> log_x(n);
  for (int i = 0; i < n; ++i) log_x[i] = std::log(x[i]);
  // Allocated as the samplers allocate: a failed request releases log_x.
  Rcpp::NumericVector out = allocate_matrix(draws, n);
  double* const values = out.begin();
  for (int s = 0; s < draws; ++s) {
    poll_interrupt(s, 8);
    const double a = alpha[s];
    const double rate = a / mu[s];
    const double draw_constant = a * std::log(rate) - R::lgammafn(a);
    for (int i = 0; i < n; ++i) {
      values[s + static_cast<R_xlen_t>(draws) * i] = draw_constant + (a - 1) * log_x[i] - rate * x[i];
    }
  }
  return out;
}

double log_marginal_gamma(int n, double xbar, double ldetxbarg, double mu0, double beta,
                          double eta, double kappa, GammaShapeExpectations* expectations) {
  const Rcpp::NumericVector mode =
      mode_gamma(n, xbar, ldetxbarg, beta, eta, kappa, mu0, 1e-10, false, 1000, true);
  const double ahat = mode[0];
  const double mxlfa = mode[1];
  const GammaLogPosterior log_f = gamma_log_posterior(n, xbar, ldetxbarg, beta, eta, kappa, mu0);
  const double spread = cover_spread(ahat, log_f.lambda);
  const double M = n + kappa;
  const double rel_tol = quadrature_tolerance(
      std::fabs(mxlfa) + ahat * std::fabs(log_f.lambda) + std::fabs(beta - 1) * std::fabs(std::log(ahat)) +
      M * ahat * (1 + std::fabs(std::log(M * ahat))));
  double I;
  if (expectations == nullptr) {
    I = integrate_normalised_posterior(log_f, mxlfa, ahat, 0.0, spread, rel_tol);
  } else {
    const auto h = [&](double alpha) {
      return std::array<double, 3>{alpha, std::log(alpha),
                                   alpha * (R::digamma(M * alpha) - R::digamma(kappa * alpha))};
    };
    std::array<double, 3> e;
    I = integrate_normalised_posterior_moments<3>(log_f, h, mxlfa, ahat, 0.0, spread, rel_tol, e);
    *expectations = {e[0], e[1], e[2]};
  }
  const double C =
      sample_log_constant(n, 1, ldetxbarg) + shape_prior_log_normaliser(beta, eta, 0.0);
  return C + mxlfa + std::log(I);
}

double logml_gamma(int n, double xbar, double ldetxbarg, double mu0, double beta, double eta,
                   double kappa) {
  check_gamma_statistics(n, xbar, ldetxbarg);
  check_jensen_bound(ldetxbarg, std::log(xbar), 1);
  check_gamma_prior_params(beta, eta, kappa, mu0, false);
  if (!(beta > 0) || !(eta > 0) || !(kappa > 0)) {
    Rcpp::stop("the marginal likelihood needs a proper prior: beta, eta and kappa must be > 0 "
               "(got beta = %f, eta = %f, kappa = %f)", beta, eta, kappa);
  }
  return log_marginal_gamma(n, xbar, ldetxbarg, mu0, beta, eta, kappa);
}
