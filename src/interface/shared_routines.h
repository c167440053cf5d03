// The .Call entry points of the shared-shape model.
#ifndef SCATTERSHAPE_SHARED_ROUTINES_H
#define SCATTERSHAPE_SHARED_ROUTINES_H

#include <Rinternals.h>

// Samples come as (n, xbar, ldetxbarg), the prior as list(mu0, beta, eta,
// kappa) and the settings as list(nsamp, tol, max_iter).
extern "C" {
SEXP _scattershape_shared_shape_wishart(SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP prior,
                                        SEXP settings);
SEXP _scattershape_shared_shape_gamma(SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP prior,
                                      SEXP settings);
SEXP _scattershape_shared_logml_wishart(SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP prior);
SEXP _scattershape_shared_logml_gamma(SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP prior);
SEXP _scattershape_compare_samples_wishart(SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP prior);
SEXP _scattershape_compare_samples_gamma(SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP prior);
SEXP _scattershape_shared_alpha_posterior_wishart(SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP prior,
                                                  SEXP alpha);
SEXP _scattershape_shared_alpha_posterior_gamma(SEXP n, SEXP xbar, SEXP ldetxbarg, SEXP prior,
                                                SEXP alpha);
}

#endif
