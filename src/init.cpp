// Library initialisation (kept at the top of src/, where R looks for a
// package's sources): registers the .Call routines and hides every other
// symbol from R.
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

#include "interface/shared_routines.h"
#include "interface/wrappers.h"
#include "wishart/spd_statistics_routine.h"

namespace {

// Through void (*)(void), the type that stands for any function type, so the
// cast to DL_FUNC draws no -Wcast-function-type warning.
#define ROUTINE(name, arity) \
  {"_scattershape_" #name, reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(&_scattershape_##name)), arity}

const R_CallMethodDef call_routines[] = {
    ROUTINE(wishart_hello, 0),
    ROUTINE(rwishart, 4),
    ROUTINE(lgammap_export, 2),
    ROUTINE(ldet, 1),
    ROUTINE(wishart_stats, 1),
    ROUTINE(lfafun_improper, 5),
    ROUTINE(lfafun_proper, 9),
    ROUTINE(mode_alphaEM, 12),
    ROUTINE(rejection_sampler, 13),
    ROUTINE(scatter_shape, 10),
    ROUTINE(lfafun_gamma, 8),
    ROUTINE(mode_alphaEM_gamma, 10),
    ROUTINE(rejection_sampler_gamma, 10),
    ROUTINE(gamma_inference, 9),
    ROUTINE(scatter_shape_stats, 12),
    ROUTINE(gamma_inference_stats, 11),
    ROUTINE(dwishart_log, 3),
    ROUTINE(log_lik_wishart, 3),
    ROUTINE(predictive_wishart, 3),
    ROUTINE(spd_statistic, 4),
    ROUTINE(logml_wishart, 7),
    ROUTINE(log_lik_gamma, 3),
    ROUTINE(logml_gamma, 7),
    ROUTINE(wishart_group_pass, 4),
    ROUTINE(gamma_group_pass, 3),
    ROUTINE(wishart_table_check, 3),
    ROUTINE(gamma_table_check, 3),
    ROUTINE(matrices_of_cube, 2),
    ROUTINE(fit_wishart_chunk, 14),
    ROUTINE(fit_gamma_chunk, 12),
    ROUTINE(rejection_sampler_direct, 13),
    ROUTINE(scatter_shape_direct, 10),
    ROUTINE(scatter_shape_stats_direct, 12),
    ROUTINE(prior_start_wishart, 3),
    ROUTINE(prior_objective_wishart, 5),
    ROUTINE(prior_start_gamma, 3),
    ROUTINE(prior_objective_gamma, 5),
    ROUTINE(prior_curvature_wishart, 4),
    ROUTINE(prior_curvature_gamma, 4),
    ROUTINE(mu_posterior_mean, 3),
    ROUTINE(streams_for_labels, 2),
    ROUTINE(streams_for_keys, 2),
    ROUTINE(shared_shape_wishart, 5),
    ROUTINE(shared_shape_gamma, 5),
    ROUTINE(shared_logml_wishart, 4),
    ROUTINE(shared_logml_gamma, 4),
    ROUTINE(compare_samples_wishart, 4),
    ROUTINE(compare_samples_gamma, 4),
    ROUTINE(shared_alpha_posterior_wishart, 5),
    ROUTINE(shared_alpha_posterior_gamma, 5),
    {NULL, NULL, 0}};

#undef ROUTINE

}  // namespace

extern "C" void R_init_scattershape(DllInfo* info) {
  R_registerRoutines(info, NULL, call_routines, NULL, NULL);
  R_useDynamicSymbols(info, FALSE);
}
