#' Log marginal posterior of the Wishart shape
#'
#' The logarithm, up to an additive constant, of the marginal posterior
#' density of the shape \eqn{\alpha}{alpha} (the mean \eqn{\mu}{mu} integrated out) for a
#' sample of \eqn{n} observations that are Wishart with \eqn{2\alpha}{2 alpha} degrees of
#' freedom and mean \eqn{\mu}{mu}. `lfafun_improper()` is for the improper prior,
#' `lfafun_proper()` for the proper prior with hyper-parameters `beta`, `eta`,
#' `kappa` and prior mean `mu0` (entering through `ldet_mu0` and the
#' log-determinant of \eqn{\hat\mu = (n \bar X + \kappa \mu_0)/(n + \kappa)}{muhat = (n xbar + kappa mu0)/(n + kappa)}).
#'
#' Both return `-Inf`, not an error, for an `alpha` outside the domain
#' \eqn{\alpha > (p - 1)/2}{alpha > (p - 1)/2} or not finite.
#'
#' @param alpha Shape(s) at which to evaluate: a number or a numeric vector
#'   (for example a grid, to plot the log posterior).
#' @param n Number of observations (at least 2).
#' @param p Dimension of the observations (at least 2).
#' @param xbar Entry-wise mean of the observations, a p x p matrix.
#' @param ldetxbarg Mean log-determinant of the observations.
#' @param ldet_muhat Log-determinant of the posterior weighted mean.
#' @param ldet_mu0 Log-determinant of the prior mean.
#' @param beta,eta,kappa Prior hyper-parameters: \eqn{\alpha - (p-1)/2}{alpha - (p-1)/2} has
#'   prior density proportional to \eqn{x^{\beta-1} e^{-\beta\eta\alpha}}{x^(beta-1) exp(-beta eta alpha)}, and
#'   `kappa` is the weight of `mu0` in pseudo-observations. `beta` and `eta`
#'   must be non-negative and `kappa` 0 or at least 1 (the fits take 0 only
#'   with the improper prior).
#' @return A number for each element of `alpha`. The arguments are checked as
#'   the fits check them: `xbar` symmetric and positive definite, `ldetxbarg`
#'   at most its log-determinant, and `ldet_muhat` at least
#'   \eqn{(n\,\mathrm{ldetxbarg} + \kappa\,\mathrm{ldet\_mu0})/(n + \kappa)}{(n ldetxbarg + kappa ldet_mu0) / (n + kappa)}
#'   (log det is concave): no sample gives less.
#' @name lfafun
#' @examples
#' X <- stats::rWishart(20, 6, diag(2))
#' s <- wishart_stats(X)
#' lfafun_improper(3, 20, 2, s$xbar, s$ldetxbarg)
#' lfafun_proper(3, 20, 2, ldet((20 * s$xbar + diag(2)) / 21), s$ldetxbarg, 0, 2, 1, 1)
NULL

#' @rdname lfafun
#' @family pipeline stages
#' @export
lfafun_improper <- function(alpha, n, p, xbar, ldetxbarg) {
  check_arguments(c(alpha = "numbers", n = "whole", p = "whole", xbar = "matrix",
                    ldetxbarg = "number"))
  over_alpha(alpha, function(a) .Call(`_scattershape_lfafun_improper`, a, n, p, xbar, ldetxbarg))
}

#' @rdname lfafun
#' @family pipeline stages
#' @export
lfafun_proper <- function(alpha, n, p, ldet_muhat, ldetxbarg, ldet_mu0, beta, eta, kappa) {
  check_arguments(c(alpha = "numbers", n = "whole", p = "whole", ldet_muhat = "number",
                    ldetxbarg = "number", ldet_mu0 = "number", beta = "number", eta = "number",
                    kappa = "number"))
  over_alpha(alpha, function(a) {
    .Call(`_scattershape_lfafun_proper`, a, n, p, ldet_muhat, ldetxbarg, ldet_mu0, beta, eta, kappa)
  })
}

# The native routine for each element of alpha.
over_alpha <- function(alpha, f) {
  if (length(alpha) == 1) return(f(alpha))
  vapply(alpha, f, numeric(1), USE.NAMES = FALSE)
}

#' Posterior mode of the Wishart shape by EM
#'
#' Finds the mode of the marginal posterior of \eqn{\alpha}{alpha} by an EM iteration
#' that treats \eqn{\mu^{-1}}{mu^-1} as missing data, each M-step a bracketed Newton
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
#' @family pipeline stages
#' @export
#' @examples
#' X <- stats::rWishart(30, 8, diag(3))
#' s <- wishart_stats(X)
#' mode_alphaEM(30, 3, s$xbar, s$ldetxbarg)
mode_alphaEM <- function(n, p, xbar, ldetxbarg, mu0 = NULL, beta = 0, eta = 1, kappa = 0,
                         tol = 1e-8, verbose = FALSE, max_em_iter = 1000L,
                         max_nr_iter = 100L) {
  check_arguments(c(n = "whole", p = "whole", xbar = "matrix", ldetxbarg = "number",
                    mu0 = "optional_matrix", beta = "number", eta = "number", kappa = "number",
                    tol = "number", verbose = "flag", max_em_iter = "whole",
                    max_nr_iter = "whole"))
  .Call(`_scattershape_mode_alphaEM`, n, p, xbar, ldetxbarg, mu0, beta, eta, kappa, tol,
        verbose, max_em_iter, max_nr_iter)
}

#' Random Wishart matrices
#'
#' Draws from the Wishart distribution with `nu` degrees of freedom and scale
#' `Sigma` (mean `nu * Sigma`) by the Bartlett decomposition, using R's random
#' number generator: results follow [set.seed()]. Unlike
#' [stats::rWishart()], any real `nu > p - 1` is accepted.
#'
#' The arguments are `(n, p, nu, Sigma)`: the dimension `p` comes second,
#' where [stats::rWishart()] takes `(n, df, Sigma)`. A call in
#' `stats::rWishart()`'s order (a matrix in third place and no fourth
#' argument) is refused with a message that shows the call in this order.
#'
#' @param n Number of draws (at least 1).
#' @param p Dimension (at least 2).
#' @param nu Degrees of freedom, greater than `p - 1`.
#' @param Sigma Scale matrix, p x p, symmetric (to rounding) and positive definite.
#' @return A p x p x n array, one draw per slice.
#' @family pipeline stages
#' @export
#' @examples
#' set.seed(1)
#' W <- rwishart(1000, 2, 5, diag(2))
#' apply(W, c(1, 2), mean)  # close to 5 * diag(2)
#' dim(rwishart(1, 2, 5, diag(2)))
rwishart <- function(n, p, nu, Sigma) {
  if (missing(Sigma) && is.matrix(nu)) {
    stop(sprintf(paste0(
      "rwishart() takes (n, p, nu, Sigma), where stats::rWishart() takes (n, df, Sigma): ",
      "for this call write rwishart(%s, %d, %s, Sigma)."),
      format(n), nrow(nu), format(p)), call. = FALSE)
  }
  check_arguments(c(n = "whole", p = "whole", nu = "number", Sigma = "matrix"))
  # The native generator needs two draws or more; a single draw is the
  # first of two (the second's random numbers are spent).
  if (isTRUE(n == 1)) return(.Call(`_scattershape_rwishart`, 2L, p, nu, Sigma)[, , 1, drop = FALSE])
  .Call(`_scattershape_rwishart`, n, p, nu, Sigma)
}

#' Rejection sampler of the Wishart shape and mean
#'
#' Draws `nsamp` pairs \eqn{(\alpha, \mu)}{(alpha, mu)} from the joint posterior: \eqn{\alpha}{alpha}
#' from its marginal posterior by rejection sampling under the Gamma covering
#' density with shape `nu_star` and rate `lambda`, truncated to
#' \eqn{\alpha > (p - 1)/2}{alpha > (p - 1)/2}; \eqn{\mu}{mu} given each accepted \eqn{\alpha}{alpha} as the
#' inverse of a Wishart draw. Usually called through [scatter_shape()].
#'
#' @section Proposal generators:
#' Both generators propose \eqn{\alpha}{alpha} from the same truncated cover and
#' apply the same acceptance test, so the accepted draws have the same exact
#' distribution; they differ in speed and in the random numbers they use.
#'
#' * `"inversion"` (the default) inverts the cover's distribution function at
#'   a uniform rescaled above \eqn{P_0}{P0}, the cover's mass at or below
#'   \eqn{(p - 1)/2}{(p - 1)/2}, so that every proposal lies in the support. Under a
#'   given seed its draws are those of earlier versions of the package, bit
#'   for bit: choose it to reproduce stored results or scripts.
#' * `"direct"` draws each proposal from the untruncated cover with R's
#'   Gamma generator (that of [stats::rgamma()]) and discards those at or
#'   below \eqn{(p - 1)/2}{(p - 1)/2} before the acceptance test; the proposals kept are
#'   exactly the truncated cover's. The cover's mode lies above the bound and
#'   its shape is at least 1, so \eqn{P_0 < 1/2}{P0 < 1/2}: fewer than half the
#'   proposals are discarded on average. It skips the inversion, the
#'   costliest step for small p, and evaluates the log posterior by the
#'   recurrence of the log-gamma function (the same function, rounded
#'   differently): several times faster for p up to 4, about 1.5 times at
#'   p = 10, little faster at p = 30, where drawing \eqn{\mu}{mu} dominates.
#'   Reproducible under [set.seed()], with draws other than those of
#'   `"inversion"`. Choose it for speed: many draws, many groups.
#'
#' Both rates are per raw proposal. The empirical rate is `nsamp` over the
#' number of proposals made, discarded `"direct"` proposals counting as
#' rejections. The theoretical rate is the probability that one proposal is
#' accepted: for `"inversion"` \eqn{I\,g_T(\hat\alpha)}{I g_T(ahat)}, with \eqn{I}{I} the
#' integral of \eqn{\exp(\log f(\alpha) - \log f(\hat\alpha))}{exp(log f(alpha) - log f(ahat))} (by quadrature)
#' and \eqn{g_T}{g_T} the truncated cover's density; for `"direct"`
#' \eqn{(1 - P_0)}{(1 - P0)} times that.
#'
#' @section Near the bound:
#' For \eqn{n \ge 2} the posterior vanishes at the bound like
#' \eqn{t^{e_0}}, \eqn{t = \alpha - (p - 1)/2}, with \eqn{e_0 = n - 1}
#' under the improper prior (\eqn{n + \beta - 1}, plus 1 when
#' \eqn{\kappa = 1}, under the proper prior). When the mode lies so close
#' to the bound that the Gamma cover in \eqn{\alpha} is more than twice as
#' wide as a Gamma density in \eqn{t} with shape \eqn{e_0 + 1} and its mode
#' at \eqn{\hat t = \hat\alpha - (p - 1)/2}, and that density is checked
#' to cover the posterior, \eqn{t} is proposed from it instead (by either
#' generator; nothing is discarded): the acceptance rate then stays high
#' however close the mode is to the bound, and the theoretical rate is
#' \eqn{I\,g(\hat t)} for this density \eqn{g}. Away from the bound the
#' cover and the draws are those described above.
#'
#' @inheritParams mode_alphaEM
#' @param ahat Posterior mode of alpha (element 1 of [mode_alphaEM()]).
#' @param mxlfa Log marginal posterior at the mode (element 2 of [mode_alphaEM()]).
#' @param lambda,nu_star Rate and shape of the covering Gamma density.
#' @param nsamp Number of pairs to draw.
#' @param proposal How proposals of alpha are drawn: `"inversion"` (the
#'   default) or `"direct"`; see the section Proposal generators.
#' @return A list with `alpha_sample` (numeric vector), `mu_sample` (p x p x
#'   nsamp array), `empirical_acpt_rate` (`nsamp` over the number of
#'   proposals) and `theoretical_acpt_rate` (the acceptance probability of a
#'   proposal, computed by quadrature).
#' @family pipeline stages
#' @export
#' @examples
#' set.seed(1)
#' X <- stats::rWishart(30, 8, diag(2) / 8)
#' s <- wishart_stats(X)
#' m <- mode_alphaEM(30, 2, s$xbar, s$ldetxbarg)
#' lambda <- 30 * (ldet(s$xbar) - s$ldetxbarg)
#' draws <- rejection_sampler(m[1], m[2], lambda, 1 + m[1] * lambda, 2, 30,
#'                            s$xbar, s$ldetxbarg, NULL, 0, 1, 0, 100)
#' summary(draws$alpha_sample)
rejection_sampler <- function(ahat, mxlfa, lambda, nu_star, p, n, xbar, ldetxbarg, mu0 = NULL,
                              beta = 0, eta = 1, kappa = 0, nsamp = 1000L,
                              proposal = c("inversion", "direct")) {
  check_arguments(c(ahat = "number", mxlfa = "number", lambda = "number", nu_star = "number",
                    p = "whole", n = "whole", xbar = "matrix", ldetxbarg = "number",
                    mu0 = "optional_matrix", beta = "number", eta = "number", kappa = "number",
                    nsamp = "whole"))
  routine <- if (proposal_choice(proposal) == "direct") {
    `_scattershape_rejection_sampler_direct`
  } else {
    `_scattershape_rejection_sampler`
  }
  .Call(routine, ahat, mxlfa, lambda, nu_star, p, n, xbar, ldetxbarg, mu0, beta, eta, kappa,
        nsamp)
}

# The proposal generator asked for: the first choice when left at its default.
proposal_choice <- function(proposal) {
  choices <- c("inversion", "direct")
  if (identical(proposal, choices)) return(choices[1])
  if (!is.character(proposal) || length(proposal) != 1 || !proposal %in% choices) {
    stop(sprintf("`proposal` must be \"inversion\" or \"direct\", not %s.", deparse1(proposal)),
         call. = FALSE)
  }
  proposal
}

#' Posterior inference on the shape and mean of a sample of SPD matrices
#'
#' Runs the whole pipeline on a sample of symmetric positive definite
#' matrices: the sample statistics, the posterior mode of the shape
#' \eqn{\alpha}{alpha} by EM, and `nsamp` exact, independent draws of
#' \eqn{(\alpha, \mu)}{(alpha, mu)} from the joint posterior by rejection sampling. The
#' observations are modelled as Wishart with \eqn{2\alpha}{2 alpha} degrees of freedom
#' and mean \eqn{\mu}{mu}: a larger \eqn{\alpha}{alpha} means observations closer to
#' their mean.
#'
#' With the defaults (`mu0 = NULL`, `beta = 0`, `eta = 1`, `kappa = 0`) the
#' improper prior is used. Giving `kappa` (and optionally `mu0`, `beta`,
#' `eta`) selects the proper prior: \eqn{\alpha - (p-1)/2}{alpha - (p-1)/2} with density
#' proportional to \eqn{x^{\beta-1}e^{-\beta\eta\alpha}}{x^(beta-1) exp(-beta eta alpha)}, and \eqn{\mu^{-1}}{mu^-1}
#' given \eqn{\alpha}{alpha} Wishart with \eqn{2\kappa\alpha}{2 kappa alpha} degrees of freedom
#' and mean \eqn{\mu_0^{-1}}{mu0^-1}, so that `kappa` (at least 1) counts prior
#' pseudo-observations centred on `mu0`, which must then be given, on the
#' scale of the data. The prior of \eqn{\alpha}{alpha} is
#' proper only when `beta > 0` and `eta > 0`; `eta = 0` with `beta > 0` is
#' accepted and reported as an improper prior of \eqn{\alpha}{alpha}
#' ([prior_summary()] lists every setting and what it means).
#'
#' @section The prior's scale: A proper prior on mu (`kappa > 0`) needs
#'   `mu0`: a prior centred on the identity is on no data's scale, and the
#'   posterior of \eqn{\alpha}{alpha} would change with the unit the data
#'   were recorded in. Without `mu0` the call is an error that says what to
#'   give. `mu0 = "identity"` (or `diag(p)`) asks for the identity on
#'   purpose, as earlier versions used it by default; when it is far from
#'   the data's scale, that is when the mean log-eigenvalue of the sample
#'   mean, \eqn{\ln|\bar X| / p}{ln|xbar| / p}, is more than `log(100)`
#'   from 0, `mu0 = "identity"` gives a warning of class
#'   `scattershape_prior_scale_warning`. With no guess of `mu0`, learn the
#'   prior from many groups with [learn_prior()] and pass it as `prior = `.
#'
#' @section Variables by name: When the observations (the elements of a
#'   list) or `mu0` carry dimnames, they are matched to the first
#'   observation's: a permutation is reordered, with a message; other names
#'   are an error naming the observation. Without dimnames, position is all.
#'
#' Only `X` and `nsamp` can be given by position; everything else by name.
#' Before the computation, every observation is checked: finite, symmetric
#' (to rounding) and positive definite, with an error naming the offending
#' observations. Row and column names of the observations carry through to
#' the draws of `mu` and the summaries.
#'
#' @param X The observations: a p x p x n numeric array (one observation per
#'   slice) or a list of p x p matrices.
#' @param nsamp Number of posterior draws.
#' @param ... Not used: an error when given, so that prior settings are
#'   never taken for something else by position.
#' @param mu0 Prior mean of mu, a symmetric positive definite p x p matrix
#'   on the scale of the data (needed with `kappa > 0`), `"identity"`, or
#'   `NULL` (no prior mean: the improper prior).
#' @param prior `NULL`, or a prior from [learn_prior()] for the same model
#'   and p: its `mu0`, `kappa`, `beta` and `eta` are used, exactly as if
#'   given as those four settings (which may then not be given).
#' @inheritParams mode_alphaEM
#' @param proposal How the sampler draws its proposals of alpha:
#'   `"inversion"` (the default, whose draws are those of earlier versions)
#'   or `"direct"` (faster, the same posterior, other draws); see
#'   [rejection_sampler()]'s section Proposal generators. The fit records the
#'   choice; `print()` and `summary()` mention `"direct"`.
#' @param on_failure What a failed computation (an EM iteration that does
#'   not converge, a mode on the boundary, ...) does: `"error"` signals an
#'   error of class `scattershape_error`; `"list"` raises a warning and
#'   returns `list(error = message)`, for code that carries on (batches).
#' @return A fit of class `scattershape_wishart` (and `scattershape_fit`):
#'   a list with `results` (`alpha_samples`, `mu_samples` (a p x p x nsamp
#'   array), `ahat`, `theoretical_acpt_rate`, `empirical_acpt_rate`) and
#'   `statistics` (`xbar`, `muhat`, `log_det_geometric_mean`, `cover_shape`,
#'   `cover_rate`, `elapsed_seconds`), with the methods of [fit-methods] and
#'   [fit-draws].
#' @seealso [gamma_inference()] for positive numbers (p = 1).
#' @family pipeline stages
#' @export
#' @examples
#' set.seed(1)
#' X <- stats::rWishart(40, 10, diag(3) / 10)
#' fit <- scatter_shape(X, 500)
#' fit
#' # a proper prior: 2 pseudo-observations centred on a guess in the data's unit
#' scatter_shape(X, 500, kappa = 2, mu0 = diag(3))
scatter_shape <- function(X, nsamp = 4000L, ..., mu0 = NULL, beta = 0, eta = 1, kappa = 0,
                          prior = NULL, tol = 1e-8, verbose = FALSE, max_em_iter = 1000L,
                          max_nr_iter = 100L, proposal = c("inversion", "direct"),
                          on_failure = c("error", "list")) {
  check_no_extra_arguments(...)
  proposal <- proposal_choice(proposal)
  on_failure <- check_choice(on_failure, c("error", "list"), "on_failure")
  X <- as_observation_array(X)
  # One pass checks every observation and computes the statistics, from
  # which the fit runs: the data are read once, and never copied.
  pass <- observation_pass(X)
  nsamp <- check_nsamp(nsamp)
  # The settings the call resolves to (a learnt prior's, "identity") stand for the arguments.
  settings <- prior_arguments(prior, mu0, beta, eta, kappa, c(mu0 = !is.null(mu0), beta = !missing(beta),
           eta = !missing(eta), kappa = !missing(kappa)), "wishart", dim(X)[1], dimnames(X)[1:2])
  list2env(settings[c("mu0", "beta", "eta", "kappa")], environment())
  check_arguments(c(mu0 = "optional_matrix", beta = "number", eta = "number", kappa = "number",
                    tol = "number", verbose = "flag", max_em_iter = "whole",
                    max_nr_iter = "whole"), p = dim(X)[1])
  check_prior_weight(!is.null(mu0) || settings$identity, kappa)
  routine <- if (proposal == "direct") {
    `_scattershape_scatter_shape_stats_direct`
  } else {
    `_scattershape_scatter_shape_stats`
  }
  xbar <- pass$xbar
  dim(xbar) <- dim(xbar)[1:2]
  fit <- run_driver(function() {
    .Call(routine, pass$n, xbar, pass$ldetxbarg, mu0, beta, eta, kappa, nsamp, tol, verbose,
          max_em_iter, max_nr_iter)
  }, on_failure, sys.call())
  fit <- as_fit(fit, "wishart", n = dim(X)[3], p = dim(X)[1],
                prior = wishart_prior_settings(mu0, beta, eta, kappa, settings$given),
                names = dimnames(X)[1:2], data = X, proposal = proposal)
  fit_made(fit, match.call(), settings$given[["mu0"]] && !settings$identity)
}
