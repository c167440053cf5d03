# Checking and comparing fitted models: the Wishart density, posterior
# predictive draws, the pointwise log-likelihood and the exact marginal
# likelihood.

#' The Wishart density
#'
#' The density of the Wishart distribution with `nu` degrees of freedom and
#' scale `Sigma` (mean `nu * Sigma`), with respect to the p (p + 1) / 2
#' distinct entries of a symmetric matrix, for any real `nu > p - 1`:
#' \deqn{\frac{|X|^{(\nu - p - 1)/2} e^{-\mathrm{tr}(\Sigma^{-1} X)/2}}{2^{\nu p/2} |\Sigma|^{\nu/2} \Gamma_p(\nu/2)}.}{|X|^((nu - p - 1)/2) exp(-tr(Sigma^-1 X)/2) / (2^(nu p/2) |Sigma|^(nu/2) Gamma_p(nu/2)).}
#' It is 0 at a symmetric matrix that is not positive definite; a matrix
#' that is not symmetric (to a relative 1e-10 of its entries, as the
#' observations of [scatter_shape()] are checked) is refused. For p = 1 it
#' is the gamma density with shape `nu / 2` and scale `2 * Sigma`.
#'
#' As R's density functions do, `dwishart()` recycles its arguments: the
#' matrices of `X` and the values of `nu` to the longer of the two.
#'
#' @param X A p x p matrix or a p x p x n array.
#' @param nu Degrees of freedom, each greater than `p - 1`: a number or a
#'   vector.
#' @param Sigma Scale matrix, p x p (the size of the matrices of `X`),
#'   symmetric positive definite.
#' @param log Return the logarithm of the density.
#' @return A number per matrix of `X` (or per value of `nu`, when longer).
#' @export
#' @examples
#' set.seed(1)
#' W <- rwishart(3, 2, 4.5, diag(2))
#' dwishart(W, 4.5, diag(2), log = TRUE)
#' dwishart(W[, , 1], c(3, 4.5, 8), diag(2))  # one matrix, three degrees of freedom
#' dwishart(matrix(2), 3, matrix(1.5))  # the gamma density
#' dgamma(2, shape = 1.5, scale = 3)
dwishart <- function(X, nu, Sigma, log = FALSE) {
  if (is.matrix(X)) X <- array(X, c(dim(X), 1))
  if (is.numeric(Sigma) && is.null(dim(Sigma)) && length(Sigma) == 1) Sigma <- matrix(Sigma)
  check_arguments(c(log = "flag"))
  value <- .Call(`_scattershape_dwishart_log`, X, nu, Sigma)
  if (log) value else exp(value)
}

# Runs draw() with R's random-number state as stats' simulate() methods
# leave it: with `seed`, from set.seed(seed) and the caller's state restored
# afterwards; the result carries the state it started from as attribute
# "seed".
with_seed <- function(seed, draw) {
  if (!exists(".Random.seed", envir = globalenv(), inherits = FALSE)) stats::runif(1)
  if (is.null(seed)) {
    state <- get(".Random.seed", envir = globalenv())
    return(structure(draw(), seed = state))
  }
  saved <- get(".Random.seed", envir = globalenv())
  on.exit(assign(".Random.seed", saved, envir = globalenv()))
  set.seed(seed)
  structure(draw(), seed = structure(seed, kind = as.list(RNGkind())))
}

# `count` replicated data sets of the fit's n observations, the k-th from
# posterior draw k: p x p x n x count (Wishart) or n x count (gamma).
replicate_data <- function(fit, count) {
  n <- attr(fit, "n")
  keep <- seq_len(count)
  alpha <- fit$results$alpha_samples[keep]
  if (inherits(fit, "scattershape_gamma")) {
    mu <- fit$results$mu_samples[keep]
    return(matrix(stats::rgamma(n * count, shape = rep(alpha, each = n),
                                rate = rep(alpha / mu, each = n)), n, count))
  }
  mu <- fit$results$mu_samples[, , keep, drop = FALSE]
  out <- .Call(`_scattershape_predictive_wishart`, alpha, mu, n)
  labels <- dimnames(attr(fit, "data"))[[3]]
  dimnames(out) <- list(dimnames(mu)[[1]], dimnames(mu)[[2]], labels, NULL)
  out
}

check_draw_count <- function(x, name, fit) {
  check_count(x, name, length(fit$results$alpha_samples), "at most the number of posterior draws")
}

#' Replicated data from the posterior predictive distribution
#'
#' `simulate()` follows [stats::simulate()]: `nsim` replicated data sets,
#' each of the fit's n observations and each drawn from one posterior draw
#' \eqn{(\alpha, \mu)}{(alpha, mu)} (the first `nsim` draws; they are exact
#' and independent): Wishart with \eqn{2\alpha}{2 alpha} degrees of freedom
#' and mean \eqn{\mu}{mu}, or gamma with shape \eqn{\alpha}{alpha} and mean
#' \eqn{\mu}{mu} for the gamma model. With `seed` the draws start from
#' `set.seed(seed)` and R's random-number state is restored afterwards; the
#' result carries attribute `"seed"` as stats' methods set it.
#'
#' `posterior_predict()` gives the same draws in the layout of rstantools and
#' bayesplot: one posterior draw per row. When rstantools is installed it is
#' a method of `rstantools::posterior_predict()`. A predictive check
#' compares a statistic of the observations, here the log-determinants, with
#' the same statistic of each replicated data set:
#' ```
#' y <- apply(X, 3, function(x) determinant(x)$modulus)
#' yrep <- apply(posterior_predict(fit, ndraws = 100), c(1, 4),
#'               function(x) determinant(x)$modulus)
#' bayesplot::ppc_dens_overlay(y, yrep)
#' ```
#'
#' @param object A fit from [scatter_shape()] or [gamma_inference()].
#' @param nsim Number of replicated data sets: a whole number between 1 and
#'   the number of posterior draws.
#' @param seed `NULL`, or an integer passed to [set.seed()] first.
#' @param ndraws Number of replicated data sets (posterior draws): `NULL`
#'   for all, or a whole number between 1 and the number of draws.
#' @param draws The same as `ndraws`, under rstanarm's older name.
#' @param ... Not used: a warning names any argument given.
#' @return `simulate()`: for the Wishart model a p x p x n x nsim array
#'   (`[, , , k]` is data set k, laid out as the fit's observations), for the
#'   gamma model a data frame of n rows and columns `sim_1`, ..., `sim_nsim`.
#'   `posterior_predict()`: an ndraws x p x p x n array (Wishart) or an
#'   ndraws x n matrix (gamma), one draw per row.
#' @export
#' @examples
#' set.seed(1)
#' X <- stats::rWishart(30, 6, diag(2) / 6)
#' fit <- scatter_shape(X, 500)
#' dim(simulate(fit, nsim = 10, seed = 1))
#' yrep <- posterior_predict(fit, ndraws = 50)
#' dim(yrep)
#' # the log-determinants of the replicated data sets, one draw per row
#' dim(apply(yrep, c(1, 4), function(x) determinant(x)$modulus))
simulate.scattershape_fit <- function(object, nsim = 1, seed = NULL, ...) {
  check_dots("simulate()", c("object", "nsim", "seed"), ...)
  nsim <- check_draw_count(nsim, "nsim", object)
  with_seed(seed, function() {
    out <- replicate_data(object, nsim)
    if (inherits(object, "scattershape_gamma")) {
      return(stats::setNames(as.data.frame(out), paste0("sim_", seq_len(nsim))))
    }
    dimnames(out)[[4]] <- paste0("sim_", seq_len(nsim))
    out
  })
}

#' @rdname simulate.scattershape_fit
#' @export
posterior_predict <- function(object, ...) UseMethod("posterior_predict")

#' @rdname simulate.scattershape_fit
#' @export
posterior_predict.scattershape_fit <- function(object, ndraws = NULL, seed = NULL, draws = NULL, ...) {
  check_dots("posterior_predict()", c("object", "ndraws", "draws", "seed"), ...)
  if (!is.null(draws) && !is.null(ndraws)) {
    stop("give `ndraws` or its older name `draws`, not both.", call. = FALSE)
  }
  name <- if (is.null(draws)) "ndraws" else "draws"
  ndraws <- check_draw_count(ndraws %||% draws %||% length(object$results$alpha_samples), name,
                             object)
  out <- with_seed(seed, function() replicate_data(object, ndraws))
  if (inherits(object, "scattershape_gamma")) return(t(out))
  aperm(out, c(4, 1, 2, 3))
}

#' Pointwise log-likelihood, leave-one-out cross-validation and sample size
#'
#' `log_lik()` is the log-likelihood of each observation under each
#' posterior draw, the draws x observations matrix that the loo package
#' takes. It is computed on request from the observations the fit keeps a
#' reference to. `loo()` (a method of `loo::loo()`) runs Pareto-smoothed
#' importance sampling on it; the draws are independent, so their relative
#' efficiency is 1 for every observation, which the method passes on. The
#' same by hand, with loo 2.5 as with later versions:
#' `loo::loo(log_lik(fit), r_eff = rep(1, nobs(fit)))`. `nobs()` is the
#' number of observations.
#'
#' When rstantools is installed, `log_lik()` is `rstantools::log_lik()` with
#' a method for fits.
#'
#' @param object,x A fit from [scatter_shape()] or [gamma_inference()].
#' @param ... Passed on to `loo::loo()` by `loo()`; `log_lik()` and
#'   `nobs()` warn about any argument given.
#' @param r_eff Relative efficiency of the draws for each observation, as
#'   loo takes it: 1 (the default, right for independent draws) or one
#'   number per observation.
#' @return `log_lik()`: a draws x observations matrix; `loo()`: an object
#'   of class `loo`; `nobs()`: a whole number.
#' @export
#' @examples
#' set.seed(1)
#' fit <- gamma_inference(rgamma(30, 2), 200)
#' dim(log_lik(fit))
#' nobs(fit)
#' if (requireNamespace("loo", quietly = TRUE)) loo::loo(fit)
log_lik <- function(object, ...) UseMethod("log_lik")

#' @rdname log_lik
#' @export
log_lik.scattershape_fit <- function(object, ...) {
  check_dots("log_lik()", "object", ...)
  data <- attr(object, "data")
  if (is.null(data)) {
    stop("this fit was made from statistics: the observations, which the pointwise log-likelihood needs, are not available.",
         call. = FALSE)
  }
  if (inherits(object, "scattershape_gamma")) {
    return(.Call(`_scattershape_log_lik_gamma`, object$results$alpha_samples,
                 object$results$mu_samples, data))
  }
  .Call(`_scattershape_log_lik_wishart`, object$results$alpha_samples, object$results$mu_samples,
        data)
}

#' @rdname log_lik
#' @exportS3Method loo::loo
loo.scattershape_fit <- function(x, ..., r_eff = 1) {
  log_likelihood <- log_lik(x)
  loo::loo(log_likelihood, r_eff = check_r_eff(r_eff, ncol(log_likelihood)), ...)
}

# The relative efficiency of the draws for each observation: 1 for exact,
# independent draws; a number is taken for every observation.
check_r_eff <- function(r_eff, n) {
  if (!is.numeric(r_eff) || !length(r_eff) %in% c(1, n) || anyNA(r_eff) || any(r_eff <= 0)) {
    stop(sprintf("`r_eff` must be a positive number or %d positive numbers, one per observation (got %s); the draws are independent, so 1 (the default) is right.",
                 n, describe_object(r_eff)), call. = FALSE)
  }
  rep_len(r_eff, n)
}

#' @rdname log_lik
#' @importFrom stats nobs
#' @export
nobs.scattershape_fit <- function(object, ...) {
  check_dots("nobs()", "object", ...)
  attr(object, "n")
}

#' The exact log marginal likelihood
#'
#' \eqn{\ln p(X)}{ln p(X)}, the logarithm of the probability density of the
#' data under the model and its proper prior, with \eqn{\mu}{mu} and
#' \eqn{\alpha}{alpha} integrated out: \eqn{\mu^{-1}}{mu^-1} in closed form, \eqn{\alpha}{alpha}
#' by the quadrature of the acceptance rate. It is what Bayes factors
#' compare: `logml(fit_1) - logml(fit_2)` for two models of the same data.
#' It needs a proper prior: `beta > 0` and `eta > 0` (the prior of
#' \eqn{\alpha}{alpha}), and `kappa >= 1` for the Wishart model (`kappa > 0`
#' for the gamma model), the bounds the fit itself requires of a proper
#' prior. Under the improper prior, or with `beta = 0` or `eta = 0`, the
#' marginal likelihood is not defined. The derivation is
#' in `vignette("scattershape")`.
#'
#' With `prior`, a prior from [learn_prior()], the marginal likelihood of
#' the fit's data is that under the learnt prior instead of the fit's own:
#' the same number as `logml()` of a fit made with `prior = ` or with the
#' prior's four settings.
#'
#' @param fit A fit from [scatter_shape()] or [gamma_inference()] (or from
#'   statistics) with a proper prior, or from [shared_shape()] (whose
#'   marginal likelihood is that of all its samples under one shared shape).
#' @param prior `NULL` (the fit's prior) or a prior from [learn_prior()] for
#'   the same model and dimension.
#' @return A number.
#' @export
#' @examples
#' set.seed(1)
#' x <- rgamma(20, 2)
#' logml(gamma_inference(x, 100, mu0 = 2, kappa = 1, beta = 1, eta = 0.5))
logml <- function(fit, prior = NULL) {
  if (inherits(fit, "scattershape_shared")) {
    if (!is.null(prior)) {
      stop("a shared fit's marginal likelihood is under its own prior: refit with shared_shape(prior = ) instead of giving `prior` here.",
           call. = FALSE)
    }
    return(shared_logml(fit))
  }
  if (!inherits(fit, "scattershape_fit")) stop("`fit` must be a fit from scatter_shape() or gamma_inference().", call. = FALSE)
  model <- if (inherits(fit, "scattershape_gamma")) "gamma" else "wishart"
  prior <- if (is.null(prior)) attr(fit, "prior") else {
    c(learnt_prior_arguments(prior, c(none = FALSE), model, attr(fit, "p"), NULL), improper = FALSE)
  }
  if (prior$improper || !isTRUE(prior$beta > 0 && prior$eta > 0 && prior$kappa > 0)) {
    stop(sprintf("the marginal likelihood is defined only under a proper prior: fit with beta > 0, eta > 0 and %s (the improper prior's normalising constant does not exist).",
                 if (inherits(fit, "scattershape_gamma")) "kappa > 0" else "kappa >= 1"),
         call. = FALSE)
  }
  s <- fit$statistics
  n <- attr(fit, "n")
  if (inherits(fit, "scattershape_gamma")) {
    return(.Call(`_scattershape_logml_gamma`, n, s$xbar, s$log_det_geometric_mean, prior$mu0,
                 prior$beta, prior$eta, prior$kappa))
  }
  .Call(`_scattershape_logml_wishart`, n, unname(s$xbar), s$log_det_geometric_mean, prior$mu0,
        prior$beta, prior$eta, prior$kappa)
}
