// The wrappers of the shared-shape routines. Samples come as (n, xbar,
// ldetxbarg), the prior as list(mu0, beta, eta, kappa) and the settings as
// list(nsamp, tol, max_iter); each element is converted in that order.
#include <RcppArmadillo.h>

#include "interface/shared_routines.h"

#include "foundations/checks.h"
#include "gamma/shared_shape.h"
#include "interface/routine_macros.h"
#include "wishart/prior.h"
#include "wishart/shared_shape.h"

namespace {

// Looks for the name first so that the error can say which element is absent. Only the name is
// tested here: an element that is present but NULL is returned, and the caller's own test of its
// kind decides about it.
SEXP element(SEXP list, const char* name) {
  const Rcpp::List l(list);
  if (!l.containsElementNamed(name)) Rcpp::stop("the prior or settings list lacks `%s`", name);
  return l[name];
}

// The test of the kind runs before the conversion, and both receive the element's name, so a
// message can point at `beta` rather than at the whole list.
double number_element(SEXP list, const char* name) {
  return as_double_arg(require_number(element(list, name), name), name);
}

// Needs p from the caller, which takes it from the rows of xbar, so the samples have to be
// converted before the prior.
WishartPrior wishart_prior_list(SEXP prior, int p) {
  const Rcpp::Nullable<Rcpp::NumericMatrix> mu0 =
      as_nullable_matrix_arg(require_optional_matrix(element(prior, "mu0"), "mu0", p), "mu0");
  const double beta = number_element(prior, "beta");
  const double eta = number_element(prior, "eta");
  const double kappa = number_element(prior, "kappa");
  // The braces fill fields by position. beta, eta and kappa are all doubles, so two of them
  // swapped would still compile.
  return wishart_prior({mu0, beta, eta, kappa}, p);
}

// Here mu0 is a required number, read like the other three, whereas the Wishart prior reads it as
// an optional matrix.
GammaPrior gamma_prior_list(SEXP prior) {
  const double mu0 = number_element(prior, "mu0");
  const double beta = number_element(prior, "beta");
  const double eta = number_element(prior, "eta");
  const double kappa = number_element(prior, "kappa");
  return gamma_prior({mu0, beta, eta, kappa});
}

// The Newton search of the shared mode takes max_iter steps at most.
FitSettings shared_settings(SEXP settings) {
  // All three elements are converted before any range is tested, so a max_iter of the wrong kind
  // is reported ahead of an nsamp that is out of range.
  const int nsamp =
      as_int_arg(require_whole_number(element(settings, "nsamp"), "nsamp"), "nsamp");
  const double tol = number_element(settings, "tol");
  const int max_iter =
      as_int_arg(require_whole_number(element(settings, "max_iter"), "max_iter"), "max_iter");
  check_nsamp(nsamp);
  check_tol(tol);
  if (max_iter < 1) Rcpp::stop("max_iter must be >= 1 (got %d)", max_iter);
  // Filled by position: the third field is the limit on EM steps, set to 0 here, and max_iter goes
  // into the Newton limit after it. The false turns verbose off, as the settings list has no entry
  // for it.
  return {nsamp, tol, 0, max_iter, false, Proposal::direct};
}

}  // namespace

// Expects n_sexp, xbar_sexp and ldetxbarg_sexp in the enclosing function and declares n, xbar,
// ldetxbarg and samples there. Size 0 asks for no particular p, and the routines then read p back
// with xbar.n_rows().
#define WISHART_SAMPLES                                 \
  INTEGER_VECTOR(n);                                    \
  NAMED_CUBE(xbar, 0);                                  \
  NAMED_VECTOR(ldetxbarg);                              \
  const WishartTable samples{n, xbar, ldetxbarg};

// The same names are declared as in the Wishart macro, but xbar is a vector with one number per
// sample, so no p is passed on to the prior.
#define GAMMA_SAMPLES                                   \
  INTEGER_VECTOR(n);                                    \
  NAMED_VECTOR(xbar);                                   \
  NAMED_VECTOR(ldetxbarg);                              \
  const GammaTable samples{n, xbar, ldetxbarg};

SEXP _scattershape_shared_shape_wishart(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                        SEXP prior_sexp, SEXP settings_sexp) {
  // This macro opens a try block that only ROUTINE_RETURN closes, so the two must be used as a
  // pair in one function.
  ROUTINE_BEGIN
  WISHART_SAMPLES
  const WishartPrior prior = wishart_prior_list(prior_sexp, xbar.n_rows());
  // Settings are converted after the prior, so a fault in the prior list is the one reported when
  // both lists are wrong.
  const FitSettings settings = shared_settings(settings_sexp);
  ROUTINE_RETURN(shared_shape_wishart(samples, prior, settings));
}

SEXP _scattershape_shared_shape_gamma(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                      SEXP prior_sexp, SEXP settings_sexp) {
  ROUTINE_BEGIN
  GAMMA_SAMPLES
  const GammaPrior prior = gamma_prior_list(prior_sexp);
  const FitSettings settings = shared_settings(settings_sexp);
  ROUTINE_RETURN(shared_shape_gamma(samples, prior, settings));
}

SEXP _scattershape_shared_logml_wishart(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                        SEXP prior_sexp) {
  ROUTINE_BEGIN
  WISHART_SAMPLES
  const WishartPrior prior = wishart_prior_list(prior_sexp, xbar.n_rows());
  // The search runs before the marginal likelihood is computed. A sample number of 0 means that no
  // fault was found, and any other value is put in the error with its reason.
  const SampleFault fault = find_sample_fault_wishart(samples);
  if (fault.sample != 0) Rcpp::stop("sample %d: %s", fault.sample, fault.reason.c_str());
  ROUTINE_RETURN(shared_logml_wishart(samples, prior));
}

SEXP _scattershape_shared_logml_gamma(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                      SEXP prior_sexp) {
  ROUTINE_BEGIN
  GAMMA_SAMPLES
  const GammaPrior prior = gamma_prior_list(prior_sexp);
  // As in the Wishart wrapper, a fault ends the call with the sample's number and the reason,
  // before shared_logml_gamma runs.
  const SampleFault fault = find_sample_fault_gamma(samples);
  if (fault.sample != 0) Rcpp::stop("sample %d: %s", fault.sample, fault.reason.c_str());
  ROUTINE_RETURN(shared_logml_gamma(samples, prior));
}

SEXP _scattershape_compare_samples_wishart(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                           SEXP prior_sexp) {
  ROUTINE_BEGIN
  WISHART_SAMPLES
  const WishartPrior prior = wishart_prior_list(prior_sexp, xbar.n_rows());
  // The samples are passed on as converted, with no search for faults at this level.
  ROUTINE_RETURN(compare_samples_wishart(samples, prior));
}

SEXP _scattershape_compare_samples_gamma(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                         SEXP prior_sexp) {
  ROUTINE_BEGIN
  GAMMA_SAMPLES
  const GammaPrior prior = gamma_prior_list(prior_sexp);
  ROUTINE_RETURN(compare_samples_gamma(samples, prior));
}

SEXP _scattershape_shared_alpha_posterior_wishart(SEXP n_sexp, SEXP xbar_sexp,
                                                  SEXP ldetxbarg_sexp, SEXP prior_sexp,
                                                  SEXP alpha_sexp) {
  ROUTINE_BEGIN
  WISHART_SAMPLES
  const WishartPrior prior = wishart_prior_list(prior_sexp, xbar.n_rows());
  // alpha is converted last, so errors in the samples or the prior are raised before it is looked
  // at.
  NAMED_VECTOR(alpha);
  ROUTINE_RETURN(shared_alpha_posterior_wishart(samples, prior, alpha));
}

SEXP _scattershape_shared_alpha_posterior_gamma(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                                SEXP prior_sexp, SEXP alpha_sexp) {
  ROUTINE_BEGIN
  GAMMA_SAMPLES
  const GammaPrior prior = gamma_prior_list(prior_sexp);
  NAMED_VECTOR(alpha);
  ROUTINE_RETURN(shared_alpha_posterior_gamma(samples, prior, alpha));
}
