#include <cmath>

#include "gamma/sampler.h"

#include "foundations/checks.h"
#include "foundations/cover_check.h"
#include "foundations/posterior_integral.h"
#include "foundations/r_memory.h"
#include "gamma/log_posterior.h"

double integrate_fstar_gamma(int n, double xbar, double ldetxbarg, double mxlfa, double ahat,
                             double beta, double eta, double kappa, double mu0, double rel_tol) {
  const GammaLogPosterior log_f = gamma_log_posterior(n, xbar, ldetxbarg, beta, eta, kappa, mu0);
  return integrate_normalised_posterior(log_f, mxlfa, ahat, 0.0,
                                        cover_spread(ahat, log_f.lambda), rel_tol);
}

double acpt_rate_gamma(double ahat, int n, double xbar, double ldetxbarg, double mxlfa,
                       double beta, double eta, double kappa, double mu0, double lambda,
                       double nu_star) {
  const double I =
      integrate_fstar_gamma(n, xbar, ldetxbarg, mxlfa, ahat, beta, eta, kappa, mu0, 1e-6);
  return std::exp(std::log(I) + R::dgamma(ahat, nu_star, 1 / lambda, 1));
}

Rcpp::List rejection_sampler_gamma(int n, double xbar, double ldetxbarg, double ahat, double mxlfa,
                                   double beta, double eta, double kappa, double mu0, int nsamp) {
  check_sample_size(n);
  check_nsamp(nsamp);
  check_finite(ahat, "ahat");
  check_finite(mxlfa, "mxlfa");
  if (ahat <= 0) Rcpp::stop("ahat must be > 0 (got %f)", ahat);
  check_gamma_prior_params(beta, eta, kappa, mu0, is_improper_gamma_prior(beta, eta, kappa));

  const GammaLogPosterior log_f = gamma_log_posterior(n, xbar, ldetxbarg, beta, eta, kappa, mu0);
  const double S = gamma_weighted_sum(n, xbar, kappa, mu0);
  const double M = log_f.M;
  const double lambda = log_f.lambda;
  if (!(lambda > 0)) {
    Rcpp::stop("lambda must be > 0 for a valid Gamma covering density (got %f)", lambda);
  }
  check_gamma_statistics(n, xbar, ldetxbarg);  // what a positive lambda leaves open
  const double nu_star = lambda * ahat + 1;  // puts the covering mode at ahat
  const double scale = 1 / lambda;
  const double log_ahat = std::log(ahat);
  const double tolerance = cover_tolerance(M, 1, ahat);
  const long long cap = 100000LL * nsamp;

  DrawStorage draws = allocate_draws(0, nsamp);
  Rcpp::NumericVector& mu_sample = draws.mu;
  Rcpp::NumericVector& alpha_sample = draws.alpha;
  long long proposals = 0;
  int j = 0;
  while (j < nsamp) {
    if (++proposals > cap) {
      Rcpp::stop("rejection_sampler_gamma: exceeded %lld draws -- check that the covering bound is valid",
                 cap);
    }
    poll_interrupt(proposals);
    const double alpha = R::rgamma(nu_star, scale);
    const double log_alpha = std::log(alpha);
    const double d = log_f.at(alpha, log_alpha) - mxlfa;
    if (!std::isfinite(d)) continue;  // zero density: no uniform is drawn
    // log of f*(alpha) g(ahat) / g(alpha), g the covering Gamma density: its
    // normalising constant cancels, and ln(alpha) is shared with the target.
    const double r = d + ((nu_star - 1) * (log_ahat - log_alpha) - lambda * (ahat - alpha));
    check_log_ratio("rejection_sampler_gamma", r, tolerance, alpha);
    if (!(r > std::log(R::runif(0, 1)))) continue;
    // 1/mu given alpha is Gamma with shape (n + kappa) alpha and rate
    // (n xbar + kappa mu0) alpha.
    const double y = R::rgamma(M * alpha, 1 / (S * alpha));
    alpha_sample[j] = alpha;
    mu_sample[j] = 1 / y;
    ++j;
  }

  const double empirical = static_cast<double>(nsamp) / static_cast<double>(proposals);
  const double theoretical = acpt_rate_gamma(ahat, n, xbar, ldetxbarg, mxlfa, beta, eta, kappa,
                                             mu0, lambda, nu_star);
  check_theoretical_rate("rejection_sampler_gamma", theoretical);
  return Rcpp::List::create(Rcpp::Named("alpha_sample") = alpha_sample,
                            Rcpp::Named("mu_sample") = mu_sample,
                            Rcpp::Named("empirical_acpt_rate") = empirical,
                            Rcpp::Named("theoretical_acpt_rate") = theoretical);
}
