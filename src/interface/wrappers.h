// The .Call entry points: one wrapper per registered routine.
#ifndef SCATTERSHAPE_WRAPPERS_H
#define SCATTERSHAPE_WRAPPERS_H

#include <Rinternals.h>

extern "C" {
// Declares the boundary between R and the C++ routines: arguments and results cross as SEXP, and C
// linkage keeps the symbol names unmangled so that they can be registered for .Call. Because the
// parameters share one type, the compiler cannot notice two swapped arguments. The number and
// order here must therefore agree with the definition, the registration entry and the R call, and
// a change to one has to be made in all of them.
SEXP _scattershape_wishart_hello();
SEXP _scattershape_rwishart(SEXP n, SEXP p, SEXP nu, SEXP Sigma);
SEXP _scattershape_lgammap_export(SEXP a, SEXP p);
SEXP _scattershape_ldet(SEXP A);
SEXP _scattershape_wishart_stats(SEXP X);
SEXP _scattershape_lfafun_improper(SEXP alpha, SEXP n, SEXP p, SEXP xbar, SEXP ldetxbarg);
SEXP _scattershape_lfafun_proper(SEXP alpha, SEXP n, SEXP p, SEXP ldet_muhat, SEXP ldetxbarg,
                                 SEXP ldet_mu0, SEXP beta, SEXP eta, SEXP kappa);
SEXP _scattershape_mode_alphaEM(SEXP n, SEXP p, SEXP xbar, SEXP ldetxbarg, SEXP mu0, SEXP beta,
                                SEXP eta, SEXP kappa, SEXP tol, SEXP verbose, SEXP max_em_iter,
                                SEXP max_nr_iter);
// The first four arguments describe the gamma cover: nu_star is its shape, lambda its rate (the
// reciprocal of R's scale), and mxlfa the log value subtracted from the target at scaling. They
// must belong to the same target as the statistics and prior that follow.
SEXP _scattershape_rejection_sampler(SEXP ahat, SEXP mxlfa, SEXP lambda, SEXP nu_star, SEXP p,
                                     SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP mu0, SEXP beta,
                                     SEXP eta, SEXP kappa, SEXP nsamp);
SEXP _scattershape_scatter_shape(SEXP X, SEXP mu0, SEXP beta, SEXP eta, SEXP kappa, SEXP nsamp,
                                 SEXP tol, SEXP verbose, SEXP max_em_iter, SEXP max_nr_iter);
SEXP _scattershape_rejection_sampler_direct(SEXP ahat, SEXP mxlfa, SEXP lambda, SEXP nu_star,
                                            SEXP p, SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP mu0,
                                            SEXP beta, SEXP eta, SEXP kappa, SEXP nsamp);
SEXP _scattershape_scatter_shape_direct(SEXP X, SEXP mu0, SEXP beta, SEXP eta, SEXP kappa,
                                        SEXP nsamp, SEXP tol, SEXP verbose, SEXP max_em_iter,
                                        SEXP max_nr_iter);
// mu0 comes last here, after kappa, whereas logml_gamma takes it before beta; copying an argument
// list between the two would compile and mix up the prior.
SEXP _scattershape_lfafun_gamma(SEXP alpha, SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP beta,
                                SEXP eta, SEXP kappa, SEXP mu0);
SEXP _scattershape_mode_alphaEM_gamma(SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP beta, SEXP eta,
                                      SEXP kappa, SEXP mu0, SEXP tol, SEXP verbose,
                                      SEXP max_em_iter);
// The statistics lead and ahat and mxlfa follow, the reverse of rejection_sampler, and neither
// lambda nor nu_star is passed.
SEXP _scattershape_rejection_sampler_gamma(SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP ahat,
                                           SEXP mxlfa, SEXP beta, SEXP eta, SEXP kappa, SEXP mu0,
                                           SEXP nsamp);
SEXP _scattershape_gamma_inference(SEXP x, SEXP mu0, SEXP beta, SEXP eta, SEXP kappa, SEXP nsamp,
                                   SEXP tol, SEXP verbose, SEXP max_em_iter);
// Starts from n, xbar and ldetxbarg where scatter_shape takes X; the arguments from mu0 onwards
// keep the same order.
SEXP _scattershape_scatter_shape_stats(SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP mu0, SEXP beta,
                                       SEXP eta, SEXP kappa, SEXP nsamp, SEXP tol, SEXP verbose,
                                       SEXP max_em_iter, SEXP max_nr_iter);
SEXP _scattershape_scatter_shape_stats_direct(SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP mu0,
                                              SEXP beta, SEXP eta, SEXP kappa, SEXP nsamp,
                                              SEXP tol, SEXP verbose, SEXP max_em_iter,
                                              SEXP max_nr_iter);
SEXP _scattershape_gamma_inference_stats(SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP mu0, SEXP beta,
                                         SEXP eta, SEXP kappa, SEXP nsamp, SEXP tol,
                                         SEXP verbose, SEXP max_em_iter);
// Slices and nu are recycled to the longer length: 6 slices with 2 values of nu give 6 results,
// the third pairing slice 3 with the first nu. If either is empty, so is the result. A slice that
// is not positive definite gives -Inf, not an error.
SEXP _scattershape_dwishart_log(SEXP X, SEXP nu, SEXP Sigma);
// Returns draws in rows and observations in columns, so 3 draws and 5 slices give a 3 x 5 matrix.
// Unlike dwishart_log, it stops on an observation that is not positive definite.
SEXP _scattershape_log_lik_wishart(SEXP alpha, SEXP mu, SEXP X);
// The result has dimensions p, p, n, draws: p = 2, n = 3 and 4 draws need 48 doubles, 12 for each
// draw. The variates come from R's generator, so the result depends on its current state.
SEXP _scattershape_predictive_wishart(SEXP alpha, SEXP mu, SEXP n);
SEXP _scattershape_logml_wishart(SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP mu0, SEXP beta,
                                 SEXP eta, SEXP kappa);
SEXP _scattershape_log_lik_gamma(SEXP alpha, SEXP mu, SEXP x);
SEXP _scattershape_logml_gamma(SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP mu0, SEXP beta, SEXP eta,
                               SEXP kappa);
SEXP _scattershape_wishart_group_pass(SEXP X, SEXP group, SEXP n_groups, SEXP log_dets);
SEXP _scattershape_gamma_group_pass(SEXP x, SEXP group, SEXP n_groups);
SEXP _scattershape_wishart_table_check(SEXP n, SEXP xbar, SEXP ldetxbarg);
SEXP _scattershape_gamma_table_check(SEXP n, SEXP xbar, SEXP ldetxbarg);
SEXP _scattershape_matrices_of_cube(SEXP xbar, SEXP dimnames);
// Column g of seeds belongs to group g, so splitting or reordering groups must carry their seed
// columns along to keep the same streams.
SEXP _scattershape_fit_wishart_chunk(SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP seeds, SEXP mu0,
                                     SEXP beta, SEXP eta, SEXP kappa, SEXP nsamp, SEXP tol,
                                     SEXP max_em_iter, SEXP max_nr_iter, SEXP direct, SEXP keep);
SEXP _scattershape_fit_gamma_chunk(SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP seeds, SEXP mu0,
                                   SEXP beta, SEXP eta, SEXP kappa, SEXP nsamp, SEXP tol,
                                   SEXP max_em_iter, SEXP keep);
SEXP _scattershape_prior_start_wishart(SEXP n, SEXP xbar, SEXP ldetxbarg);
SEXP _scattershape_prior_objective_wishart(SEXP theta, SEXP n, SEXP xbar, SEXP ldetxbarg,
                                           SEXP gradient);
SEXP _scattershape_prior_start_gamma(SEXP n, SEXP xbar, SEXP ldetxbarg);
SEXP _scattershape_prior_objective_gamma(SEXP theta, SEXP n, SEXP xbar, SEXP ldetxbarg,
                                         SEXP gradient);
SEXP _scattershape_prior_curvature_wishart(SEXP theta, SEXP n, SEXP xbar, SEXP ldetxbarg);
SEXP _scattershape_prior_curvature_gamma(SEXP theta, SEXP n, SEXP xbar, SEXP ldetxbarg);
SEXP _scattershape_mu_posterior_mean(SEXP alpha, SEXP muhat, SEXP m);
SEXP _scattershape_streams_for_labels(SEXP base, SEXP labels);
SEXP _scattershape_streams_for_keys(SEXP base, SEXP keys);
}

#endif
