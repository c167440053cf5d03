// Wrappers of the shared-shape routines, in the protocol of wrappers.cpp:
// the random-number scope opened first, arguments converted one by one in
// order, any exception turned into an R error after every destructor ran.
#include <RcppArmadillo.h>

#include "interface/shared_routines.h"

#include "foundations/checks.h"
#include "gamma/log_posterior.h"
#include "gamma/shared_shape.h"
#include "interface/arguments.h"
#include "wishart/prior.h"
#include "wishart/shared_shape.h"

namespace {

SEXP element(SEXP list, const char* name) {
  const Rcpp::List l(list);
  if (!l.containsElementNamed(name)) Rcpp::stop("the prior or settings list lacks `%s`", name);
  return l[name];
}

WishartSharedPrior wishart_prior(SEXP prior, int p) {
  const Rcpp::Nullable<Rcpp::NumericMatrix> mu0 =
      as_nullable_matrix_arg(require_optional_matrix(element(prior, "mu0"), "mu0", p), "mu0");
  const double beta = as_double_arg(require_number(element(prior, "beta"), "beta"), "beta");
  const double eta = as_double_arg(require_number(element(prior, "eta"), "eta"), "eta");
  const double kappa = as_double_arg(require_number(element(prior, "kappa"), "kappa"), "kappa");
  const bool improper = is_improper_prior(mu0, beta, eta, kappa);
  const arma::mat prior_mu0 = prior_mean(mu0, p);
  check_proper_prior_params(p, beta, eta, kappa, prior_mu0, improper);
  return {improper, prior_mu0, beta, eta, kappa};
}

GammaSharedPrior gamma_prior(SEXP prior) {
  const double mu0 = as_double_arg(require_number(element(prior, "mu0"), "mu0"), "mu0");
  const double beta = as_double_arg(require_number(element(prior, "beta"), "beta"), "beta");
  const double eta = as_double_arg(require_number(element(prior, "eta"), "eta"), "eta");
  const double kappa = as_double_arg(require_number(element(prior, "kappa"), "kappa"), "kappa");
  const bool improper = is_improper_gamma_prior(beta, eta, kappa);
  check_gamma_prior_params(beta, eta, kappa, mu0, improper);
  return {mu0, beta, eta, kappa};
}

SharedSettings shared_settings(SEXP settings) {
  const int nsamp =
      as_int_arg(require_whole_number(element(settings, "nsamp"), "nsamp"), "nsamp");
  const double tol = as_double_arg(require_number(element(settings, "tol"), "tol"), "tol");
  const int max_iter =
      as_int_arg(require_whole_number(element(settings, "max_iter"), "max_iter"), "max_iter");
  check_nsamp(nsamp);
  check_tol(tol);
  if (max_iter < 1) Rcpp::stop("max_iter must be >= 1 (got %d)", max_iter);
  return {nsamp, tol, max_iter};
}

}  // namespace

#define SHARED_BEGIN    \
  BEGIN_RCPP            \
  Rcpp::RObject result; \
  Rcpp::RNGScope rng_scope;

#define SHARED_RETURN(value) \
  result = Rcpp::wrap(value); \
  return result;              \
  END_RCPP

#define WISHART_SAMPLES                                                                 \
  const Rcpp::NumericVector n = as_vector_arg(require_numbers(n_sexp, "n"), "n");       \
  const CubeArg xbar(require_array(xbar_sexp, "xbar", 0), "xbar");                      \
  const Rcpp::NumericVector ldetxbarg =                                                 \
      as_vector_arg(require_numbers(ldetxbarg_sexp, "ldetxbarg"), "ldetxbarg");         \
  const WishartSamples samples{n, xbar, ldetxbarg};

#define GAMMA_SAMPLES                                                                   \
  const Rcpp::NumericVector n = as_vector_arg(require_numbers(n_sexp, "n"), "n");       \
  const Rcpp::NumericVector xbar = as_vector_arg(require_numbers(xbar_sexp, "xbar"), "xbar"); \
  const Rcpp::NumericVector ldetxbarg =                                                 \
      as_vector_arg(require_numbers(ldetxbarg_sexp, "ldetxbarg"), "ldetxbarg");         \
  const GammaSamples samples{n, xbar, ldetxbarg};

SEXP _scattershape_shared_shape_wishart(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                        SEXP prior_sexp, SEXP settings_sexp) {
  SHARED_BEGIN
  WISHART_SAMPLES
  const WishartSharedPrior prior = wishart_prior(prior_sexp, xbar.n_rows());
  const SharedSettings settings = shared_settings(settings_sexp);
  SHARED_RETURN(shared_shape_wishart(samples, prior, settings));
}

SEXP _scattershape_shared_shape_gamma(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                      SEXP prior_sexp, SEXP settings_sexp) {
  SHARED_BEGIN
  GAMMA_SAMPLES
  const GammaSharedPrior prior = gamma_prior(prior_sexp);
  const SharedSettings settings = shared_settings(settings_sexp);
  SHARED_RETURN(shared_shape_gamma(samples, prior, settings));
}

SEXP _scattershape_shared_logml_wishart(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                        SEXP prior_sexp) {
  SHARED_BEGIN
  WISHART_SAMPLES
  const WishartSharedPrior prior = wishart_prior(prior_sexp, xbar.n_rows());
  const SampleFault fault = find_sample_fault_wishart(samples);
  if (fault.sample != 0) Rcpp::stop("sample %d: %s", fault.sample, fault.reason.c_str());
  SHARED_RETURN(shared_logml_wishart(samples, prior));
}

SEXP _scattershape_shared_logml_gamma(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                      SEXP prior_sexp) {
  SHARED_BEGIN
  GAMMA_SAMPLES
  const GammaSharedPrior prior = gamma_prior(prior_sexp);
  const SampleFault fault = find_sample_fault_gamma(samples);
  if (fault.sample != 0) Rcpp::stop("sample %d: %s", fault.sample, fault.reason.c_str());
  SHARED_RETURN(shared_logml_gamma(samples, prior));
}

SEXP _scattershape_compare_samples_wishart(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                           SEXP prior_sexp) {
  SHARED_BEGIN
  WISHART_SAMPLES
  const WishartSharedPrior prior = wishart_prior(prior_sexp, xbar.n_rows());
  SHARED_RETURN(compare_samples_wishart(samples, prior));
}

SEXP _scattershape_compare_samples_gamma(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                         SEXP prior_sexp) {
  SHARED_BEGIN
  GAMMA_SAMPLES
  const GammaSharedPrior prior = gamma_prior(prior_sexp);
  SHARED_RETURN(compare_samples_gamma(samples, prior));
}

SEXP _scattershape_shared_alpha_posterior_wishart(SEXP n_sexp, SEXP xbar_sexp,
                                                  SEXP ldetxbarg_sexp, SEXP prior_sexp,
                                                  SEXP alpha_sexp) {
  SHARED_BEGIN
  WISHART_SAMPLES
  const WishartSharedPrior prior = wishart_prior(prior_sexp, xbar.n_rows());
  const Rcpp::NumericVector alpha = as_vector_arg(require_numbers(alpha_sexp, "alpha"), "alpha");
  SHARED_RETURN(shared_alpha_posterior_wishart(samples, prior, alpha));
}

SEXP _scattershape_shared_alpha_posterior_gamma(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                                SEXP prior_sexp, SEXP alpha_sexp) {
  SHARED_BEGIN
  GAMMA_SAMPLES
  const GammaSharedPrior prior = gamma_prior(prior_sexp);
  const Rcpp::NumericVector alpha = as_vector_arg(require_numbers(alpha_sexp, "alpha"), "alpha");
  SHARED_RETURN(shared_alpha_posterior_gamma(samples, prior, alpha));
}
