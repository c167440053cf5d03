// The wrappers of the foundations: special functions, statistics, group
// passes and table checks, random streams.
#include <RcppArmadillo.h>

#include "interface/wrappers.h"

#include "foundations/group_pass.h"
#include "foundations/table_check.h"
#include "foundations/hello.h"
#include "foundations/ldet.h"
#include "foundations/matrix_list.h"
#include "foundations/multigamma.h"
#include "foundations/mu_summary.h"
#include "foundations/random_streams.h"
#include "foundations/sample_stats.h"
#include "interface/routine_checks.h"
#include "interface/routine_macros.h"

SEXP _scattershape_wishart_hello() {
  ROUTINE_BEGIN
  ROUTINE_RETURN(wishart_hello());
}

// Both arguments are converted before p is checked, so a badly typed argument is reported ahead of
// a p out of range.
SEXP _scattershape_lgammap_export(SEXP a_sexp, SEXP p_sexp) {
  ROUTINE_BEGIN
  DOUBLE(a);
  INT(p);
  check_lgammap_arguments(p);
  ROUTINE_RETURN(lgammap_export(a, p));
}

SEXP _scattershape_ldet(SEXP A_sexp) {
  ROUTINE_BEGIN
  MATRIX(A);
  ROUTINE_RETURN(ldet(A));
}

// The cube is checked before any statistic is computed from it.
SEXP _scattershape_wishart_stats(SEXP X_sexp) {
  ROUTINE_BEGIN
  CUBE(X);
  check_sample_cube(X);
  ROUTINE_RETURN(wishart_stats(X));
}

// group is handed on as the raw R object, so its type is left to wishart_group_pass; the other
// arguments are converted here.
SEXP _scattershape_wishart_group_pass(SEXP X_sexp, SEXP group_sexp, SEXP n_groups_sexp,
                                      SEXP log_dets_sexp) {
  ROUTINE_BEGIN
  NAMED_CUBE(X, 0);
  NAMED_INT(n_groups);
  NAMED_BOOL(log_dets);
  ROUTINE_RETURN(wishart_group_pass(X, group_sexp, n_groups, log_dets));
}

// As in the Wishart pass, group goes through unconverted.
SEXP _scattershape_gamma_group_pass(SEXP x_sexp, SEXP group_sexp, SEXP n_groups_sexp) {
  ROUTINE_BEGIN
  NAMED_VECTOR(x);
  NAMED_INT(n_groups);
  ROUTINE_RETURN(gamma_group_pass(x, group_sexp, n_groups));
}

// The counts are read as a numeric vector, not an integer one, so whole-number counts stored as
// doubles are accepted for checking.
SEXP _scattershape_wishart_table_check(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp) {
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
  ROUTINE_RETURN(gamma_table_check(n, xbar, ldetxbarg));
}

// dimnames stays an R object because it is passed along and not computed with here.
SEXP _scattershape_matrices_of_cube(SEXP xbar_sexp, SEXP dimnames_sexp) {
  ROUTINE_BEGIN
  NAMED_CUBE(xbar, 0);
  ROUTINE_RETURN(matrices_of_cube(xbar, dimnames_sexp));
}

SEXP _scattershape_mu_posterior_mean(SEXP alpha_sexp, SEXP muhat_sexp, SEXP m_sexp) {
  ROUTINE_BEGIN
  NAMED_VECTOR(alpha);
  NAMED_VECTOR(muhat);
  NAMED_DOUBLE(m);
  ROUTINE_RETURN(mu_posterior_mean_export(alpha, muhat, m));
}

// The type is tested by hand because Rcpp's CharacterVector would coerce numbers to strings, and a
// number would then pass for a label.
SEXP _scattershape_streams_for_labels(SEXP base_sexp, SEXP labels_sexp) {
  ROUTINE_BEGIN
  INTEGER_VECTOR(base);
  if (TYPEOF(labels_sexp) != STRSXP) Rcpp::stop("labels must be a character vector");
  const Rcpp::CharacterVector labels(labels_sexp);
  ROUTINE_RETURN(streams_for_labels(base, labels));
}

// The numeric counterpart of the label routine: keys are read as doubles, with the same integer
// base.
SEXP _scattershape_streams_for_keys(SEXP base_sexp, SEXP keys_sexp) {
  ROUTINE_BEGIN
  INTEGER_VECTOR(base);
  NAMED_VECTOR(keys);
  ROUTINE_RETURN(streams_for_keys(base, keys));
}
