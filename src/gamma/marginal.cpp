/*
 * Scores a gamma model in two ways: log_lik_gamma fills a matrix with the log density of each
 * observation under each draw, and log_marginal_gamma integrates alpha out by quadrature. The
 * latter takes the mode from gamma_mode first, since the integrand is scaled by its height there,
 * and then adds the constant that log f leaves out. logml_gamma puts the checks in front of it.
 */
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
#include "gamma/prior.h"

namespace {

// Every element finite and positive: "x[3] must be finite and > 0 (got -1.000000)".
void check_positive_elements(const Rcpp::NumericVector& v, const char* name) {
  for (R_xlen_t i = 0; i < v.size(); ++i) {
    // NaN fails isfinite, so it stops here as well; the reported index counts from 1, as in R.
    if (!(std::isfinite(v[i]) && v[i] > 0)) {
      Rcpp::stop("%s[%d] must be finite and > 0 (got %f)", name, static_cast<int>(i + 1), v[i]);
    }
  }
}

// The mode finder's settings here: its quadrature needs the mode to 1e-10.
const FitSettings marginal_mode_settings{0, 1e-10, 1000, 0, false, Proposal::inversion};

}  // namespace

Rcpp::NumericVector log_lik_gamma(const Rcpp::NumericVector& alpha,
                                  const Rcpp::NumericVector& mu, const Rcpp::NumericVector& x) {
  // The loop below reads mu with alpha's index, so a shorter mu would be read past its end.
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
    // The part of the density free of x, computed once per draw. For a = 1, mu = 2 and x = 2 the
    // rate is 0.5, the constant ln 0.5 = -0.693 and the entry -0.693 + 0 - 1 = -1.693.
    const double draw_constant = a * std::log(rate) - R::lgammafn(a);
    for (int i = 0; i < n; ++i) {
      // R matrices are stored by column, so observation i starts at draws * i. The cast comes
      // before the product: 50000 draws of 50000 observations give 2.5e9 entries, beyond an int.
      values[s + static_cast<R_xlen_t>(draws) * i] = draw_constant + (a - 1) * log_x[i] - rate * x[i];
    }
  }
  return out;
}

double log_marginal_gamma(const GammaStats& stats, const GammaPrior& prior,
                          GammaShapeExpectations* expectations) {
  const Mode mode = gamma_mode(stats, prior, marginal_mode_settings, true);
  const double ahat = mode.ahat;
  const double mxlfa = mode.mxlfa;
  const GammaPosteriorCentre centre = posterior_centre(stats, prior);
  const GammaLogPosterior log_f = gamma_log_posterior(prior, centre);
  const double spread = cover_spread(ahat, log_f.lambda);
  const double M = centre.M;
  const double beta = prior.beta;
  const double kappa = prior.kappa;
  // The argument sums the sizes of the terms of log f at the mode, which govern its rounding error
  // there even when the terms nearly cancel.
  const double rel_tol = quadrature_tolerance(
      std::fabs(mxlfa) + ahat * std::fabs(log_f.lambda) + std::fabs(beta - 1) * std::fabs(std::log(ahat)) +
      M * ahat * (1 + std::fabs(std::log(M * ahat))));
  double I;
  if (expectations == nullptr) {
    I = integrate_normalised_posterior(log_f, mxlfa, ahat, 0.0, spread, rel_tol);
  } else {
    // The third element needs kappa > 0, as digamma has a pole at 0.
    const auto h = [&](double alpha) {
      return std::array<double, 3>{alpha, std::log(alpha),
                                   alpha * (R::digamma(M * alpha) - R::digamma(kappa * alpha))};
    };
    const WeightedIntegral<3> w =
        integrate_normalised_posterior_moments<3>(log_f, h, mode, 0.0, spread, rel_tol);
    I = w.integral;
    *expectations = {w.expectations[0], w.expectations[1], w.expectations[2]};
  }
  const double C = single_log_constant(stats.n, 1, stats.ldetxbarg, beta, prior.eta, 0.0);
  // Adding mxlfa undoes the scaling in logarithms: with mxlfa = -2000, exp(mxlfa) itself would
  // underflow to 0.
  return C + mxlfa + std::log(I);
}

double logml_gamma(const GammaStats& stats, const GammaPriorSettings& given) {
  check_gamma_sample(stats);
  return log_marginal_gamma(stats, proper_gamma_prior(given));
}
