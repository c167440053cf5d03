// The wrappers of the gamma model's routines.
#include <RcppArmadillo.h>

#include "interface/wrappers.h"

#include "foundations/cover.h"
#include "foundations/settings.h"
#include "gamma/batch.h"
#include "gamma/driver.h"
#include "gamma/log_posterior.h"
#include "gamma/marginal.h"
#include "gamma/mode_em.h"
#include "gamma/prior_learning.h"
#include "gamma/sampler.h"
#include "interface/routine_checks.h"
#include "interface/routine_macros.h"

// R passes mu0 last, but GammaPriorSettings takes it first. The braces fill the fields by position
// and all four are doubles, so a swapped pair would compile without complaint.
SEXP _scattershape_lfafun_gamma(SEXP alpha_sexp, SEXP n_sexp, SEXP xbar_sexp,
                                SEXP ldetxbarg_sexp, SEXP beta_sexp, SEXP eta_sexp,
                                SEXP kappa_sexp, SEXP mu0_sexp) {
  ROUTINE_BEGIN
  DOUBLE(alpha);
  INT(n);
  DOUBLE(xbar);
  DOUBLE(ldetxbarg);
  DOUBLE(beta);
  DOUBLE(eta);
  DOUBLE(kappa);
  DOUBLE(mu0);
  // Compares the two means before anything is evaluated from them.
  check_gamma_jensen(xbar, ldetxbarg);
  ROUTINE_RETURN(lfafun_gamma(alpha, GammaStats{n, xbar, ldetxbarg},
                              GammaPriorSettings{mu0, beta, eta, kappa}));
}

// Finds the mode from the statistics alone. The arguments arrive in R's order and are regrouped
// into statistics, prior and settings.
SEXP _scattershape_mode_alphaEM_gamma(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                      SEXP beta_sexp, SEXP eta_sexp, SEXP kappa_sexp,
                                      SEXP mu0_sexp, SEXP tol_sexp, SEXP verbose_sexp,
                                      SEXP max_em_iter_sexp) {
  ROUTINE_BEGIN
  INT(n);
  DOUBLE(xbar);
  DOUBLE(ldetxbarg);
  DOUBLE(beta);
  DOUBLE(eta);
  DOUBLE(kappa);
  DOUBLE(mu0);
  DOUBLE(tol);
  BOOL(verbose);
  INT(max_em_iter);
  check_gamma_jensen(xbar, ldetxbarg);
  // The leading 0 stands where the fitting routines pass nsamp, since a mode search draws nothing.
  ROUTINE_RETURN(mode_alphaEM_gamma(GammaStats{n, xbar, ldetxbarg},
                                    GammaPriorSettings{mu0, beta, eta, kappa},
                                    FitSettings{0, tol, max_em_iter, 0, verbose,
                                                Proposal::inversion}));
}

// The mode is supplied by the caller and not searched for here. ahat and mxlfa must belong to the
// same statistics and prior as the other arguments, because the acceptance ratio is measured from
// them.
SEXP _scattershape_rejection_sampler_gamma(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                           SEXP ahat_sexp, SEXP mxlfa_sexp, SEXP beta_sexp,
                                           SEXP eta_sexp, SEXP kappa_sexp, SEXP mu0_sexp,
                                           SEXP nsamp_sexp) {
  ROUTINE_BEGIN
  INT(n);
  DOUBLE(xbar);
  DOUBLE(ldetxbarg);
  DOUBLE(ahat);
  DOUBLE(mxlfa);
  DOUBLE(beta);
  DOUBLE(eta);
  DOUBLE(kappa);
  DOUBLE(mu0);
  INT(nsamp);
  // Runs ahead of the sampler's own checks, so statistics that break the bound are reported before
  // a bad nsamp or mode.
  check_gamma_jensen(xbar, ldetxbarg);
  ROUTINE_RETURN(rejection_sampler_gamma(GammaStats{n, xbar, ldetxbarg},
                                         GammaPriorSettings{mu0, beta, eta, kappa},
                                         Mode{ahat, mxlfa}, nsamp));
}

// Starts from the observations themselves, so there is no pair of means to compare here, unlike in
// the routines that are handed statistics. mu0 comes first among the prior arguments, in the order
// of GammaPriorSettings.
SEXP _scattershape_gamma_inference(SEXP x_sexp, SEXP mu0_sexp, SEXP beta_sexp, SEXP eta_sexp,
                                   SEXP kappa_sexp, SEXP nsamp_sexp, SEXP tol_sexp,
                                   SEXP verbose_sexp, SEXP max_em_iter_sexp) {
  ROUTINE_BEGIN
  VECTOR(x);
  DOUBLE(mu0);
  DOUBLE(beta);
  DOUBLE(eta);
  DOUBLE(kappa);
  INT(nsamp);
  DOUBLE(tol);
  BOOL(verbose);
  INT(max_em_iter);
  ROUTINE_RETURN(gamma_inference(x, GammaPriorSettings{mu0, beta, eta, kappa},
                                 FitSettings{nsamp, tol, max_em_iter, 0, verbose,
                                             Proposal::inversion}));
}

// The same fit for a caller who holds only n, xbar and ldetxbarg. The settings are filled exactly
// as in the routine for raw data, so the two must be changed together.
SEXP _scattershape_gamma_inference_stats(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                         SEXP mu0_sexp, SEXP beta_sexp, SEXP eta_sexp,
                                         SEXP kappa_sexp, SEXP nsamp_sexp, SEXP tol_sexp,
                                         SEXP verbose_sexp, SEXP max_em_iter_sexp) {
  ROUTINE_BEGIN
  NAMED_INT(n);
  NAMED_DOUBLE(xbar);
  NAMED_DOUBLE(ldetxbarg);
  NAMED_DOUBLE(mu0);
  NAMED_DOUBLE(beta);
  NAMED_DOUBLE(eta);
  NAMED_DOUBLE(kappa);
  NAMED_INT(nsamp);
  NAMED_DOUBLE(tol);
  NAMED_BOOL(verbose);
  NAMED_INT(max_em_iter);
  ROUTINE_RETURN(gamma_inference_stats(GammaStats{n, xbar, ldetxbarg},
                                       GammaPriorSettings{mu0, beta, eta, kappa},
                                       FitSettings{nsamp, tol, max_em_iter, 0, verbose,
                                                   Proposal::inversion}));
}

// All three arguments are vectors, so alpha and mu can carry many values, such as the draws of a
// fit.
SEXP _scattershape_log_lik_gamma(SEXP alpha_sexp, SEXP mu_sexp, SEXP x_sexp) {
  ROUTINE_BEGIN
  NAMED_VECTOR(alpha);
  NAMED_VECTOR(mu);
  NAMED_VECTOR(x);
  ROUTINE_RETURN(log_lik_gamma(alpha, mu, x));
}

// Takes the statistics and the prior but no fit settings, as a marginal likelihood needs neither a
// number of draws nor a tolerance from the caller.
SEXP _scattershape_logml_gamma(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp, SEXP mu0_sexp,
                               SEXP beta_sexp, SEXP eta_sexp, SEXP kappa_sexp) {
  ROUTINE_BEGIN
  NAMED_INT(n);
  NAMED_DOUBLE(xbar);
  NAMED_DOUBLE(ldetxbarg);
  NAMED_DOUBLE(mu0);
  NAMED_DOUBLE(beta);
  NAMED_DOUBLE(eta);
  NAMED_DOUBLE(kappa);
  ROUTINE_RETURN(logml_gamma(GammaStats{n, xbar, ldetxbarg},
                             GammaPriorSettings{mu0, beta, eta, kappa}));
}

// Fits a chunk of groups in one call, with one prior and one set of settings shared by them all.
SEXP _scattershape_fit_gamma_chunk(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                   SEXP seeds_sexp, SEXP mu0_sexp, SEXP beta_sexp, SEXP eta_sexp,
                                   SEXP kappa_sexp, SEXP nsamp_sexp, SEXP tol_sexp,
                                   SEXP max_em_iter_sexp, SEXP keep_sexp) {
  // n must be an integer vector because GammaTable refers to one; the prior-learning routines
  // below read their counts as doubles instead.
  ROUTINE_BEGIN
  INTEGER_VECTOR(n);
  NAMED_VECTOR(xbar);
  NAMED_VECTOR(ldetxbarg);
  INTEGER_MATRIX(seeds);
  NAMED_DOUBLE(mu0);
  NAMED_DOUBLE(beta);
  NAMED_DOUBLE(eta);
  NAMED_DOUBLE(kappa);
  NAMED_INT(nsamp);
  NAMED_DOUBLE(tol);
  NAMED_INT(max_em_iter);
  NAMED_BOOL(keep);
  // GammaTable only refers to n, xbar and ldetxbarg, so these locals have to stay alive until the
  // fit returns. Verbose is fixed at false, since this routine has no such argument.
  ROUTINE_RETURN(fit_gamma_chunk(GammaTable{n, xbar, ldetxbarg}, seeds,
                                 GammaPriorSettings{mu0, beta, eta, kappa},
                                 FitSettings{nsamp, tol, max_em_iter, 0, false,
                                             Proposal::inversion},
                                 keep));
}

// The table is checked without a theta, because this routine is the one that produces the first
// theta.
SEXP _scattershape_prior_start_gamma(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp) {
  ROUTINE_BEGIN
  VECTOR(n);
  VECTOR(xbar);
  VECTOR(ldetxbarg);
  check_group_table(n, xbar, ldetxbarg);
  ROUTINE_RETURN(prior_start_gamma(n, xbar, ldetxbarg));
}

// Evaluates the objective at one theta, so an optimiser can call it repeatedly with the same
// table; the table is checked again on each call.
SEXP _scattershape_prior_objective_gamma(SEXP theta_sexp, SEXP n_sexp, SEXP xbar_sexp,
                                         SEXP ldetxbarg_sexp, SEXP gradient_sexp) {
  ROUTINE_BEGIN
  VECTOR(theta);
  VECTOR(n);
  VECTOR(xbar);
  VECTOR(ldetxbarg);
  BOOL(gradient);
  // Passing theta's address brings it into the check along with the table, before it is turned
  // into prior parameters.
  check_group_table(n, xbar, ldetxbarg, &theta);
  ROUTINE_RETURN(prior_objective_gamma(theta, n, xbar, ldetxbarg, gradient));
}

// There is no gradient flag here: the Hessian comes from differences of the gradient, which is
// therefore needed in any case.
SEXP _scattershape_prior_curvature_gamma(SEXP theta_sexp, SEXP n_sexp, SEXP xbar_sexp,
                                         SEXP ldetxbarg_sexp) {
  ROUTINE_BEGIN
  VECTOR(theta);
  VECTOR(n);
  VECTOR(xbar);
  VECTOR(ldetxbarg);
  check_group_table(n, xbar, ldetxbarg, &theta);
  ROUTINE_RETURN(prior_curvature_gamma(theta, n, xbar, ldetxbarg));
}
