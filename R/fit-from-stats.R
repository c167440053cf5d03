# Single fits that start from a sample's sufficient statistics instead of
# the sample.

#' Fits from sufficient statistics
#'
#' The same fits as [scatter_shape()] and [gamma_inference()], started from
#' the statistics of a sample (its size, mean and mean log-determinant or
#' mean log) instead of the sample: with the same seed and the same
#' statistics the draws are identical.
#'
#' @param n Number of observations.
#' @param xbar Mean of the observations (a p x p matrix; a number for the
#'   gamma model).
#' @param ldetxbarg Mean log-determinant (mean log for the gamma model).
#' @inheritParams scatter_shape
#' @return A fit, as [scatter_shape()] or [gamma_inference()] return.
#' @export
#' @examples
#' set.seed(1)
#' X <- stats::rWishart(20, 8, diag(2) / 8)
#' s <- wishart_stats(X)
#' fit <- scatter_shape_from_stats(20, s$xbar, s$ldetxbarg, 500)
#' fit$results$ahat
scatter_shape_from_stats <- function(n, xbar, ldetxbarg, nsamp = 4000L, ..., mu0 = NULL, beta = 0,
                                     eta = 1, kappa = 0, prior = NULL, tol = 1e-8, verbose = FALSE,
                                     max_em_iter = 1000L, max_nr_iter = 100L,
                                     proposal = c("inversion", "direct"),
                                     on_failure = c("error", "list")) {
  check_no_extra_arguments(...)
  proposal <- proposal_choice(proposal)
  on_failure <- check_choice(on_failure, c("error", "list"), "on_failure")
  nsamp <- check_nsamp(nsamp)
  settings <- prior_arguments(prior, mu0, beta, eta, kappa, c(mu0 = !is.null(mu0), beta = !missing(beta),
           eta = !missing(eta), kappa = !missing(kappa)), "wishart", NROW(xbar), dimnames(xbar))
  list2env(settings[c("mu0", "beta", "eta", "kappa")], environment())
  check_prior_weight(!is.null(mu0) || settings$identity, kappa)
  routine <- if (proposal == "direct") {
    `_scattershape_scatter_shape_stats_direct`
  } else {
    `_scattershape_scatter_shape_stats`
  }
  fit <- run_driver(function() {
    .Call(routine, n, xbar, ldetxbarg, mu0, beta, eta, kappa, nsamp, tol, verbose, max_em_iter,
          max_nr_iter)
  }, on_failure, sys.call())
  fit <- as_fit(fit, "wishart", n = as.integer(n), p = nrow(xbar),
                prior = wishart_prior_settings(mu0, beta, eta, kappa, settings$given),
                names = dimnames(xbar), proposal = proposal)
  fit_made(fit, match.call(), settings$given[["mu0"]] && !settings$identity)
}

#' @rdname scatter_shape_from_stats
#' @export
gamma_inference_from_stats <- function(n, xbar, ldetxbarg, nsamp = 4000L, ..., mu0 = 1, beta = 0,
                                       eta = 1, kappa = 0, prior = NULL, tol = 1e-8, verbose = FALSE,
                                       max_em_iter = 1000L, on_failure = c("error", "list")) {
  check_no_extra_arguments(...)
  on_failure <- check_choice(on_failure, c("error", "list"), "on_failure")
  nsamp <- check_nsamp(nsamp)
  settings <- prior_arguments(prior, mu0, beta, eta, kappa, c(mu0 = !missing(mu0), beta = !missing(beta),
           eta = !missing(eta), kappa = !missing(kappa)), "gamma", 1L)
  list2env(settings[c("mu0", "beta", "eta", "kappa")], environment())
  check_prior_weight(settings$given[["mu0"]], kappa)
  fit <- run_driver(function() {
    .Call(`_scattershape_gamma_inference_stats`, n, xbar, ldetxbarg, mu0, beta, eta, kappa, nsamp,
          tol, verbose, max_em_iter)
  }, on_failure, sys.call())
  fit <- as_fit(fit, "gamma", n = as.integer(n), p = 1L,
                prior = gamma_prior_settings(mu0, beta, eta, kappa, settings$given))
  fit_made(fit, match.call(), settings$given[["mu0"]] && !settings$identity)
}
