// Every wrapper follows one protocol: open R's random-number scope, convert
// each argument in order, call the routine, convert its result. BEGIN_RCPP /
// END_RCPP turn any exception into an R error condition after the scope has
// stored R's random-number state back.
#include <RcppArmadillo.h>

#include "interface/wrappers.h"

#include "foundations/hello.h"
#include "foundations/ldet.h"
#include "foundations/multigamma.h"
#include "foundations/sample_stats.h"
#include "gamma/driver.h"
#include "gamma/log_posterior.h"
#include "gamma/mode_em.h"
#include "gamma/sampler.h"
#include "wishart/driver.h"
#include "wishart/log_posterior.h"
#include "wishart/mode_em.h"
#include "wishart/rwishart.h"
#include "wishart/sampler.h"

// Converts the R argument `name##_sexp` into a C++ value `name` of the given kind.
#define ARG(kind, name) Rcpp::traits::input_parameter<kind>::type name(name##_sexp)

SEXP _scattershape_wishart_hello() {
  BEGIN_RCPP
  Rcpp::RNGScope rng_scope;
  return Rcpp::wrap(wishart_hello());
  END_RCPP
}

SEXP _scattershape_lgammap_export(SEXP a_sexp, SEXP p_sexp) {
  BEGIN_RCPP
  Rcpp::RNGScope rng_scope;
  ARG(double, a);
  ARG(int, p);
  return Rcpp::wrap(lgammap_export(a, p));
  END_RCPP
}

SEXP _scattershape_ldet(SEXP A_sexp) {
  BEGIN_RCPP
  Rcpp::RNGScope rng_scope;
  ARG(const arma::mat&, A);
  return Rcpp::wrap(ldet(A));
  END_RCPP
}

SEXP _scattershape_wishart_stats(SEXP X_sexp) {
  BEGIN_RCPP
  Rcpp::RNGScope rng_scope;
  ARG(const arma::cube&, X);
  return Rcpp::wrap(wishart_stats(X));
  END_RCPP
}

SEXP _scattershape_lfafun_improper(SEXP alpha_sexp, SEXP n_sexp, SEXP p_sexp, SEXP xbar_sexp,
                                   SEXP ldetxbarg_sexp) {
  BEGIN_RCPP
  Rcpp::RNGScope rng_scope;
  ARG(double, alpha);
  ARG(int, n);
  ARG(int, p);
  ARG(const arma::mat&, xbar);
  ARG(double, ldetxbarg);
  return Rcpp::wrap(lfafun_improper(alpha, n, p, xbar, ldetxbarg));
  END_RCPP
}

SEXP _scattershape_lfafun_proper(SEXP alpha_sexp, SEXP n_sexp, SEXP p_sexp, SEXP ldet_muhat_sexp,
                                 SEXP ldetxbarg_sexp, SEXP ldet_mu0_sexp, SEXP beta_sexp,
                                 SEXP eta_sexp, SEXP kappa_sexp) {
  BEGIN_RCPP
  Rcpp::RNGScope rng_scope;
  ARG(double, alpha);
  ARG(int, n);
  ARG(int, p);
  ARG(double, ldet_muhat);
  ARG(double, ldetxbarg);
  ARG(double, ldet_mu0);
  ARG(double, beta);
  ARG(double, eta);
  ARG(double, kappa);
  return Rcpp::wrap(
      lfafun_proper(alpha, n, p, ldet_muhat, ldetxbarg, ldet_mu0, beta, eta, kappa));
  END_RCPP
}

SEXP _scattershape_mode_alphaEM(SEXP n_sexp, SEXP p_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                SEXP mu0_sexp, SEXP beta_sexp, SEXP eta_sexp, SEXP kappa_sexp,
                                SEXP tol_sexp, SEXP verbose_sexp, SEXP max_em_iter_sexp,
                                SEXP max_nr_iter_sexp) {
  BEGIN_RCPP
  Rcpp::RNGScope rng_scope;
  ARG(int, n);
  ARG(int, p);
  ARG(const arma::mat&, xbar);
  ARG(double, ldetxbarg);
  ARG(Rcpp::Nullable<Rcpp::NumericMatrix>, mu0);
  ARG(double, beta);
  ARG(double, eta);
  ARG(double, kappa);
  ARG(double, tol);
  ARG(bool, verbose);
  ARG(int, max_em_iter);
  ARG(int, max_nr_iter);
  return Rcpp::wrap(mode_alphaEM(n, p, xbar, ldetxbarg, mu0, beta, eta, kappa, tol, verbose,
                                 max_em_iter, max_nr_iter));
  END_RCPP
}

SEXP _scattershape_rwishart(SEXP n_sexp, SEXP p_sexp, SEXP nu_sexp, SEXP Sigma_sexp) {
  BEGIN_RCPP
  Rcpp::RNGScope rng_scope;
  ARG(int, n);
  ARG(int, p);
  ARG(double, nu);
  ARG(const arma::mat&, Sigma);
  return Rcpp::wrap(rwishart(n, p, nu, Sigma));
  END_RCPP
}

SEXP _scattershape_rejection_sampler(SEXP ahat_sexp, SEXP mxlfa_sexp, SEXP lambda_sexp,
                                     SEXP nu_star_sexp, SEXP p_sexp, SEXP n_sexp,
                                     SEXP xbar_sexp, SEXP ldetxbarg_sexp, SEXP mu0_sexp,
                                     SEXP beta_sexp, SEXP eta_sexp, SEXP kappa_sexp,
                                     SEXP nsamp_sexp) {
  BEGIN_RCPP
  Rcpp::RNGScope rng_scope;
  ARG(double, ahat);
  ARG(double, mxlfa);
  ARG(double, lambda);
  ARG(double, nu_star);
  ARG(int, p);
  ARG(int, n);
  ARG(const arma::mat&, xbar);
  ARG(double, ldetxbarg);
  ARG(Rcpp::Nullable<Rcpp::NumericMatrix>, mu0);
  ARG(double, beta);
  ARG(double, eta);
  ARG(double, kappa);
  ARG(int, nsamp);
  return Rcpp::wrap(rejection_sampler(ahat, mxlfa, lambda, nu_star, p, n, xbar, ldetxbarg, mu0,
                                      beta, eta, kappa, nsamp));
  END_RCPP
}

SEXP _scattershape_scatter_shape(SEXP X_sexp, SEXP mu0_sexp, SEXP beta_sexp, SEXP eta_sexp,
                                 SEXP kappa_sexp, SEXP nsamp_sexp, SEXP tol_sexp,
                                 SEXP verbose_sexp, SEXP max_em_iter_sexp,
                                 SEXP max_nr_iter_sexp) {
  BEGIN_RCPP
  Rcpp::RNGScope rng_scope;
  ARG(const arma::cube&, X);
  ARG(Rcpp::Nullable<Rcpp::NumericMatrix>, mu0);
  ARG(double, beta);
  ARG(double, eta);
  ARG(double, kappa);
  ARG(int, nsamp);
  ARG(double, tol);
  ARG(bool, verbose);
  ARG(int, max_em_iter);
  ARG(int, max_nr_iter);
  return Rcpp::wrap(scatter_shape(X, mu0, beta, eta, kappa, nsamp, tol, verbose, max_em_iter,
                                  max_nr_iter));
  END_RCPP
}

SEXP _scattershape_lfafun_gamma(SEXP alpha_sexp, SEXP n_sexp, SEXP xbar_sexp,
                                SEXP ldetxbarg_sexp, SEXP beta_sexp, SEXP eta_sexp,
                                SEXP kappa_sexp, SEXP mu0_sexp) {
  BEGIN_RCPP
  Rcpp::RNGScope rng_scope;
  ARG(double, alpha);
  ARG(int, n);
  ARG(double, xbar);
  ARG(double, ldetxbarg);
  ARG(double, beta);
  ARG(double, eta);
  ARG(double, kappa);
  ARG(double, mu0);
  return Rcpp::wrap(lfafun_gamma(alpha, n, xbar, ldetxbarg, beta, eta, kappa, mu0));
  END_RCPP
}

SEXP _scattershape_mode_alphaEM_gamma(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                      SEXP beta_sexp, SEXP eta_sexp, SEXP kappa_sexp,
                                      SEXP mu0_sexp, SEXP tol_sexp, SEXP verbose_sexp,
                                      SEXP max_em_iter_sexp) {
  BEGIN_RCPP
  Rcpp::RNGScope rng_scope;
  ARG(int, n);
  ARG(double, xbar);
  ARG(double, ldetxbarg);
  ARG(double, beta);
  ARG(double, eta);
  ARG(double, kappa);
  ARG(double, mu0);
  ARG(double, tol);
  ARG(bool, verbose);
  ARG(int, max_em_iter);
  return Rcpp::wrap(mode_alphaEM_gamma(n, xbar, ldetxbarg, beta, eta, kappa, mu0, tol, verbose,
                                       max_em_iter));
  END_RCPP
}

SEXP _scattershape_rejection_sampler_gamma(SEXP n_sexp, SEXP xbar_sexp, SEXP ldetxbarg_sexp,
                                           SEXP ahat_sexp, SEXP mxlfa_sexp, SEXP beta_sexp,
                                           SEXP eta_sexp, SEXP kappa_sexp, SEXP mu0_sexp,
                                           SEXP nsamp_sexp) {
  BEGIN_RCPP
  Rcpp::RNGScope rng_scope;
  ARG(int, n);
  ARG(double, xbar);
  ARG(double, ldetxbarg);
  ARG(double, ahat);
  ARG(double, mxlfa);
  ARG(double, beta);
  ARG(double, eta);
  ARG(double, kappa);
  ARG(double, mu0);
  ARG(int, nsamp);
  return Rcpp::wrap(rejection_sampler_gamma(n, xbar, ldetxbarg, ahat, mxlfa, beta, eta, kappa,
                                            mu0, nsamp));
  END_RCPP
}

SEXP _scattershape_gamma_inference(SEXP x_sexp, SEXP mu0_sexp, SEXP beta_sexp, SEXP eta_sexp,
                                   SEXP kappa_sexp, SEXP nsamp_sexp, SEXP tol_sexp,
                                   SEXP verbose_sexp, SEXP max_em_iter_sexp) {
  BEGIN_RCPP
  Rcpp::RNGScope rng_scope;
  ARG(Rcpp::NumericVector, x);
  ARG(double, mu0);
  ARG(double, beta);
  ARG(double, eta);
  ARG(double, kappa);
  ARG(int, nsamp);
  ARG(double, tol);
  ARG(bool, verbose);
  ARG(int, max_em_iter);
  return Rcpp::wrap(gamma_inference(x, mu0, beta, eta, kappa, nsamp, tol, verbose, max_em_iter));
  END_RCPP
}
