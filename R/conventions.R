# The conventions of rstanarm, brms, loo, posterior and broom for fits:
# intervals, information criteria, refits and tidy tables.

#' Intervals, information criteria, refits and tidy summaries of a fit
#'
#' * `posterior_interval()` gives central intervals of each variable of
#'   [as.matrix()][fit-draws] (alpha and the distinct entries of mu): a
#'   matrix with one row per variable and columns such as `5%` and `95%`, as
#'   rstanarm's method does (a method of `rstantools::posterior_interval()`
#'   when rstantools is installed).
#' * `waic()` (a method of `loo::waic()`) is the widely applicable
#'   information criterion of the pointwise log-likelihood [log_lik()].
#' * `loo_compare()` (a method of `loo::loo_compare()`) compares two or more
#'   fits of the same observations by [loo()][log_lik] (or by `waic()`).
#' * `update()` refits with changed settings or data: the fit's call with
#'   the arguments given replacing its own, evaluated anew (`mu0 = NULL`
#'   removes a setting).
#' * `tidy()` and `glance()` (methods of the generics package's generics,
#'   which broom re-exports) give a data frame of one row per variable
#'   (`term`, `estimate` the posterior mean, `std.error` the posterior sd,
#'   and `conf.low`, `conf.high` with `conf.int = TRUE`) and a one-row data
#'   frame of the fit (`nobs`, `ndraws`, `p`, `alpha_mode`, `prior`,
#'   `logml` under a proper prior, `acceptance_rate`).
#' * `rhat()` and `ess_bulk()` (methods of posterior's generics) work on
#'   the draws as one chain; as the draws are exact and independent, R-hat
#'   is 1 and the effective sample size the number of draws but for Monte
#'   Carlo noise: they diagnose nothing about this sampler and are given for
#'   code that asks every fit for them.
#' * `residuals()`, like `fitted()`, is an error: every observation has the
#'   same expected value, mu.
#'
#' @param object,x A fit from [scatter_shape()] or [gamma_inference()].
#' @param prob Probability mass of each central interval.
#' @param criterion `"loo"` (the default) or `"waic"`.
#' @param evaluate `FALSE` returns the call instead of the new fit.
#' @param conf.int,conf.level Add the central interval of mass `conf.level`.
#' @param ... For `loo_compare()` further fits; for `update()` the arguments
#'   to change; passed on to loo by `waic()`; otherwise not used (a warning
#'   names them).
#' @return See the list above.
#' @name fit-conventions
#' @examples
#' set.seed(1)
#' x <- rgamma(40, 2)
#' fit <- gamma_inference(x, 500)
#' posterior_interval(fit, prob = 0.8)
#' refit <- update(fit, mu0 = 2, kappa = 1)
#' if (requireNamespace("loo", quietly = TRUE)) {
#'   loo::waic(fit)
#'   loo::loo_compare(fit, refit)
#' }
#' if (requireNamespace("generics", quietly = TRUE)) {
#'   generics::tidy(fit, conf.int = TRUE)
#'   generics::glance(fit)
#' }
NULL

#' @rdname fit-conventions
#' @export
posterior_interval <- function(object, ...) UseMethod("posterior_interval")

#' @rdname fit-conventions
#' @export
posterior_interval.scattershape_fit <- function(object, prob = 0.9, ...) {
  check_dots("posterior_interval()", c("object", "prob"), ...)
  if (!is.numeric(prob) || length(prob) != 1 || is.na(prob) || prob <= 0 || prob >= 1) {
    stop(sprintf("`prob` must be a number between 0 and 1 (got %s).", describe_object(prob)),
         call. = FALSE)
  }
  probs <- c((1 - prob) / 2, (1 + prob) / 2)
  draws <- as.matrix(object)
  out <- t(apply(draws, 2, stats::quantile, probs = probs, names = FALSE))
  dimnames(out) <- list(colnames(draws), paste0(format(100 * probs, trim = TRUE), "%"))
  out
}

#' @rdname fit-conventions
#' @exportS3Method loo::waic
waic.scattershape_fit <- function(x, ...) loo::waic(log_lik(x), ...)

#' @rdname fit-conventions
#' @exportS3Method loo::loo_compare
loo_compare.scattershape_fit <- function(x, ..., criterion = c("loo", "waic")) {
  criterion <- check_choice(criterion, c("loo", "waic"), "criterion")
  fits <- list(x, ...)
  labels <- vapply(as.list(substitute(list(x, ...)))[-1], deparse1, character(1))
  names(fits) <- if (!is.null(names(fits))) ifelse(nzchar(names(fits)), names(fits), labels) else labels
  if (length(fits) < 2) stop("loo_compare() needs two fits or more.", call. = FALSE)
  is_fit <- vapply(fits, inherits, logical(1), "scattershape_fit")
  if (!all(is_fit)) {
    stop(sprintf("every argument of loo_compare() must be a fit (%s is not).",
                 name_list(names(fits)[!is_fit])), call. = FALSE)
  }
  counts <- vapply(fits, nobs, numeric(1))
  if (length(unique(counts)) > 1) {
    stop(sprintf("the fits have different numbers of observations (%s): loo_compare() compares fits of the same observations.",
                 name_list(counts)), call. = FALSE)
  }
  criteria <- lapply(fits, if (criterion == "loo") loo.scattershape_fit else waic.scattershape_fit)
  loo::loo_compare(criteria)
}

#' @rdname fit-conventions
#' @importFrom stats update
#' @export
update.scattershape_fit <- function(object, ..., evaluate = TRUE) {
  call <- attr(object, "call")
  if (is.null(call)) {
    stop("this fit keeps no call to update (it was made by fit_groups()): fit the group's statistics with scatter_shape_from_stats() or gamma_inference_from_stats().",
         call. = FALSE)
  }
  changes <- match.call(expand.dots = FALSE)$...
  if (length(changes) > 0 && (is.null(names(changes)) || any(!nzchar(names(changes))))) {
    stop("give the arguments update() changes by name (for example kappa = 2).", call. = FALSE)
  }
  for (name in names(changes)) call[name] <- list(changes[[name]])
  if (evaluate) eval(call, parent.frame()) else call
}

#' @rdname fit-conventions
#' @exportS3Method generics::tidy
tidy.scattershape_fit <- function(x, conf.int = FALSE, conf.level = 0.95, ...) {
  check_dots("tidy()", c("x", "conf.int", "conf.level"), ...)
  draws <- as.matrix(x)
  out <- data.frame(term = colnames(draws), estimate = unname(colMeans(draws)),
                    std.error = unname(apply(draws, 2, stats::sd)), stringsAsFactors = FALSE)
  if (isTRUE(conf.int)) {
    interval <- posterior_interval.scattershape_fit(x, prob = conf.level)
    out$conf.low <- unname(interval[, 1])
    out$conf.high <- unname(interval[, 2])
  }
  out
}

#' @rdname fit-conventions
#' @exportS3Method generics::glance
glance.scattershape_fit <- function(x, ...) {
  check_dots("glance()", "x", ...)
  prior <- attr(x, "prior")
  proper <- !prior$improper && isTRUE(prior$beta > 0 && prior$eta > 0 && prior$kappa > 0)
  data.frame(nobs = attr(x, "n"), ndraws = length(x$results$alpha_samples), p = attr(x, "p"),
             alpha_mode = x$results$ahat, prior = if (proper) "proper" else "improper",
             logml = if (proper) logml(x) else NA_real_,
             acceptance_rate = x$results$empirical_acpt_rate, stringsAsFactors = FALSE)
}

# A posterior diagnostic of each variable, the draws taken as one chain.
per_variable <- function(x, diagnostic) {
  draws <- as.matrix(x)
  apply(draws, 2, function(d) diagnostic(matrix(d, ncol = 1)))
}

#' @rdname fit-conventions
#' @exportS3Method posterior::rhat
rhat.scattershape_fit <- function(x, ...) {
  check_dots("rhat()", "x", ...)
  per_variable(x, posterior::rhat)
}

#' @rdname fit-conventions
#' @exportS3Method posterior::ess_bulk
ess_bulk.scattershape_fit <- function(x, ...) {
  check_dots("ess_bulk()", "x", ...)
  per_variable(x, posterior::ess_bulk)
}

#' @rdname fit-conventions
#' @importFrom stats residuals
#' @export
residuals.scattershape_fit <- function(object, ...) {
  stop("every observation has the same expected value, mu, so residuals have no meaning here: posterior_predict() gives replicated data and pp_check() compares them with the observations.",
       call. = FALSE)
}
