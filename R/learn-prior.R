# Empirical Bayes across groups: the proper prior under which the groups of a
# statistics table are most probable (type-II maximum likelihood). The sum of
# the groups' exact log marginal likelihoods and its gradient come from one
# native pass over the groups; R only drives the optimiser and words the result.

#' Learn the prior from many groups (empirical Bayes)
#'
#' Finds the proper prior that makes the groups of a statistics table most
#' probable: the hyper-parameters (`mu0`, `kappa`, `beta`, `eta`) that
#' maximise the sum over groups of their exact log marginal likelihoods, the
#' quantity [logml()] gives for one group. Under the prior,
#' \eqn{\alpha - (p - 1)/2}{alpha - (p - 1)/2} is Gamma with shape `beta` and rate
#' `beta * eta`, and given \eqn{\alpha}{alpha}, \eqn{\mu^{-1}}{mu^-1} is Wishart with
#' \eqn{2 \kappa \alpha}{2 kappa alpha} degrees of freedom and mean \eqn{\mu_0^{-1}}{mu0^-1} (for
#' the gamma model \eqn{\alpha}{alpha} is Gamma(`beta`, `beta * eta`) and
#' \eqn{1/\mu}{1/mu} is Gamma with shape \eqn{\kappa\alpha}{kappa alpha} and mean `1 / mu0`).
#' Fitting each group under the learnt prior ([fit_groups()] with
#' `prior = `) pulls small, noisy groups towards what the population of
#' groups says.
#'
#' The optimisation runs on an unconstrained scale, so the prior is proper at
#' every step: the Cholesky factor of `mu0` with its diagonal on the log
#' scale (`log(mu0)` for the gamma model), `log(kappa - 1)`, `log(beta)` and
#' `log(eta)`. The standard errors come from the curvature of the objective
#' at its maximum on that scale, so they are the standard errors of
#' `log(kappa - 1)`, `log(beta)` and `log(eta)`. A maximum on the edge of the
#' parameter space (`kappa` at 1; `beta` running to 0, a prior on alpha so
#' weak that the groups' shapes look unrelated; `beta` or `kappa` running to
#' infinity, every group sharing one alpha or one mu) is reported in
#' `boundary`, and so is a maximum the data cannot tell from such an edge
#' (the objective there within 1.92, the 95% likelihood-ratio bound, of the
#' maximum); the standard errors of the parameters concerned are then not
#' meaningful. The search keeps `kappa` between 1 + 6e-6 and 8100 and `beta`
#' between 6e-6 and 1.2e6: beyond, the prior changes nothing a group can show
#' (and the terms of the marginal likelihood cancel to no digits left), so an
#' estimate at one of those ends is an edge.
#'
#' Groups whose `status` is not `"ok"` and groups of fewer than two
#' observations (whose marginal likelihood the mode finder does not serve)
#' are left out and counted.
#'
#' @param stats A table from [wishart_group_stats()], [gamma_group_stats()]
#'   or [group_stats_table()].
#' @param control A list of control settings for [stats::nlminb()].
#' @return An object of class `scattershape_prior`: a list with `mu0` (a
#'   p x p matrix with the dimnames of the data's means; a number for the
#'   gamma model), `kappa`, `beta`, `eta`, `log_ml` (the maximised sum of
#'   log marginal likelihoods), `groups_used`, `groups_left_out` (counts by
#'   reason: `status`, `too_small`), `se` (named `log_kappa_minus_1`,
#'   `log_beta`, `log_eta`: standard errors on those scales), `converged`,
#'   `message` (the optimiser's), `advice` (when the search did not
#'   converge: why, in words, naming the parameters that ran to an edge and
#'   the last group that could not be computed, and what to try; empty
#'   otherwise), `iterations`, `evaluations` (native passes
#'   over the groups, the Hessian's included), `boundary` (a character
#'   vector, empty when the maximum is interior), `model`, `p`, and `theta`
#'   (the maximiser on the optimisation scale).
#' @export
#' @examples
#' set.seed(1)
#' # 60 groups of 10, each with its own shape and mean
#' x <- unlist(lapply(1:60, function(g) {
#'   a <- rgamma(1, 8, 2)
#'   rgamma(10, shape = a, rate = a / rgamma(1, 10, 10))
#' }))
#' stats <- gamma_group_stats(x, group = rep(1:60, each = 10))
#' learn_prior(stats)
learn_prior <- function(stats, control = list()) {
  if (!inherits(stats, "scattershape_stats")) {
    stop("`stats` must be a table of sufficient statistics (from wishart_group_stats(), gamma_group_stats() or group_stats_table()).",
         call. = FALSE)
  }
  model <- attr(stats, "model")
  ok <- if (is.null(stats$status)) rep(TRUE, nrow(stats)) else stats$status == "ok"
  big_enough <- !is.na(stats$n) & stats$n >= 2
  used <- ok & big_enough
  left_out <- c(status = sum(!ok), too_small = sum(ok & !big_enough))
  if (!any(used)) {
    stop(sprintf("no group can inform the prior: %d group(s) with a status other than \"ok\", %d with fewer than two observations.",
                 left_out[["status"]], left_out[["too_small"]]), call. = FALSE)
  }
  n <- as.numeric(stats$n[used])
  ldetxbarg <- as.numeric(stats$ldetxbarg[used])
  if (model == "wishart") {
    first <- stats$xbar[used][[1]]
    p <- nrow(first)
    xbar <- array(as.numeric(unlist(stats$xbar[used])), c(p, p, sum(used)))
    start <- .Call(`_scattershape_prior_start_wishart`, n, xbar, ldetxbarg)
    routine <- `_scattershape_prior_objective_wishart`
    curvature <- `_scattershape_prior_curvature_wishart`
  } else {
    p <- 1L
    xbar <- as.numeric(stats$xbar[used])
    start <- .Call(`_scattershape_prior_start_gamma`, n, xbar, ldetxbarg)
    routine <- `_scattershape_prior_objective_gamma`
    curvature <- `_scattershape_prior_curvature_gamma`
  }

  # nlminb asks for the value, the gradient and the Hessian at the same point:
  # one native pass serves all three. A point where some group cannot be
  # computed has the value -Inf: nlminb then steps back, and the finite
  # stand-ins for its gradient and Hessian are never used for a step. The
  # last such failure is kept to explain a search that ends badly.
  passes <- 0L
  last <- NULL
  failure <- NULL
  evaluate <- function(theta) {
    if (is.null(last) || !identical(theta, last$theta)) {
      passes <<- passes + 1L
      out <- .Call(routine, theta, n, xbar, ldetxbarg, TRUE)
      if (!is.null(out$failure)) {
        failure <<- list(theta = theta, why = out$failure)
        out$gradient[] <- 0
        out$information[] <- 0
      }
      last <<- c(list(theta = theta), out)
    }
    last
  }
  minus_value <- function(theta) -evaluate(theta)$value
  minus_gradient <- function(theta) -evaluate(theta)$gradient
  information <- function(theta) evaluate(theta)$information
  # log(kappa - 1) and log(beta) stay within [-12, 9] and [-12, 14]: kappa
  # from 1 + 6e-6 to 8100 pseudo-observations, beta from 6e-6 to 1.2e6. Past
  # those edges the prior changes nothing a group can show (8100
  # pseudo-observations outweigh any group but huge ones; beta = 1.2e6 gives
  # alpha a relative spread of 0.1%), while the mode finder slows down and
  # the terms of ln p(X), each of the order of beta, cancel to no digits left.
  k <- length(start)
  lower <- c(rep(-Inf, k - 3), -12, -12, -Inf)
  upper <- c(rep(Inf, k - 3), 9, 14, Inf)
  start <- pmin(pmax(start, lower), upper)
  if (!is.finite(evaluate(start)$value)) {
    stop(sprintf("learn_prior cannot start: at the starting prior (%s) %s. Check that group, or leave it out.",
                 describe_theta(start, model), failure$why), call. = FALSE)
  }
  # Newton steps with the groups' summed outer products of scores in place of
  # the Hessian: a handful of steps when the groups follow the model. When
  # they do not, those products are no Hessian, and a quasi-Newton search
  # scaled by them finishes the work. An optimiser that stops on an error
  # keeps the best point it reached.
  search <- function(from, ...) {
    tryCatch(stats::nlminb(from, minus_value, ..., lower = lower, upper = upper),
             error = function(e) {
               list(par = last$theta, objective = -last$value, convergence = 1L,
                    iterations = 0L, message = conditionMessage(e))
             })
  }
  newton <- search(start, minus_gradient, information,
                   control = utils::modifyList(control, list(iter.max = 10L)))
  opt <- newton
  if (newton$convergence != 0) {
    scale <- sqrt(diag(information(newton$par)))
    if (!all(is.finite(scale) & scale > 0)) scale <- 1
    opt <- search(newton$par, minus_gradient, scale = scale, control = control)
    opt$iterations <- newton$iterations + opt$iterations
  }
  at_max <- evaluate(opt$par)
  if (!is.finite(at_max$value)) {
    opt$par <- start
    at_max <- evaluate(start)
    opt$convergence <- 1L
  }
  curve <- .Call(curvature, opt$par, n, xbar, ldetxbarg)
  passes <- passes + 1L + k
  se <- stats::setNames(curve$se[k - 2:0], c("log_kappa_minus_1", "log_beta", "log_eta"))

  mu0 <- at_max$mu0
  if (model == "wishart") dimnames(mu0) <- dimnames(first)
  # An edge is reported when the estimate runs to it, or when the data cannot
  # tell the maximum from it: the objective with log(kappa - 1) or log(beta)
  # moved out to the edge stays within 1.92 (the 95% likelihood-ratio bound)
  # of the maximum. Only coordinates whose standard error leaves that
  # possible (above 0.5, or none) cost a pass.
  edges <- list(kappa_at_1 = c(k - 2, lower[k - 2]), kappa_to_infinity = c(k - 2, upper[k - 2]),
                beta_to_0 = c(k - 1, lower[k - 1]), beta_to_infinity = c(k - 1, upper[k - 1]))
  runaway <- vapply(edges, function(edge) abs(opt$par[edge[1]] - edge[2]) < 0.01, NA)
  undecided <- vapply(names(edges), function(edge) {
    at <- edges[[edge]][1]
    spread <- se[[at - k + 3]]
    if (runaway[[edge]] || (is.finite(spread) && spread <= 0.5)) return(FALSE)
    theta <- replace(opt$par, at, edges[[edge]][2])
    passes <<- passes + 1L
    value <- .Call(routine, theta, n, xbar, ldetxbarg, FALSE)$value
    is.finite(value) && value > at_max$value - 1.92
  }, NA)
  boundary <- runaway | undecided
  converged <- opt$convergence == 0
  advice <- if (converged) character(0) else
    not_converged_advice(opt, names(runaway)[runaway], failure, model, control)
  if (!converged) warning(advice, call. = FALSE)
  structure(list(mu0 = mu0, kappa = at_max$kappa, beta = at_max$beta, eta = at_max$eta,
                 log_ml = at_max$value, groups_used = sum(used), groups_left_out = left_out,
                 se = se, converged = converged, message = opt$message, advice = advice,
                 iterations = opt$iterations, evaluations = passes,
                 boundary = names(boundary)[boundary], model = model, p = p, theta = opt$par),
            class = "scattershape_prior")
}

# The hyper-parameters at theta, in words for a message.
describe_theta <- function(theta, model) {
  k <- length(theta)
  sprintf("%skappa = %s, beta = %s, eta = %s",
          if (model == "gamma") sprintf("mu0 = %s, ", format(signif(exp(theta[1]), 3))) else "",
          format(signif(1 + exp(theta[k - 2]), 3)), format(signif(exp(theta[k - 1]), 3)),
          format(signif(exp(theta[k]), 3)))
}

# Why the search did not converge and what to try, in this package's words:
# the parameters that ran to an edge, the last group that could not be
# computed, and the optimiser's own verdict last.
not_converged_advice <- function(opt, runaway, failure, model, control) {
  k <- length(opt$par)
  why <- c(
    kappa_at_1 = "kappa ran to its lower edge 1 (the prior mean mu0 carries no weight: the groups' means look unrelated)",
    kappa_to_infinity = "kappa ran to its far edge 8100 (the groups may share one mean: fit them as one group, or give mu0 and kappa yourself)",
    beta_to_0 = "beta ran to its near edge 6e-6 (the groups' shapes look unrelated: fit them without a prior on alpha)",
    beta_to_infinity = "beta ran to its far edge 1.2e6 (the groups may share one alpha: fit them as one group, or give beta and eta yourself)")[runaway]
  if (abs(opt$par[k]) > 20) {
    why <- c(why, sprintf("eta ran to %s (the typical alpha is %s: check the scale and the zeros of the data)",
                          if (opt$par[k] > 0) "infinity" else "0",
                          if (opt$par[k] > 0) "at its least" else "unbounded"))
  }
  if (!is.null(failure)) {
    why <- c(why, sprintf("at %s, %s (such a group can be left out by setting its status)",
                          describe_theta(failure$theta, model), sub("[.]$", "", failure$why)))
  }
  if (length(why) == 0) {
    why <- sprintf("the search stopped after %d iterations; try control = list(iter.max = %d, eval.max = %d)",
                   opt$iterations, max(150L, 2L * (control$iter.max %||% 150L)),
                   max(200L, 2L * (control$eval.max %||% 200L)))
  }
  sprintf("learn_prior did not converge: %s. The estimates are where the search stopped (the optimiser said: %s).",
          paste(why, collapse = "; "), opt$message)
}

#' @export
print.scattershape_prior <- function(x, digits = 3, ...) {
  f <- function(v) format(signif(v, digits))
  b <- (x$p - 1) / 2
  left <- sum(x$groups_left_out)
  cat(sprintf("Prior learnt from %d group(s) (%s model%s): the proper prior that makes them most probable, sum of log marginal likelihoods %s.\n",
              x$groups_used, x$model, if (x$model == "wishart") sprintf(", p = %d", x$p) else "",
              format(round(x$log_ml, 2), nsmall = 2)))
  if (left > 0) {
    cat(sprintf("Left out: %d group(s) with a status other than \"ok\", %d with fewer than two observations.\n",
                x$groups_left_out[["status"]], x$groups_left_out[["too_small"]]))
  }
  if (x$model == "wishart") {
    cat("mu0, the typical mean matrix of the groups:\n")
    print(signif(x$mu0, digits))
  } else {
    cat(sprintf("mu0 = %s, the typical mean of the groups.\n", f(x$mu0)))
  }
  cat(sprintf("kappa = %s (se of log(kappa - 1): %s): mu0 weighs as much as %s observations in each group's posterior of mu.\n",
              f(x$kappa), f(x$se[["log_kappa_minus_1"]]), f(x$kappa)))
  shape <- if (x$model == "wishart") sprintf("alpha - %s", f(b)) else "alpha"
  cat(sprintf("beta = %s, eta = %s (se of log(beta): %s, of log(eta): %s): %s is Gamma with shape %s and rate %s across groups; the typical alpha is %s.\n",
              f(x$beta), f(x$eta), f(x$se[["log_beta"]]), f(x$se[["log_eta"]]), shape,
              f(x$beta), f(x$beta * x$eta), f(b + 1 / x$eta)))
  if (length(x$boundary) > 0) {
    words <- c(kappa_at_1 = "kappa is at, or cannot be told from, its lower bound 1 (mu0 weighs as little as allowed)",
               kappa_to_infinity = "kappa runs to, or cannot be told from, its far edge 8100 (the groups may share one mean)",
               beta_to_0 = "beta runs to, or cannot be told from, its near edge 6e-6 (the groups' shapes look unrelated: the prior on alpha is as weak as it can be)",
               beta_to_infinity = "beta runs to, or cannot be told from, its far edge 1.2e6 (the groups may share one alpha)")
    cat(sprintf("The maximum is on, or cannot be told from, the boundary: %s; the standard errors there are not meaningful.\n",
                paste(words[x$boundary], collapse = "; ")))
  }
  if (length(x$advice) > 0) cat(x$advice, "\n", sep = "")
  cat(sprintf("Optimiser: %s after %d iterations (%s); %d passes over the groups.\n",
              if (x$converged) "converged" else "did NOT converge", x$iterations, x$message,
              x$evaluations))
  invisible(x)
}

# The prior that fit_groups() applies to every group: NULL, a learnt prior,
# or one learnt now from the batch's own table.
batch_prior <- function(prior, stats, model, p, given) {
  if (is.null(prior)) return(NULL)
  learn <- identical(prior, "learn")
  if (!learn && !inherits(prior, "scattershape_prior")) {
    stop("`prior` must be a prior from learn_prior(), or \"learn\" to learn it from these groups.",
         call. = FALSE)
  }
  clash <- intersect(names(given), c("mu0", "beta", "eta", "kappa"))
  if (length(clash) > 0) {
    stop(sprintf("give the prior either as `prior` or as settings, not both (got `prior` and %s).",
                 paste(clash, collapse = ", ")), call. = FALSE)
  }
  if (learn) return(learn_prior(stats))
  if (prior$model != model || prior$p != p) {
    stop(sprintf("`prior` was learnt for the %s model with p = %d; these groups are for the %s model with p = %d.",
                 prior$model, prior$p, model, p), call. = FALSE)
  }
  prior
}

prior_settings <- function(prior) {
  list(mu0 = prior$mu0, beta = prior$beta, eta = prior$eta, kappa = prior$kappa)
}
