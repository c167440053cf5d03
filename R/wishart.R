#' Log marginal posterior of the Wishart shape
#'
#' The logarithm, up to an additive constant, of the marginal posterior
#' density of the shape \eqn{\alpha} (the mean \eqn{\mu} integrated out) for a
#' sample of \eqn{n} observations that are Wishart with \eqn{2\alpha} degrees of
#' freedom and mean \eqn{\mu}. `lfafun_improper()` is for the improper prior,
#' `lfafun_proper()` for the proper prior with hyper-parameters `beta`, `eta`,
#' `kappa` and prior mean `mu0` (entering through `ldet_mu0` and the
#' log-determinant of \eqn{\hat\mu = (n \bar X + \kappa \mu_0)/(n + \kappa)}).
#'
#' Both return `-Inf`, not an error, for an `alpha` outside the domain
#' \eqn{\alpha > (p - 1)/2} or not finite.
#'
#' @param alpha Shape at which to evaluate.
#' @param n Number of observations (at least 2).
#' @param p Dimension of the observations (at least 2).
#' @param xbar Entry-wise mean of the observations, a p x p matrix.
#' @param ldetxbarg Mean log-determinant of the observations.
#' @param ldet_muhat Log-determinant of the posterior weighted mean.
#' @param ldet_mu0 Log-determinant of the prior mean.
#' @param beta,eta,kappa Prior hyper-parameters: \eqn{\alpha - (p-1)/2} has
#'   prior density proportional to \eqn{x^{\beta-1} e^{-\beta\eta\alpha}}, and
#'   `kappa` is the weight of `mu0` in pseudo-observations.
#' @return A single number.
#' @name lfafun
#' @examples
#' X <- stats::rWishart(20, 6, diag(2))
#' s <- wishart_stats(X)
#' lfafun_improper(3, 20, 2, s$xbar, s$ldetxbarg)
#' lfafun_proper(3, 20, 2, ldet((20 * s$xbar + diag(2)) / 21), s$ldetxbarg, 0, 2, 1, 1)
NULL

#' @rdname lfafun
#' @export
lfafun_improper <- function(alpha, n, p, xbar, ldetxbarg) {
  .Call(`_scattershape_lfafun_improper`, alpha, n, p, xbar, ldetxbarg)
}

#' @rdname lfafun
#' @export
lfafun_proper <- function(alpha, n, p, ldet_muhat, ldetxbarg, ldet_mu0, beta, eta, kappa) {
  .Call(`_scattershape_lfafun_proper`, alpha, n, p, ldet_muhat, ldetxbarg, ldet_mu0,
        beta, eta, kappa)
}

#' Posterior mode of the Wishart shape by EM
#'
#' Finds the mode of the marginal posterior of \eqn{\alpha} by an EM iteration
#' that treats \eqn{\mu^{-1}} as missing data, each M-step a bracketed Newton
#' iteration. The improper prior is used exactly when `mu0` is `NULL` and
#' `beta = 0`, `eta = 1`, `kappa = 0`; any other combination selects the
#' proper prior, centred on the identity when `mu0` is `NULL`.
#'
#' @inheritParams lfafun
#' @param mu0 Prior mean, a symmetric positive definite p x p matrix, or `NULL`.
#' @param tol Convergence tolerance (positive).
#' @param verbose Print one trace line per EM iteration.
#' @param max_em_iter Largest number of EM iterations.
#' @param max_nr_iter Largest number of Newton steps in one M-step.
#' @return An unnamed numeric vector `c(ahat, mxlfa)`: the mode and the log
#'   marginal posterior there.
#' @export
#' @examples
#' X <- stats::rWishart(30, 8, diag(3))
#' s <- wishart_stats(X)
#' mode_alphaEM(30, 3, s$xbar, s$ldetxbarg)
mode_alphaEM <- function(n, p, xbar, ldetxbarg, mu0 = NULL, beta = 0, eta = 1, kappa = 0,
                         tol = 1e-8, verbose = FALSE, max_em_iter = 1000L,
                         max_nr_iter = 100L) {
  .Call(`_scattershape_mode_alphaEM`, n, p, xbar, ldetxbarg, mu0, beta, eta, kappa, tol,
        verbose, max_em_iter, max_nr_iter)
}
