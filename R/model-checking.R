# Checking and comparing fitted models: the Wishart density, posterior
# predictive draws, the pointwise log-likelihood and the exact marginal
# likelihood.

#' The Wishart density
#'
#' The density of the Wishart distribution with `nu` degrees of freedom and
#' scale `Sigma` (mean `nu * Sigma`), with respect to the p (p + 1) / 2
#' distinct entries of a symmetric matrix, for any real `nu > p - 1`:
#' \deqn{\frac{|X|^{(\nu - p - 1)/2} e^{-\mathrm{tr}(\Sigma^{-1} X)/2}}{2^{\nu p/2} |\Sigma|^{\nu/2} \Gamma_p(\nu/2)}.}{|X|^((nu - p - 1)/2) exp(-tr(Sigma^-1 X)/2) / (2^(nu p/2) |Sigma|^(nu/2) Gamma_p(nu/2)).}
#' It is 0 off the positive definite matrices. For p = 1 it is the gamma
#' density with shape `nu / 2` and scale `2 * Sigma`.
#'
#' @param X A p x p matrix or a p x p x n array.
#' @param nu Degrees of freedom, greater than `p - 1`.
#' @param Sigma Scale matrix, p x p, symmetric positive definite.
#' @param log Return the logarithm of the density.
#' @return A number per matrix.
#' @export
#' @examples
#' set.seed(1)
#' W <- rwishart(3, 2, 4.5, diag(2))
#' dwishart(W, 4.5, diag(2), log = TRUE)
#' dwishart(matrix(2), 3, matrix(1.5))  # the gamma density
#' dgamma(2, shape = 1.5, scale = 3)
dwishart <- function(X, nu, Sigma, log = FALSE) {
  if (is.matrix(X)) X <- array(X, c(dim(X), 1))
  if (!is.matrix(Sigma) && length(Sigma) == 1) Sigma <- matrix(Sigma)
  value <- .Call(`_scattershape_dwishart_log`, X, nu, Sigma)
  if (log) value else exp(value)
}

#' Posterior predictive draws
#'
#' For each of the first `nsim` posterior draws \eqn{(\alpha, \mu)} of a fit,
#' one new observation from the model: Wishart with \eqn{2\alpha} degrees of
#' freedom and mean \eqn{\mu} (gamma with shape \eqn{\alpha} and mean
#' \eqn{\mu} for the gamma model). Reproducible under [set.seed()] or `seed`.
#'
#' A predictive check compares the observed log-determinants (or logs) with
#' replicated ones, for example with bayesplot:
#' ```
#' y <- apply(X, 3, function(x) determinant(x)$modulus)
#' rep <- simulate(fit, nsim = 100 * length(y))
#' yrep <- matrix(apply(rep, 3, function(x) determinant(x)$modulus), ncol = length(y))
#' bayesplot::ppc_dens_overlay(y, yrep)
#' ```
#'
#' @param object A fit from [scatter_shape()] or [gamma_inference()].
#' @param nsim Number of new observations (at most the number of draws).
#' @param seed `NULL`, or an integer passed to [set.seed()] first.
#' @param ... Ignored.
#' @return A p x p x nsim array (a numeric vector for the gamma model).
#' @export
#' @examples
#' set.seed(1)
#' fit <- scatter_shape(stats::rWishart(30, 6, diag(2) / 6), 500)
#' dim(simulate(fit, nsim = 10))
simulate.scattershape_fit <- function(object, nsim = 1, seed = NULL, ...) {
  draws <- length(object$results$alpha_samples)
  if (!is.numeric(nsim) || length(nsim) != 1 || nsim < 1 || nsim > draws) {
    stop(sprintf("`nsim` must be between 1 and the number of draws (%d).", draws), call. = FALSE)
  }
  if (!is.null(seed)) set.seed(seed)
  keep <- seq_len(nsim)
  alpha <- object$results$alpha_samples[keep]
  if (inherits(object, "scattershape_gamma")) {
    return(stats::rgamma(nsim, shape = alpha, rate = alpha / object$results$mu_samples[keep]))
  }
  mu <- object$results$mu_samples[, , keep, drop = FALSE]
  out <- .Call(`_scattershape_predictive_wishart`, alpha, mu)
  if (!is.null(dimnames(mu))) dimnames(out) <- c(dimnames(mu)[1:2], list(NULL))
  out
}

#' Pointwise log-likelihood
#'
#' The log-likelihood of each observation under each posterior draw, the
#' matrix that the loo package takes: `loo::loo(log_lik(fit), r_eff = 1)`
#' (the draws are independent, so their relative efficiency is 1). It is
#' computed on request from the observations the fit keeps a reference to.
#'
#' @param object A fit from [scatter_shape()] or [gamma_inference()].
#' @param ... Ignored.
#' @return A draws x observations matrix.
#' @export
#' @examples
#' set.seed(1)
#' fit <- gamma_inference(rgamma(30, 2), 200)
#' dim(log_lik(fit))
log_lik <- function(object, ...) UseMethod("log_lik")

#' @rdname log_lik
#' @export
log_lik.scattershape_fit <- function(object, ...) {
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

#' The exact log marginal likelihood
#'
#' \eqn{\ln p(X)}{ln p(X)}, the logarithm of the probability density of the
#' data under the model and its proper prior, with \eqn{\mu} and
#' \eqn{\alpha} integrated out: \eqn{\mu^{-1}} in closed form, \eqn{\alpha}
#' by the quadrature of the acceptance rate. It is what Bayes factors
#' compare: `logml(fit_1) - logml(fit_2)` for two models of the same data.
#' It needs a proper prior (`beta > 0`, `eta > 0` and `kappa > 0`); under the
#' improper prior the marginal likelihood is not defined. The derivation is
#' in `vignette("scattershape")`.
#'
#' @param fit A fit from [scatter_shape()] or [gamma_inference()] (or from
#'   statistics) with a proper prior.
#' @return A number.
#' @export
#' @examples
#' set.seed(1)
#' x <- rgamma(20, 2)
#' logml(gamma_inference(x, 100, mu0 = 2, kappa = 1, beta = 1, eta = 0.5))
logml <- function(fit) {
  prior <- attr(fit, "prior")
  if (!inherits(fit, "scattershape_fit")) stop("`fit` must be a fit from scatter_shape() or gamma_inference().", call. = FALSE)
  if (prior$improper || !isTRUE(prior$beta > 0 && prior$eta > 0 && prior$kappa > 0)) {
    stop("the marginal likelihood is defined only under a proper prior: fit with beta > 0, eta > 0 and kappa > 0 (the improper prior's normalising constant does not exist).",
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
