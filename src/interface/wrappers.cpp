// Every wrapper follows one protocol: open R's random-number scope, convert
// each argument in order, call the routine, convert its result. The result
// is held in a protected object declared before the scope, so that it stays
// protected while the scope stores R's random-number state back on the way
// out (that store allocates, and a collection there must not free it).
// BEGIN_RCPP / END_RCPP turn any exception into an R error condition after
// every C++ object, the scope included, has been destroyed.
#include <RcppArmadillo.h>

#include "interface/wrappers.h"

#include "foundations/group_pass.h"
#include "foundations/hello.h"
#include "foundations/ldet.h"
#include "foundations/multigamma.h"
#include "foundations/mu_summary.h"
#include "foundations/random_streams.h"
#include "foundations/sample_stats.h"
#include "gamma/batch.h"
#include "gamma/driver.h"
#include "gamma/log_posterior.h"
#include "gamma/marginal.h"
#include "gamma/mode_em.h"
#include "gamma/prior_learning.h"
#include "gamma/sampler.h"
#include "interface/arguments.h"
#include "interface/routine_checks.h"
#include "wishart/batch.h"
#include "wishart/density.h"
#include "wishart/driver.h"
#include "wishart/marginal.h"
#include "wishart/log_posterior.h"
#include "wishart/mode_em.h"
#include "wishart/prior_learning.h"
#include "wishart/proposal.h"
#include "wishart/rwishart.h"
#include "wishart/sampler.h"

// Leaves a try block open for ROUTINE_RETURN to close, so a function that uses one must use the
// other. The names result and rng_scope are taken by it and cannot serve as argument names.
#define ROUTINE_BEGIN  \
  BEGIN_RCPP           \
  Rcpp::RObject result; \
  Rcpp::RNGScope rng_scope;

// The value is computed inside the try block, so an exception from the routine or from wrap is
// caught. Commas in it must sit within parentheses, as those of a call do, or the preprocessor
// splits the argument.
#define ROUTINE_RETURN(value) \
  result = Rcpp::wrap(value); \
  return result;              \
  END_RCPP

// Converts the R argument `name##_sexp` into the C++ value `name`.
#define DOUBLE(name) const double name = as_double_arg(name##_sexp, #name)
// The name serves twice, as variable and as text for messages: INT(n) becomes const int n =
// as_int_arg(n_sexp, "n"). The parameter of the wrapper must therefore be called n_sexp.
#define INT(name) const int name = as_int_arg(name##_sexp, #name)
#define BOOL(name) const bool name = as_bool_arg(name##_sexp, #name)
#define VECTOR(name) const Rcpp::NumericVector name = as_vector_arg(name##_sexp, #name)
// Declares an object built from the R value, not the result of a function call. It lives until the
// wrapper returns, so it outlasts the routine that uses it.
#define MATRIX(name) const MatrixArg name(name##_sexp, #name)
#define CUBE(name) const CubeArg name(name##_sexp, #name)
#define INTEGER_VECTOR(name) \
  const Rcpp::IntegerVector name = as_integer_vector_arg(name##_sexp, #name)
#define INTEGER_MATRIX(name) \
  const Rcpp::IntegerMatrix name = as_integer_matrix_arg(name##_sexp, #name)
// The Nullable type lets the routine tell an absent matrix from a given one.
#define OPTIONAL_MATRIX(name) \
  const Rcpp::Nullable<Rcpp::NumericMatrix> name = as_nullable_matrix_arg(name##_sexp, #name)

// The same conversions after a test of the argument's kind whose message
// names it (the routines added after the first fourteen, whose messages
// above stay Rcpp's own); p > 0 is the expected size of a matrix or slice.
#define NAMED_DOUBLE(name) const double name = as_double_arg(require_number(name##_sexp, #name), #name)
// The test returns the R object it was given to examine, and that result feeds the conversion, so
// the conversion runs only if the test did not stop.
#define NAMED_INT(name) const int name = as_int_arg(require_whole_number(name##_sexp, #name), #name)
#define NAMED_BOOL(name) const bool name = as_bool_arg(require_flag(name##_sexp, #name), #name)
#define NAMED_VECTOR(name) \
  const Rcpp::NumericVector name = as_vector_arg(require_numbers(name##_sexp, #name), #name)
// The size can be an expression such as xbar.n_rows(), which requires xbar to be declared on an
// earlier line. A size of 0 asks for none.
#define NAMED_MATRIX(name, p) const MatrixArg name(require_matrix(name##_sexp, #name, p), #name)
#define NAMED_CUBE(name, p) const CubeArg name(require_array(name##_sexp, #name, p), #name)
#define NAMED_OPTIONAL_MATRIX(name, p)                        \
  const Rcpp::Nullable<Rcpp::NumericMatrix> name =            \
      as_nullable_matrix_arg(require_optional_matrix(name##_sexp, #name, p), #name)

SEXP _scattershape_wishart_hello() {
  // Even without arguments the macros are needed: they turn a C++ exception into an R error
  // instead of letting it escape into R's C code.
  ROUTINE_BEGIN
  ROUTINE_RETURN(wishart_hello());
}

SEXP _scattershape_lgammap_export(SEXP a_sexp, SEXP p_sexp) {
  ROUTINE_BEGIN
  DOUBLE(a);
  INT(p);
  // p must be at least 1, so p = 0 stops with "(got 0)". The argument a goes on as converted.
  check_lgammap_arguments(p);
  ROUTINE_RETURN(lgammap_export(a, p));
}

SEXP _scattershape_ldet(SEXP A_sexp) {
  ROUTINE_BEGIN
  MATRIX(A);
  // Nothing beyond the conversion is tested here, so ldet receives the matrix as it came.
  ROUTINE_RETURN(ldet(A));
}

SEXP _scattershape_wishart_stats(SEXP X_sexp) {
  ROUTINE_BEGIN
  CUBE(X);
  // Stops on a slice that is not symmetric or not positive definite. It returns quietly for slices
  // that are not square, for p below 2 and at a non-finite slice, so wishart_stats still has to
  // deal with those: a cube of 2 x 3 slices gets past this line.
  check_sample_cube(X);
  ROUTINE_RETURN(wishart_stats(X));
}

SEXP _scattershape_lfafun_improper(SEXP alpha_sexp, SEXP n_sexp, SEXP p_sexp, SEXP xbar_sexp,
                                   SEXP ldetxbarg_sexp) {
  ROUTINE_BEGIN
  DOUBLE(alpha);
  INT(n);
  INT(p);
  MATRIX(xbar);
  DOUBLE(ldetxbarg);
  // Confirms that xbar is p x p and agrees with ldetxbarg before the density is evaluated, because
  // p and xbar are separate arguments that could differ.
  check_statistics_arguments(n, p, xbar, ldetxbarg);
  ROUTINE_RETURN(lfafun_improper(alpha, n, p, xbar, ldetxbarg));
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
  // alpha is left out of this check and goes to lfafun_proper as converted.
  check_lfafun_proper_arguments(n, p, ldet_muhat, ldetxbarg, ldet_mu0, beta, eta, kappa);
  ROUTINE_RETURN(
      lfafun_proper(alpha, n, p, ldet_muhat, ldetxbarg, ldet_mu0, beta, eta, kappa));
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
  // The statistics are tested once every argument has been converted, so a tol that cannot be
  // converted is reported before an xbar of the wrong shape.
  check_statistics_arguments(n, p, xbar, ldetxbarg);
  // beta, eta, kappa and tol are four doubles in a row, and the two limits are both ints. They are
  // matched by position alone, so their order must follow the declaration.
  ROUTINE_RETURN(mode_alphaEM(n, p, xbar, ldetxbarg, mu0, beta, eta, kappa, tol, verbose,
                                 max_em_iter, max_nr_iter));
}

SEXP _scattershape_rwishart(SEXP n_sexp, SEXP p_sexp, SEXP nu_sexp, SEXP Sigma_sexp) {
  ROUTINE_BEGIN
  INT(n);
  INT(p);
  DOUBLE(nu);
  MATRIX(Sigma);
  // Tests p, n, nu and then Sigma, in that order, so a Sigma of the wrong size is measured against
  // a p already accepted.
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
  // The body opens the scope and the try block for both registered versions. proposal is already a
  // C++ value and skips the conversions.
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
  // The check takes n before p while the sampler below takes p before n. Both are ints, so
  // exchanging them would compile.
  check_statistics_arguments(n, p, xbar, ldetxbarg);
  ROUTINE_RETURN(rejection_sampler(ahat, mxlfa, lambda, nu_star, p, n, xbar, ldetxbarg, mu0,
                                   beta, eta, kappa, nsamp, proposal));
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
  // The cube is handed over without check_sample_cube, unlike in the wrapper of wishart_stats.
  ROUTINE_RETURN(scatter_shape(X, mu0, beta, eta, kappa, nsamp, tol, verbose, max_em_iter,
                               max_nr_iter, proposal));
}

SEXP scatter_shape_stats_routine(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                 SEXP mu0_sexp, SEXP beta_sexp, SEXP eta_sexp, SEXP kappa_sexp,
                                 SEXP nsamp_sexp, SEXP tol_sexp, SEXP verbose_sexp,
                                 SEXP max_em_iter_sexp, SEXP max_nr_iter_sexp,
                                 Proposal proposal) {
  ROUTINE_BEGIN
  NAMED_INT(n);
  // Has to precede mu0, whose expected size is read from this matrix. No p argument exists in this
  // call.
  NAMED_MATRIX(xbar, 0);
  NAMED_DOUBLE(ldetxbarg);
  // A 2 x 2 xbar means that a matrix given for mu0 is tested against size 2.
  NAMED_OPTIONAL_MATRIX(mu0, xbar.n_rows());
  NAMED_DOUBLE(beta);
  NAMED_DOUBLE(eta);
  NAMED_DOUBLE(kappa);
  NAMED_INT(nsamp);
  NAMED_DOUBLE(tol);
  NAMED_BOOL(verbose);
  NAMED_INT(max_em_iter);
  NAMED_INT(max_nr_iter);
  ROUTINE_RETURN(scatter_shape_stats(n, xbar, ldetxbarg, mu0, beta, eta, kappa, nsamp, tol,
                                     verbose, max_em_iter, max_nr_iter, proposal));
}

}  // namespace

// Adds nothing but the choice of generator; conversion, checks and error handling happen in the
// shared body.
SEXP _scattershape_rejection_sampler(SEXP ahat, SEXP mxlfa, SEXP lambda, SEXP nu_star, SEXP p,
                                     SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP mu0, SEXP beta,
                                     SEXP eta, SEXP kappa, SEXP nsamp) {
  return rejection_sampler_routine(ahat, mxlfa, lambda, nu_star, p, n, xbar, ldetxbarg, mu0, beta,
                                   eta, kappa, nsamp, Proposal::inversion);
}

// The direct twin: its thirteen R arguments keep the order of the inversion version, and the
// shared body receives them by position.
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

// Both scatter_shape wrappers share one body, so a new argument has to be added to the body and to
// each of them.
SEXP _scattershape_scatter_shape_direct(SEXP X, SEXP mu0, SEXP beta, SEXP eta, SEXP kappa,
                                        SEXP nsamp, SEXP tol, SEXP verbose, SEXP max_em_iter,
                                        SEXP max_nr_iter) {
  return scatter_shape_routine(X, mu0, beta, eta, kappa, nsamp, tol, verbose, max_em_iter,
                               max_nr_iter, Proposal::direct);
}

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
  // Acts only when xbar is positive and both numbers are finite; other input is left to
  // lfafun_gamma. For xbar = 1 the bound is log(1) = 0, so an ldetxbarg of 0.5 lies above it.
  check_gamma_jensen(xbar, ldetxbarg);
  ROUTINE_RETURN(lfafun_gamma(alpha, n, xbar, ldetxbarg, beta, eta, kappa, mu0));
}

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
  // The mean and the mean log are tested against each other before the search starts. Unlike the
  // Wishart wrapper, this one passes no Newton limit, because its argument list has none.
  check_gamma_jensen(xbar, ldetxbarg);
  ROUTINE_RETURN(mode_alphaEM_gamma(n, xbar, ldetxbarg, beta, eta, kappa, mu0, tol, verbose,
                                       max_em_iter));
}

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
  // Only the two statistics are examined. ahat and mxlfa, which come right after them here but
  // lead the list in the Wishart sampler, go on as converted.
  check_gamma_jensen(xbar, ldetxbarg);
  // Eight doubles are passed by position around the two ints, with mu0 after kappa. The
  // gamma_inference call below puts mu0 ahead of beta instead, so argument lists cannot be copied
  // between them.
  ROUTINE_RETURN(rejection_sampler_gamma(n, xbar, ldetxbarg, ahat, mxlfa, beta, eta, kappa,
                                            mu0, nsamp));
}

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
  // Works from the raw observations in x, so there is no mean or mean log to compare at this
  // point.
  ROUTINE_RETURN(gamma_inference(x, mu0, beta, eta, kappa, nsamp, tol, verbose, max_em_iter));
}

// Forwards to the body that reads summary statistics, where p comes from xbar, with the inversion
// generator.
SEXP _scattershape_scatter_shape_stats(SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP mu0, SEXP beta,
                                       SEXP eta, SEXP kappa, SEXP nsamp, SEXP tol, SEXP verbose,
                                       SEXP max_em_iter, SEXP max_nr_iter) {
  return scatter_shape_stats_routine(n, xbar, ldetxbarg, mu0, beta, eta, kappa, nsamp, tol,
                                     verbose, max_em_iter, max_nr_iter, Proposal::inversion);
}

// The same call with the direct generator. Keeping the choice in the name means that R passes no
// flag for it.
SEXP _scattershape_scatter_shape_stats_direct(SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP mu0,
                                              SEXP beta, SEXP eta, SEXP kappa, SEXP nsamp,
                                              SEXP tol, SEXP verbose, SEXP max_em_iter,
                                              SEXP max_nr_iter) {
  return scatter_shape_stats_routine(n, xbar, ldetxbarg, mu0, beta, eta, kappa, nsamp, tol,
                                     verbose, max_em_iter, max_nr_iter, Proposal::direct);
}

SEXP _scattershape_gamma_inference_stats(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                         SEXP mu0_sexp, SEXP beta_sexp, SEXP eta_sexp,
                                         SEXP kappa_sexp, SEXP nsamp_sexp, SEXP tol_sexp,
                                         SEXP verbose_sexp, SEXP max_em_iter_sexp) {
  ROUTINE_BEGIN
  NAMED_INT(n);
  // The gamma mean is a single number, so no size links it to mu0, and the order of these
  // conversions matters only for which error comes first.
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
  ROUTINE_RETURN(gamma_inference_stats(n, xbar, ldetxbarg, mu0, beta, eta, kappa, nsamp, tol,
                                       verbose, max_em_iter));
}

SEXP _scattershape_dwishart_log(SEXP X_sexp, SEXP nu_sexp, SEXP Sigma_sexp) {
  ROUTINE_BEGIN
  NAMED_CUBE(X, 0);
  NAMED_VECTOR(nu);
  // Sigma is sized by the slices of X, so its conversion cannot move above that of X.
  NAMED_MATRIX(Sigma, X.n_rows());
  ROUTINE_RETURN(dwishart_log(X, nu, Sigma));
}

SEXP _scattershape_log_lik_wishart(SEXP alpha_sexp, SEXP mu_sexp, SEXP X_sexp) {
  ROUTINE_BEGIN
  NAMED_VECTOR(alpha);
  NAMED_CUBE(mu, 0);
  // mu sets the size and X has to follow it: 3 x 3 slices in mu ask for 3 x 3 slices in X.
  NAMED_CUBE(X, mu.n_rows());
  ROUTINE_RETURN(log_lik_wishart(alpha, mu, X));
}

SEXP _scattershape_predictive_wishart(SEXP alpha_sexp, SEXP mu_sexp, SEXP n_sexp) {
  ROUTINE_BEGIN
  NAMED_VECTOR(alpha);
  NAMED_CUBE(mu, 0);
  // n is one whole number for the entire call, while alpha is a vector and mu a cube.
  NAMED_INT(n);
  ROUTINE_RETURN(predictive_wishart(alpha, mu, n));
}

SEXP _scattershape_logml_wishart(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp, SEXP mu0_sexp,
                                 SEXP beta_sexp, SEXP eta_sexp, SEXP kappa_sexp) {
  ROUTINE_BEGIN
  NAMED_INT(n);
  NAMED_MATRIX(xbar, 0);
  NAMED_DOUBLE(ldetxbarg);
  // xbar has been converted by now, and its row count is the size asked of mu0.
  NAMED_OPTIONAL_MATRIX(mu0, xbar.n_rows());
  NAMED_DOUBLE(beta);
  NAMED_DOUBLE(eta);
  NAMED_DOUBLE(kappa);
  ROUTINE_RETURN(logml_wishart(n, xbar, ldetxbarg, mu0, beta, eta, kappa));
}

SEXP _scattershape_log_lik_gamma(SEXP alpha_sexp, SEXP mu_sexp, SEXP x_sexp) {
  ROUTINE_BEGIN
  NAMED_VECTOR(alpha);
  NAMED_VECTOR(mu);
  NAMED_VECTOR(x);
  // The three vectors are passed on as converted, and their lengths are not compared at this
  // level.
  ROUTINE_RETURN(log_lik_gamma(alpha, mu, x));
}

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
  // Six doubles follow n by position, statistics first and then the prior with mu0 at its head.
  ROUTINE_RETURN(logml_gamma(n, xbar, ldetxbarg, mu0, beta, eta, kappa));
}

SEXP _scattershape_wishart_group_pass(SEXP X_sexp, SEXP group_sexp, SEXP n_groups_sexp,
                                      SEXP log_dets_sexp) {
  ROUTINE_BEGIN
  NAMED_CUBE(X, 0);
  NAMED_INT(n_groups);
  NAMED_BOOL(log_dets);
  // group_sexp is passed as the R object itself, without a conversion macro, so wishart_group_pass
  // sees the type that R supplied.
  ROUTINE_RETURN(wishart_group_pass(X, group_sexp, n_groups, log_dets));
}

SEXP _scattershape_gamma_group_pass(SEXP x_sexp, SEXP group_sexp, SEXP n_groups_sexp) {
  ROUTINE_BEGIN
  NAMED_VECTOR(x);
  NAMED_INT(n_groups);
  // As in the Wishart pass, the grouping stays an R object while x and n_groups are converted.
  ROUTINE_RETURN(gamma_group_pass(x, group_sexp, n_groups));
}

SEXP _scattershape_wishart_table_check(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp) {
  // n is read as doubles here, not as integers as in the chunk fits, so a count such as 2.5 is not
  // cut to 2 on the way to the check.
  ROUTINE_BEGIN
  NAMED_VECTOR(n);
  NAMED_CUBE(xbar, 0);
  NAMED_VECTOR(ldetxbarg);
  ROUTINE_RETURN(wishart_table_check(n, xbar, ldetxbarg));
}

SEXP _scattershape_gamma_table_check(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp) {
  ROUTINE_BEGIN
  NAMED_VECTOR(n);
  NAMED_VECTOR(xbar);
  NAMED_VECTOR(ldetxbarg);
  // n and both statistics arrive as plain vectors of doubles. The wrapper makes no comparison
  // between them and leaves that to the table check.
  ROUTINE_RETURN(gamma_table_check(n, xbar, ldetxbarg));
}

SEXP _scattershape_fit_wishart_chunk(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                     SEXP seeds_sexp, SEXP mu0_sexp, SEXP beta_sexp,
                                     SEXP eta_sexp, SEXP kappa_sexp, SEXP nsamp_sexp,
                                     SEXP tol_sexp, SEXP max_em_iter_sexp,
                                     SEXP max_nr_iter_sexp, SEXP direct_sexp, SEXP keep_sexp) {
  ROUTINE_BEGIN
  INTEGER_VECTOR(n);
  NAMED_CUBE(xbar, 0);
  NAMED_VECTOR(ldetxbarg);
  INTEGER_MATRIX(seeds);
  // One prior mean is shared by all groups in the chunk, so its size is tested once against the
  // slices of xbar.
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
  // The direct flag is passed on as a bool, so here the generator is chosen by a value from R
  // rather than by the registered name.
  ROUTINE_RETURN(fit_wishart_chunk(n, xbar, ldetxbarg, seeds, mu0, beta, eta, kappa, nsamp, tol,
                                   max_em_iter, max_nr_iter, direct, keep));
}

SEXP _scattershape_fit_gamma_chunk(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                   SEXP seeds_sexp, SEXP mu0_sexp, SEXP beta_sexp, SEXP eta_sexp,
                                   SEXP kappa_sexp, SEXP nsamp_sexp, SEXP tol_sexp,
                                   SEXP max_em_iter_sexp, SEXP keep_sexp) {
  ROUTINE_BEGIN
  INTEGER_VECTOR(n);
  NAMED_VECTOR(xbar);
  NAMED_VECTOR(ldetxbarg);
  INTEGER_MATRIX(seeds);
  // mu0 is a required number in the gamma model, not an optional matrix. The call also has no
  // direct flag and no Newton limit.
  NAMED_DOUBLE(mu0);
  NAMED_DOUBLE(beta);
  NAMED_DOUBLE(eta);
  NAMED_DOUBLE(kappa);
  NAMED_INT(nsamp);
  NAMED_DOUBLE(tol);
  NAMED_INT(max_em_iter);
  NAMED_BOOL(keep);
  ROUTINE_RETURN(fit_gamma_chunk(n, xbar, ldetxbarg, seeds, mu0, beta, eta, kappa, nsamp, tol,
                                 max_em_iter, keep));
}

SEXP _scattershape_prior_start_wishart(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp) {
  ROUTINE_BEGIN
  VECTOR(n);
  CUBE(xbar);
  VECTOR(ldetxbarg);
  // Since xbar is a cube, the overload that also demands square slices is chosen. Without theta
  // its length test is skipped.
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
  // Besides the lengths of the table, theta is held to the size of the means: for 4 x 4 matrices
  // it needs 4 * 5 / 2 + 3 = 13 numbers.
  check_group_table(n, xbar, ldetxbarg, &theta);
  ROUTINE_RETURN(prior_objective_wishart(theta, n, xbar, ldetxbarg, gradient));
}

SEXP _scattershape_prior_start_gamma(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp) {
  ROUTINE_BEGIN
  VECTOR(n);
  VECTOR(xbar);
  VECTOR(ldetxbarg);
  // Here xbar is a vector, which selects the overload that counts its elements as groups instead
  // of counting slices.
  check_group_table(n, xbar, ldetxbarg);
  ROUTINE_RETURN(prior_start_gamma(n, xbar, ldetxbarg));
}

SEXP _scattershape_prior_objective_gamma(SEXP theta_sexp, SEXP n_sexp, SEXP xbar_sexp,
                                         SEXP ldetxbarg_sexp, SEXP gradient_sexp) {
  ROUTINE_BEGIN
  VECTOR(theta);
  VECTOR(n);
  VECTOR(xbar);
  VECTOR(ldetxbarg);
  BOOL(gradient);
  // With scalar means p is 1, so theta must hold 4 numbers; one of length 5 stops with "(got 5)".
  check_group_table(n, xbar, ldetxbarg, &theta);
  ROUTINE_RETURN(prior_objective_gamma(theta, n, xbar, ldetxbarg, gradient));
}

SEXP _scattershape_prior_curvature_wishart(SEXP theta_sexp, SEXP n_sexp, SEXP xbar_sexp,
                                           SEXP ldetxbarg_sexp) {
  ROUTINE_BEGIN
  VECTOR(theta);
  VECTOR(n);
  CUBE(xbar);
  VECTOR(ldetxbarg);
  // The check runs before the curvature so that a short theta is refused by its length rather than
  // read past its end.
  check_group_table(n, xbar, ldetxbarg, &theta);
  ROUTINE_RETURN(prior_curvature_wishart(theta, n, xbar, ldetxbarg));
}

SEXP _scattershape_prior_curvature_gamma(SEXP theta_sexp, SEXP n_sexp, SEXP xbar_sexp,
                                         SEXP ldetxbarg_sexp) {
  ROUTINE_BEGIN
  VECTOR(theta);
  VECTOR(n);
  VECTOR(xbar);
  VECTOR(ldetxbarg);
  // The same test as for the gamma objective: equal numbers of groups in all three vectors and
  // four numbers in theta.
  check_group_table(n, xbar, ldetxbarg, &theta);
  ROUTINE_RETURN(prior_curvature_gamma(theta, n, xbar, ldetxbarg));
}

SEXP _scattershape_mu_posterior_mean(SEXP alpha_sexp, SEXP muhat_sexp, SEXP m_sexp) {
  ROUTINE_BEGIN
  NAMED_VECTOR(alpha);
  NAMED_VECTOR(muhat);
  NAMED_DOUBLE(m);
  // alpha and muhat are vectors, while m is one number used for the whole call.
  ROUTINE_RETURN(mu_posterior_mean_export(alpha, muhat, m));
}

SEXP _scattershape_streams_for_labels(SEXP base_sexp, SEXP labels_sexp) {
  ROUTINE_BEGIN
  INTEGER_VECTOR(base);
  // The type is tested before the vector is built because Rcpp would coerce other types: labels
  // given as 1:3 are refused here instead of turning into strings. A factor is refused too, as R
  // stores it as integers.
  if (TYPEOF(labels_sexp) != STRSXP) Rcpp::stop("labels must be a character vector");
  const Rcpp::CharacterVector labels(labels_sexp);
  ROUTINE_RETURN(streams_for_labels(base, labels));
}

SEXP _scattershape_streams_for_keys(SEXP base_sexp, SEXP keys_sexp) {
  ROUTINE_BEGIN
  INTEGER_VECTOR(base);
  // Keys are read as doubles, which hold whole numbers exactly up to 2^53, well beyond the range
  // of an R integer.
  NAMED_VECTOR(keys);
  ROUTINE_RETURN(streams_for_keys(base, keys));
}
