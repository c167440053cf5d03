// The wrappers of the Wishart model's routines.
#include <RcppArmadillo.h>

#include "interface/wrappers.h"

#include "interface/routine_checks.h"
#include "interface/routine_macros.h"
#include "wishart/batch.h"
#include "wishart/density.h"
#include "wishart/driver.h"
#include "wishart/log_posterior.h"
#include "wishart/marginal.h"
#include "wishart/mode_em.h"
#include "wishart/prior_learning.h"
#include "foundations/settings.h"
#include "wishart/rwishart.h"
#include "wishart/sampler.h"

SEXP _scattershape_lfafun_improper(SEXP alpha_sexp, SEXP n_sexp, SEXP p_sexp, SEXP xbar_sexp,
                                   SEXP ldetxbarg_sexp) {
  ROUTINE_BEGIN
  DOUBLE(alpha);
  // The conversions run in the order written, which decides the argument that is reported when
  // several are bad.
  INT(n);
  INT(p);
  MATRIX(xbar);
  DOUBLE(ldetxbarg);
  // p arrives separately from xbar, so the p x p shape has to be confirmed before WishartStats
  // pairs the two.
  check_statistics_arguments(n, p, xbar, ldetxbarg);
  // WishartStats is filled by position with n before p. Both are ints, so the compiler would
  // accept them in the wrong order.
  ROUTINE_RETURN(lfafun_improper(alpha, WishartStats{n, p, xbar, ldetxbarg}));
}

SEXP _scattershape_lfafun_proper(SEXP alpha_sexp, SEXP n_sexp, SEXP p_sexp, SEXP ldet_muhat_sexp,
                                 SEXP ldetxbarg_sexp, SEXP ldet_mu0_sexp, SEXP beta_sexp,
                                 SEXP eta_sexp, SEXP kappa_sexp) {
  ROUTINE_BEGIN
  DOUBLE(alpha);
  INT(n);
  INT(p);
  DOUBLE(ldet_muhat);
  DOUBLE(ldetxbarg);
  DOUBLE(ldet_mu0);
  DOUBLE(beta);
  DOUBLE(eta);
  DOUBLE(kappa);
  // The fields are filled by position, and the six doubles from ldet_muhat to kappa would compile
  // in any order. The last field starts as 0.0 and the struct then passes through with_rate.
  const WishartLogPosterior log_f =
      with_rate({false, n, p, ldet_muhat, ldetxbarg, ldet_mu0, beta, eta, kappa, 0.0});
  // The check receives the same struct that lfafun_proper evaluates, so what is tested is exactly
  // what is used. alpha is not part of it.
  check_lfafun_proper_arguments(log_f);
  ROUTINE_RETURN(lfafun_proper(alpha, log_f));
}

SEXP _scattershape_mode_alphaEM(SEXP n_sexp, SEXP p_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                SEXP mu0_sexp, SEXP beta_sexp, SEXP eta_sexp, SEXP kappa_sexp,
                                SEXP tol_sexp, SEXP verbose_sexp, SEXP max_em_iter_sexp,
                                SEXP max_nr_iter_sexp) {
  ROUTINE_BEGIN
  INT(n);
  INT(p);
  MATRIX(xbar);
  DOUBLE(ldetxbarg);
  OPTIONAL_MATRIX(mu0);
  DOUBLE(beta);
  DOUBLE(eta);
  DOUBLE(kappa);
  DOUBLE(tol);
  BOOL(verbose);
  INT(max_em_iter);
  INT(max_nr_iter);
  // Only the statistics are tested here. The prior and the iteration limits travel on in their
  // structs as converted.
  check_statistics_arguments(n, p, xbar, ldetxbarg);
  // This routine takes neither a number of draws nor a proposal from R, so nsamp is set to 0 and
  // the proposal field gets a fixed value.
  ROUTINE_RETURN(mode_alphaEM(WishartStats{n, p, xbar, ldetxbarg}, PriorSettings{mu0, beta, eta, kappa},
                              FitSettings{0, tol, max_em_iter, max_nr_iter, verbose,
                                          Proposal::inversion}));
}

SEXP _scattershape_rwishart(SEXP n_sexp, SEXP p_sexp, SEXP nu_sexp, SEXP Sigma_sexp) {
  ROUTINE_BEGIN
  INT(n);
  INT(p);
  DOUBLE(nu);
  MATRIX(Sigma);
  // Sigma has to match p and be positive definite before any draw is made, and nu must be finite.
  // A failure here ends the call with an error that names the argument.
  check_rwishart_arguments(n, p, nu, Sigma);
  ROUTINE_RETURN(rwishart(n, p, nu, Sigma));
}

namespace {

// The routines offered with both proposal generators of the Wishart sampler
// share one body each; the registered names fix the generator.

SEXP rejection_sampler_routine(SEXP ahat_sexp, SEXP mxlfa_sexp, SEXP lambda_sexp,
                               SEXP nu_star_sexp, SEXP p_sexp, SEXP n_sexp, SEXP xbar_sexp,
                               SEXP ldetxbarg_sexp, SEXP mu0_sexp, SEXP beta_sexp,
                               SEXP eta_sexp, SEXP kappa_sexp, SEXP nsamp_sexp,
                               Proposal proposal) {
  // proposal is the one parameter that does not come from R: the registered wrappers below supply
  // it as a C++ value, so it needs no conversion.
  ROUTINE_BEGIN
  DOUBLE(ahat);
  DOUBLE(mxlfa);
  DOUBLE(lambda);
  DOUBLE(nu_star);
  INT(p);
  INT(n);
  MATRIX(xbar);
  DOUBLE(ldetxbarg);
  OPTIONAL_MATRIX(mu0);
  DOUBLE(beta);
  DOUBLE(eta);
  DOUBLE(kappa);
  INT(nsamp);
  // n comes before p here, although the R call lists p first. The names keep the two ints apart,
  // not their types.
  check_statistics_arguments(n, p, xbar, ldetxbarg);
  // Cover takes four doubles by position: ahat, mxlfa, lambda, nu_star. A changed order would
  // compile and give the sampler a different cover.
  ROUTINE_RETURN(rejection_sampler(WishartStats{n, p, xbar, ldetxbarg},
                                   PriorSettings{mu0, beta, eta, kappa},
                                   Cover{ahat, mxlfa, lambda, nu_star}, nsamp, proposal));
}

SEXP scatter_shape_routine(SEXP X_sexp, SEXP mu0_sexp, SEXP beta_sexp, SEXP eta_sexp,
                           SEXP kappa_sexp, SEXP nsamp_sexp, SEXP tol_sexp, SEXP verbose_sexp,
                           SEXP max_em_iter_sexp, SEXP max_nr_iter_sexp, Proposal proposal) {
  ROUTINE_BEGIN
  CUBE(X);
  OPTIONAL_MATRIX(mu0);
  DOUBLE(beta);
  DOUBLE(eta);
  DOUBLE(kappa);
  INT(nsamp);
  DOUBLE(tol);
  BOOL(verbose);
  INT(max_em_iter);
  INT(max_nr_iter);
  // The cube goes to scatter_shape without a check of its slices at this level. The settings are
  // packed by position, with the EM limit ahead of the Newton limit, both of them ints.
  ROUTINE_RETURN(scatter_shape(X, PriorSettings{mu0, beta, eta, kappa},
                               FitSettings{nsamp, tol, max_em_iter, max_nr_iter, verbose, proposal}));
}

SEXP scatter_shape_stats_routine(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                 SEXP mu0_sexp, SEXP beta_sexp, SEXP eta_sexp, SEXP kappa_sexp,
                                 SEXP nsamp_sexp, SEXP tol_sexp, SEXP verbose_sexp,
                                 SEXP max_em_iter_sexp, SEXP max_nr_iter_sexp,
                                 Proposal proposal) {
  ROUTINE_BEGIN
  NAMED_INT(n);
  // xbar is converted before mu0 because its row count sets the size asked of mu0. Size 0 here
  // means that no size is asked of xbar itself.
  NAMED_MATRIX(xbar, 0);
  NAMED_DOUBLE(ldetxbarg);
  // With a 3 x 3 xbar, a matrix given as mu0 is tested against size 3.
  NAMED_OPTIONAL_MATRIX(mu0, xbar.n_rows());
  NAMED_DOUBLE(beta);
  NAMED_DOUBLE(eta);
  NAMED_DOUBLE(kappa);
  NAMED_INT(nsamp);
  NAMED_DOUBLE(tol);
  NAMED_BOOL(verbose);
  NAMED_INT(max_em_iter);
  NAMED_INT(max_nr_iter);
  // No p is passed from R in this call. It is read from the rows of xbar, so the two cannot
  // disagree.
  ROUTINE_RETURN(scatter_shape_stats(WishartStats{n, xbar.n_rows(), xbar, ldetxbarg},
                                     PriorSettings{mu0, beta, eta, kappa},
                                     FitSettings{nsamp, tol, max_em_iter, max_nr_iter, verbose,
                                                 proposal}));
}

}  // namespace

// Only forwards: the shared body holds the try block and the random-number scope, so neither is
// opened here. The parameters lack the _sexp suffix because no conversion macro is applied to
// them.
SEXP _scattershape_rejection_sampler(SEXP ahat, SEXP mxlfa, SEXP lambda, SEXP nu_star, SEXP p,
                                     SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP mu0, SEXP beta,
                                     SEXP eta, SEXP kappa, SEXP nsamp) {
  return rejection_sampler_routine(ahat, mxlfa, lambda, nu_star, p, n, xbar, ldetxbarg, mu0, beta,
                                   eta, kappa, nsamp, Proposal::inversion);
}

// Takes the same arguments in the same order as the inversion version, so R code can switch
// generators by changing the name it calls.
SEXP _scattershape_rejection_sampler_direct(SEXP ahat, SEXP mxlfa, SEXP lambda, SEXP nu_star,
                                            SEXP p, SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP mu0,
                                            SEXP beta, SEXP eta, SEXP kappa, SEXP nsamp) {
  return rejection_sampler_routine(ahat, mxlfa, lambda, nu_star, p, n, xbar, ldetxbarg, mu0, beta,
                                   eta, kappa, nsamp, Proposal::direct);
}

SEXP _scattershape_scatter_shape(SEXP X, SEXP mu0, SEXP beta, SEXP eta, SEXP kappa, SEXP nsamp,
                                 SEXP tol, SEXP verbose, SEXP max_em_iter, SEXP max_nr_iter) {
  return scatter_shape_routine(X, mu0, beta, eta, kappa, nsamp, tol, verbose, max_em_iter,
                               max_nr_iter, Proposal::inversion);
}

// Differs from _scattershape_scatter_shape in the proposal alone; conversions and settings come
// from the one shared body.
SEXP _scattershape_scatter_shape_direct(SEXP X, SEXP mu0, SEXP beta, SEXP eta, SEXP kappa,
                                        SEXP nsamp, SEXP tol, SEXP verbose, SEXP max_em_iter,
                                        SEXP max_nr_iter) {
  return scatter_shape_routine(X, mu0, beta, eta, kappa, nsamp, tol, verbose, max_em_iter,
                               max_nr_iter, Proposal::direct);
}

SEXP _scattershape_scatter_shape_stats(SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP mu0, SEXP beta,
                                       SEXP eta, SEXP kappa, SEXP nsamp, SEXP tol, SEXP verbose,
                                       SEXP max_em_iter, SEXP max_nr_iter) {
  return scatter_shape_stats_routine(n, xbar, ldetxbarg, mu0, beta, eta, kappa, nsamp, tol,
                                     verbose, max_em_iter, max_nr_iter, Proposal::inversion);
}

// The direct counterpart of the wrapper above. A change to the argument list has to be made in
// both and in the shared body.
SEXP _scattershape_scatter_shape_stats_direct(SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP mu0,
                                              SEXP beta, SEXP eta, SEXP kappa, SEXP nsamp,
                                              SEXP tol, SEXP verbose, SEXP max_em_iter,
                                              SEXP max_nr_iter) {
  return scatter_shape_stats_routine(n, xbar, ldetxbarg, mu0, beta, eta, kappa, nsamp, tol,
                                     verbose, max_em_iter, max_nr_iter, Proposal::direct);
}

SEXP _scattershape_dwishart_log(SEXP X_sexp, SEXP nu_sexp, SEXP Sigma_sexp) {
  ROUTINE_BEGIN
  NAMED_CUBE(X, 0);
  NAMED_VECTOR(nu);
  // Sigma must match the slices of X, so X is converted first: slices of 4 x 4 ask for a 4 x 4
  // Sigma.
  NAMED_MATRIX(Sigma, X.n_rows());
  ROUTINE_RETURN(dwishart_log(X, nu, Sigma));
}

SEXP _scattershape_log_lik_wishart(SEXP alpha_sexp, SEXP mu_sexp, SEXP X_sexp) {
  ROUTINE_BEGIN
  NAMED_VECTOR(alpha);
  NAMED_CUBE(mu, 0);
  // The slices of X are held to the size of those in mu, which makes mu the reference when the two
  // differ.
  NAMED_CUBE(X, mu.n_rows());
  ROUTINE_RETURN(log_lik_wishart(alpha, mu, X));
}

SEXP _scattershape_predictive_wishart(SEXP alpha_sexp, SEXP mu_sexp, SEXP n_sexp) {
  ROUTINE_BEGIN
  NAMED_VECTOR(alpha);
  NAMED_CUBE(mu, 0);
  NAMED_INT(n);
  ROUTINE_RETURN(predictive_wishart(alpha, mu, n));
}

SEXP _scattershape_logml_wishart(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp, SEXP mu0_sexp,
                                 SEXP beta_sexp, SEXP eta_sexp, SEXP kappa_sexp) {
  ROUTINE_BEGIN
  NAMED_INT(n);
  NAMED_MATRIX(xbar, 0);
  NAMED_DOUBLE(ldetxbarg);
  // The size asked of mu0 follows xbar, which therefore has to be converted before it.
  NAMED_OPTIONAL_MATRIX(mu0, xbar.n_rows());
  NAMED_DOUBLE(beta);
  NAMED_DOUBLE(eta);
  NAMED_DOUBLE(kappa);
  ROUTINE_RETURN(logml_wishart(WishartStats{n, xbar.n_rows(), xbar, ldetxbarg},
                               PriorSettings{mu0, beta, eta, kappa}));
}

SEXP _scattershape_fit_wishart_chunk(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                     SEXP seeds_sexp, SEXP mu0_sexp, SEXP beta_sexp,
                                     SEXP eta_sexp, SEXP kappa_sexp, SEXP nsamp_sexp,
                                     SEXP tol_sexp, SEXP max_em_iter_sexp,
                                     SEXP max_nr_iter_sexp, SEXP direct_sexp, SEXP keep_sexp) {
  // One call fits a whole table of groups. The statistics hold an entry per group, while the prior
  // and the settings are single values shared by all of them.
  ROUTINE_BEGIN
  INTEGER_VECTOR(n);
  NAMED_CUBE(xbar, 0);
  NAMED_VECTOR(ldetxbarg);
  INTEGER_MATRIX(seeds);
  // A single mu0 serves the whole chunk, so it is tested against the common size of the slices of
  // xbar.
  NAMED_OPTIONAL_MATRIX(mu0, xbar.n_rows());
  NAMED_DOUBLE(beta);
  NAMED_DOUBLE(eta);
  NAMED_DOUBLE(kappa);
  NAMED_INT(nsamp);
  NAMED_DOUBLE(tol);
  NAMED_INT(max_em_iter);
  NAMED_INT(max_nr_iter);
  NAMED_BOOL(direct);
  NAMED_BOOL(keep);
  // R chooses the generator by a flag here, not by the registered name: TRUE gives direct and
  // FALSE gives inversion.
  const Proposal proposal = direct ? Proposal::direct : Proposal::inversion;
  // verbose is fixed at false, since this call has no argument for it.
  ROUTINE_RETURN(fit_wishart_chunk(WishartTable{n, xbar, ldetxbarg}, seeds,
                                   PriorSettings{mu0, beta, eta, kappa},
                                   FitSettings{nsamp, tol, max_em_iter, max_nr_iter, false, proposal},
                                   keep));
}

SEXP _scattershape_prior_start_wishart(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp) {
  ROUTINE_BEGIN
  VECTOR(n);
  CUBE(xbar);
  VECTOR(ldetxbarg);
  // No theta is passed, so the pointer keeps its null default and only the shape of xbar and the
  // three lengths are tested.
  check_group_table(n, xbar, ldetxbarg);
  ROUTINE_RETURN(prior_start_wishart(n, xbar, ldetxbarg));
}

SEXP _scattershape_prior_objective_wishart(SEXP theta_sexp, SEXP n_sexp, SEXP xbar_sexp,
                                           SEXP ldetxbarg_sexp, SEXP gradient_sexp) {
  ROUTINE_BEGIN
  VECTOR(theta);
  VECTOR(n);
  CUBE(xbar);
  VECTOR(ldetxbarg);
  BOOL(gradient);
  // Passing the address of theta switches on the test of its length. For 2 x 2 means it must hold
  // 2 * 3 / 2 + 3 = 6 numbers.
  check_group_table(n, xbar, ldetxbarg, &theta);
  ROUTINE_RETURN(prior_objective_wishart(theta, n, xbar, ldetxbarg, gradient));
}

SEXP _scattershape_prior_curvature_wishart(SEXP theta_sexp, SEXP n_sexp, SEXP xbar_sexp,
                                           SEXP ldetxbarg_sexp) {
  ROUTINE_BEGIN
  VECTOR(theta);
  VECTOR(n);
  CUBE(xbar);
  VECTOR(ldetxbarg);
  // The table is tested after all conversions and before the curvature is computed, with the same
  // demand on theta as for the objective.
  check_group_table(n, xbar, ldetxbarg, &theta);
  ROUTINE_RETURN(prior_curvature_wishart(theta, n, xbar, ldetxbarg));
}
