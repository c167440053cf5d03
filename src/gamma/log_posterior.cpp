#include <cmath>

#include <RcppArmadillo.h>

#include "gamma/log_posterior.h"

#include "foundations/checks.h"

bool is_improper_gamma_prior(double beta, double eta, double kappa) {
  return eta == 1 && kappa == 0 && beta == 0;
}

double gamma_weighted_sum(int n, double xbar, double kappa, double mu0) {
  const double weighted = xbar * static_cast<double>(n);
  return kappa == 0 ? weighted : weighted + mu0 * kappa;
}

double gamma_muhat(int n, double xbar, double kappa, double mu0) {
  return gamma_weighted_sum(n, xbar, kappa, mu0) / (static_cast<double>(n) + kappa);
}

double gamma_prior_rate_term(double muhat, double kappa, double mu0) {
  return kappa == 0 ? 0.0 : std::log(muhat / mu0) * kappa;
}

double gamma_lambda(int n, double xbar, double ldetxbarg, double beta, double eta, double kappa,
                    double mu0) {
  const double muhat = gamma_muhat(n, xbar, kappa, mu0);
  return (std::log(muhat) - ldetxbarg) * static_cast<double>(n) + eta * beta +
         gamma_prior_rate_term(muhat, kappa, mu0);
}

void check_gamma_statistics(int n, double xbar, double ldetxbarg) {
  check_sample_size(n);
  check_finite(xbar, "xbar");
  check_finite(ldetxbarg, "ldetxbarg");
  if (xbar <= 0) Rcpp::stop("xbar must be > 0 (got %f)", xbar);
}

GammaLogPosterior gamma_log_posterior(int n, double xbar, double ldetxbarg, double beta,
                                      double eta, double kappa, double mu0) {
  const double N = n;
  const double M = N + kappa;
  return {N,
          M,
          beta,
          kappa,
          gamma_lambda(n, xbar, ldetxbarg, beta, eta, kappa, mu0),
          std::log(N),
          std::log(M),
          kappa > 0 ? std::log(kappa) : 0.0};
}

double GammaLogPosterior::operator()(double alpha) const {
  if (!std::isfinite(alpha) || alpha <= 0) return R_NegInf;
  return at(alpha, std::log(alpha));
}

double GammaLogPosterior::at(double alpha, double log_alpha) const {
  if (!std::isfinite(alpha) || alpha <= 0) return R_NegInf;
  if (kappa == 0) {
    return R::lgammafn(N * alpha) - N * R::lgammafn(alpha) - N * alpha * log_N +
           (beta - 1) * log_alpha - alpha * lambda;
  }
  return kappa * alpha * log_kappa +
         (R::lgammafn(M * alpha) - N * R::lgammafn(alpha) - R::lgammafn(kappa * alpha)) -
         M * alpha * log_M + (beta - 1) * log_alpha - alpha * lambda;
}

double lfafun_gamma(double alpha, int n, double xbar, double ldetxbarg, double beta, double eta,
                    double kappa, double mu0) {
  check_gamma_statistics(n, xbar, ldetxbarg);
  check_gamma_prior_params(beta, eta, kappa, mu0, is_improper_gamma_prior(beta, eta, kappa));
  return gamma_log_posterior(n, xbar, ldetxbarg, beta, eta, kappa, mu0)(alpha);
}

double Q1fun_gamma(double alpha, double alpha_t, int n, double xbar, double ldetxbarg, double beta,
                   double eta, double kappa, double mu0) {
  const double N = n;
  const double M = N + kappa;
  const double muhat = gamma_muhat(n, xbar, kappa, mu0);
  if (kappa > 0) {
    // N + kappa and -M cancel in exact arithmetic; both are kept.
    return (beta - 1) / alpha + M * std::log(alpha) + N + kappa - N * R::digamma(alpha) -
           kappa * R::digamma(kappa * alpha) -
           (beta * eta - N * ldetxbarg - kappa * std::log(kappa * mu0)) - M -
           M * (std::log(muhat * alpha_t * M) - R::digamma(alpha_t * M));
  }
  return (beta - 1) / alpha + N * std::log(alpha) - N * R::digamma(alpha) -
         (beta * eta - N * ldetxbarg) - N * (std::log(muhat * alpha_t * N) - R::digamma(alpha_t * N));
}
