#' Log marginal posterior of the gamma shape
#'
#' For positive observations modelled as gamma with shape \eqn{\alpha}{alpha} and
#' mean \eqn{\mu}{mu}, the logarithm (up to an additive constant) of the marginal
#' posterior density of \eqn{\alpha}{alpha}, \eqn{\mu}{mu} integrated out. The prior has
#' \eqn{\alpha}{alpha} with density proportional to
#' \eqn{\alpha^{\beta-1}e^{-\beta\eta\alpha}}{alpha^(beta-1) exp(-beta eta alpha)} and \eqn{1/\mu}{1/mu} given
#' \eqn{\alpha}{alpha} Gamma with shape \eqn{\kappa\alpha}{kappa alpha} and rate
#' \eqn{\kappa\alpha\mu_0}{kappa alpha mu0}; `beta = 0`, `eta = 1`, `kappa = 0` is the improper
#' prior, under which `mu0` plays no part.
#'
#' @param alpha Shape(s) at which to evaluate, a number or a numeric vector;
#'   `-Inf` is returned for a value that is not finite and positive.
#' @param n Number of observations (at least 2).
#' @param xbar Mean of the observations.
#' @param ldetxbarg Mean of the logarithms of the observations.
#' @param beta,eta Prior hyper-parameters of alpha (non-negative).
#' @param kappa Prior weight of `mu0`, in pseudo-observations (non-negative).
#' @param mu0 Prior mean of mu (positive).
#' @return A number for each element of `alpha`.
#' @family pipeline stages
#' @export
#' @examples
#' x <- rgamma(50, shape = 3, rate = 1.5)
#' lfafun_gamma(3, 50, mean(x), mean(log(x)), 0, 1, 0, 1)
lfafun_gamma <- function(alpha, n, xbar, ldetxbarg, beta = 0, eta = 1, kappa = 0, mu0 = 1) {
  check_arguments(c(alpha = "numbers", n = "whole", xbar = "number", ldetxbarg = "number",
                    beta = "number", eta = "number", kappa = "number", mu0 = "number"))
  over_alpha(alpha, function(a) {
    .Call(`_scattershape_lfafun_gamma`, a, n, xbar, ldetxbarg, beta, eta, kappa, mu0)
  })
}

#' Posterior mode of the gamma shape
#'
#' An EM-guided ascent on the log marginal posterior [lfafun_gamma()].
#'
#' @inheritParams lfafun_gamma
#' @param tol Convergence tolerance on the change of alpha and of log f.
#' @param verbose Print one trace line per iteration.
#' @param max_em_iter Largest number of iterations.
#' @return An unnamed numeric vector `c(ahat, mxlfa)`.
#' @family pipeline stages
#' @export
#' @examples
#' x <- rgamma(50, shape = 3, rate = 1.5)
#' mode_alphaEM_gamma(50, mean(x), mean(log(x)))
mode_alphaEM_gamma <- function(n, xbar, ldetxbarg, beta = 0, eta = 1, kappa = 0, mu0 = 1,
                               tol = 1e-8, verbose = FALSE, max_em_iter = 1000L) {
  check_arguments(c(n = "whole", xbar = "number", ldetxbarg = "number", beta = "number",
                    eta = "number", kappa = "number", mu0 = "number", tol = "number",
                    verbose = "flag", max_em_iter = "whole"))
  .Call(`_scattershape_mode_alphaEM_gamma`, n, xbar, ldetxbarg, beta, eta, kappa, mu0, tol,
        verbose, max_em_iter)
}

#' Rejection sampler of the gamma shape and mean
#'
#' Draws `nsamp` pairs \eqn{(\alpha, \mu)}{(alpha, mu)}: \eqn{\alpha}{alpha} from its marginal
#' posterior by rejection sampling under a Gamma covering density whose mode
#' is `ahat`, and \eqn{1/\mu}{1/mu} given \eqn{\alpha}{alpha} from its Gamma conditional.
#' Usually called through [gamma_inference()].
#'
#' @inheritParams lfafun_gamma
#' @param ahat Posterior mode of alpha (element 1 of [mode_alphaEM_gamma()]).
#' @param mxlfa Log marginal posterior at the mode (element 2).
#' @param nsamp Number of pairs to draw.
#' @return A list with `alpha_sample`, `mu_sample`, `empirical_acpt_rate` and
#'   `theoretical_acpt_rate`.
#' @family pipeline stages
#' @export
#' @examples
#' set.seed(1)
#' x <- rgamma(50, shape = 3, rate = 1.5)
#' m <- mode_alphaEM_gamma(50, mean(x), mean(log(x)))
#' draws <- rejection_sampler_gamma(50, mean(x), mean(log(x)), m[1], m[2], nsamp = 200)
#' summary(draws$alpha_sample)
rejection_sampler_gamma <- function(n, xbar, ldetxbarg, ahat, mxlfa, beta = 0, eta = 1,
                                    kappa = 0, mu0 = 1, nsamp = 1000L) {
  check_arguments(c(n = "whole", xbar = "number", ldetxbarg = "number", ahat = "number",
                    mxlfa = "number", beta = "number", eta = "number", kappa = "number",
                    mu0 = "number", nsamp = "whole"))
  .Call(`_scattershape_rejection_sampler_gamma`, n, xbar, ldetxbarg, ahat, mxlfa, beta, eta,
        kappa, mu0, nsamp)
}

#' Posterior inference on the shape and mean of gamma-distributed data
#'
#' The scalar (p = 1) counterpart of [scatter_shape()]: positive observations
#' are modelled as gamma with shape \eqn{\alpha}{alpha} and mean \eqn{\mu}{mu}. Finds the
#' posterior mode of \eqn{\alpha}{alpha} and draws `nsamp` exact, independent pairs
#' \eqn{(\alpha, \mu)}{(alpha, mu)} from the joint posterior.
#'
#' With the defaults (`beta = 0`, `eta = 1`, `kappa = 0`) the improper prior
#' is used. Giving `kappa` (and `mu0`, on the scale of the data) selects the
#' proper prior: \eqn{\alpha}{alpha} has prior density proportional to
#' \eqn{\alpha^{\beta-1}e^{-\beta\eta\alpha}}{alpha^(beta-1) exp(-beta eta alpha)} and \eqn{1/\mu}{1/mu} given
#' \eqn{\alpha}{alpha} is Gamma with shape \eqn{\kappa\alpha}{kappa alpha} and rate
#' \eqn{\kappa\alpha\mu_0}{kappa alpha mu0}. Only `x` and `nsamp` can be given by position.
#'
#' A proper prior on mu (`kappa > 0`) needs `mu0`, in the data's unit: 1 is
#' on no data's scale, and without `mu0` the call is an error.
#' `mu0 = "identity"` (the same as `mu0 = 1`) keeps the earlier default;
#' when the mean of the data is more than 100 times larger or smaller than 1,
#' it comes with a warning of class `scattershape_prior_scale_warning`. The prior of \eqn{\alpha}{alpha} is proper
#' only when `beta > 0` and `eta > 0` (see [prior_summary()]).
#'
#' @param x Positive finite observations (at least two).
#' @param nsamp Number of posterior draws.
#' @param ... Not used: an error when given.
#' @inheritParams mode_alphaEM_gamma
#' @param mu0 Prior mean of mu (positive, in the data's unit), needed with
#'   `kappa > 0`; `"identity"` stands for 1.
#' @inheritParams scatter_shape
#' @return A fit of class `scattershape_gamma` (and `scattershape_fit`): a
#'   list with `results` (`alpha_samples`, `mu_samples`, `ahat`,
#'   `theoretical_acpt_rate`, `empirical_acpt_rate`) and `statistics`
#'   (`xbar`, `muhat`, `log_det_geometric_mean`, `cover_shape`, `cover_rate`,
#'   `elapsed_seconds`), with the methods of [fit-methods] and [fit-draws].
#' @family pipeline stages
#' @export
#' @examples
#' set.seed(1)
#' fit <- gamma_inference(rgamma(100, shape = 2, rate = 0.5), 500)
#' fit
#' gamma_inference(precip, 500, mu0 = 30, kappa = 1)
gamma_inference <- function(x, nsamp = 4000L, ..., mu0 = 1, beta = 0, eta = 1, kappa = 0,
                            prior = NULL, tol = 1e-8, verbose = FALSE, max_em_iter = 1000L,
                            on_failure = c("error", "list")) {
  check_no_extra_arguments(...)
  on_failure <- check_choice(on_failure, c("error", "list"), "on_failure")
  x <- as_positive_numbers(x)
  # One pass checks the numbers and computes the statistics the fit runs from.
  pass <- positive_number_pass(x)
  nsamp <- check_nsamp(nsamp)
  # The settings the call resolves to (a learnt prior's, "identity") stand for the arguments.
  settings <- prior_arguments(prior, mu0, beta, eta, kappa, c(mu0 = !missing(mu0), beta = !missing(beta),
           eta = !missing(eta), kappa = !missing(kappa)), "gamma", 1L)
  list2env(settings[c("mu0", "beta", "eta", "kappa")], environment())
  check_arguments(c(mu0 = "number", beta = "number", eta = "number", kappa = "number",
                    tol = "number", verbose = "flag", max_em_iter = "whole"))
  check_prior_weight(settings$given[["mu0"]], kappa)
  fit <- run_driver(function() {
    .Call(`_scattershape_gamma_inference_stats`, pass$n, pass$xbar, pass$ldetxbarg, mu0, beta,
          eta, kappa, nsamp, tol, verbose, max_em_iter)
  }, on_failure, sys.call())
  fit <- as_fit(fit, "gamma", n = length(x), p = 1L,
                prior = gamma_prior_settings(mu0, beta, eta, kappa, settings$given), data = x)
  fit_made(fit, match.call(), settings$given[["mu0"]] && !settings$identity)
}
