#include <cmath>

#include "gamma/marginal.h"

#include "foundations/checks.h"
#include "foundations/r_memory.h"
#include "gamma/log_posterior.h"
#include "gamma/mode_em.h"
#include "gamma/sampler.h"

Rcpp::NumericMatrix log_lik_gamma(const Rcpp::NumericVector& alpha,
                                  const Rcpp::NumericVector& mu, const Rcpp::NumericVector& x) {
  const int draws = static_cast<int>(alpha.size());
  const int n = static_cast<int>(x.size());
  if (mu.size() != alpha.size()) Rcpp::stop("alpha and mu must hold the same draws");
  std::vector<double> log_x(n);
  for (int i = 0; i < n; ++i) log_x[i] = std::log(x[i]);
  Rcpp::NumericMatrix out(draws, n);
  for (int s = 0; s < draws; ++s) {
    poll_interrupt(s, 8);
    const double a = alpha[s];
    const double rate = a / mu[s];
    const double draw_constant = a * std::log(rate) - R::lgammafn(a);
    for (int i = 0; i < n; ++i) out(s, i) = draw_constant + (a - 1) * log_x[i] - rate * x[i];
  }
  return out;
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
  const Rcpp::NumericVector mode =
      mode_alphaEM_gamma(n, xbar, ldetxbarg, beta, eta, kappa, mu0, 1e-10, false, 1000);
  const double I =
      integrate_fstar_gamma(n, xbar, ldetxbarg, mode[1], mode[0], beta, eta, kappa, mu0, 1e-10);
  const double C = -n * ldetxbarg + beta * std::log(beta * eta) - R::lgammafn(beta);
  return C + mode[1] + std::log(I);
}
