# Several samples, one shape: the shared-shape fit and the comparison of
# the three hypotheses about the samples' shapes and means. The native
# library computes; this file shapes the samples, resolves the prior and
# words what the native side reports about a sample.

#' One shape for several samples
#'
#' Fits the model in which K samples share one shape \eqn{\alpha}{alpha}
#' while each has its own mean \eqn{\mu_k}{mu_k}: are the samples equally
#' concentrated around their means? Given \eqn{\alpha}{alpha}, each
#' \eqn{\mu_k}{mu_k} has the prior it has in a single fit and is integrated
#' out in closed form, so the marginal posterior of the shared shape is the
#' prior of \eqn{\alpha}{alpha} times the product of the samples' own terms
#' (each sample's single-fit marginal posterior without its prior). Its
#' mode is found by a bracketed Newton iteration, \eqn{\alpha}{alpha} is drawn
#' exactly by rejection under a Gamma cover centred there, and each
#' \eqn{\mu_k}{mu_k} is drawn given each \eqn{\alpha}{alpha} from its own
#' conditional posterior, as in [scatter_shape()] and [gamma_inference()].
#'
#' With one sample the call is [scatter_shape()] (or [gamma_inference()])
#' on it: under the same seed the draws are those of the single fit.
#'
#' The prior (`mu0`, `beta`, `eta`, `kappa`, or `prior` from
#' [learn_prior()]) is the single fit's, the same for every sample. A
#' sample with fewer than two observations, an unusable observation (not
#' finite, not symmetric, not positive definite, numerically singular) or
#' only identical observations is an error that names the sample.
#'
#' @param samples A named list of samples: for the Wishart model each a p x
#'   p x n array or a list of p x p matrices; for the gamma model each a
#'   numeric vector of positive numbers. Or a statistics table from
#'   [wishart_group_stats()], [gamma_group_stats()] or
#'   [group_stats_table()], one row per sample.
#' @param nsamp Number of posterior draws.
#' @param ... Not used: an error when given.
#' @param mu0,beta,eta,kappa,prior The prior, as in [scatter_shape()] (for
#'   the gamma model `mu0` defaults to 1, as in [gamma_inference()]).
#' @param tol Relative tolerance of the mode search.
#' @param max_iter Largest number of steps of the mode search.
#' @return A fit of class `scattershape_shared`: a list with `results`
#'   (`alpha_samples`, `mu_samples` (a list with one element per sample, each
#'   as a single fit's `mu_samples`), `ahat`, `theoretical_acpt_rate`,
#'   `empirical_acpt_rate`) and `statistics` (`muhat` per sample, `mxlfa`,
#'   `cover_shape`, `cover_rate`, `elapsed_seconds`). Methods: `print()`,
#'   `summary()`, `plot()`, `as.matrix()`, `as.data.frame()`, the posterior
#'   package's `as_draws_*()`, and [logml()].
#' @seealso [compare_samples()] for the evidence for a shared shape.
#' @export
#' @examples
#' set.seed(1)
#' samples <- list(a = stats::rWishart(20, 8, diag(2) / 8),
#'                 b = stats::rWishart(30, 8, diag(2) / 4))
#' fit <- shared_shape(samples, 500)
#' fit
shared_shape <- function(samples, nsamp = 4000L, ..., mu0 = NULL, beta = 0, eta = 1, kappa = 0,
                         prior = NULL, tol = 1e-8, max_iter = 200L) {
  check_no_extra_arguments(...)
  s <- shared_samples(samples)
  nsamp <- check_nsamp(nsamp)
  given <- c(mu0 = !missing(mu0), beta = !missing(beta), eta = !missing(eta),
             kappa = !missing(kappa))
  if (s$model == "gamma" && !given[["mu0"]]) mu0 <- 1
  settings <- shared_prior(s, prior, mu0, beta, eta, kappa, given)
  check_arguments(c(tol = "number", max_iter = "whole"))
  fit <- if (length(s$labels) == 1) {
    single_as_shared(s, settings, nsamp, tol, sys.call())
  } else {
    routine <- if (s$model == "wishart") `_scattershape_shared_shape_wishart` else `_scattershape_shared_shape_gamma`
    shared_result(.Call(routine, as.integer(s$n), s$xbar, s$ldetxbarg, settings$native,
                        list(nsamp = nsamp, tol = tol, max_iter = max_iter)), s)
  }
  fit <- name_shared_draws(fit, s)
  structure(fit, class = "scattershape_shared", model = s$model, p = s$p,
            n = stats::setNames(s$n, s$labels), samples = s, prior = settings$prior,
            call = match.call())
}

#' Do samples share their shape? Bayes factors of three hypotheses
#'
#' Compares, by their exact log marginal likelihoods, three hypotheses
#' about K samples:
#' * `same`: one shape and one mean for all (the pooled sample);
#' * `shape`: one shape, a mean per sample ([shared_shape()]);
#' * `free`: a shape and a mean per sample (the sum of the single fits'
#'   [logml()]).
#'
#' Bayes factors between models with different numbers of parameters need
#' proper priors on those parameters: an improper prior's arbitrary constant
#' would count once per shape (or mean) and decide the answer. So the prior
#' of \eqn{\alpha}{alpha} must be proper (`beta > 0`, `eta > 0`), and that of
#' the means too (`kappa >= 1` for the Wishart model, `kappa > 0` for the
#' gamma model, with `mu0` on the data's scale), since `same` has one mean
#' where the others have K. A prior learnt from comparable data with
#' [learn_prior()] is a natural choice.
#'
#' As a descriptive complement, `ratios` holds the posterior draws of
#' \eqn{\alpha_k / \alpha_1}{alpha_k / alpha_1} (k = 2, ..., K) from the
#' samples' independent single fits: how much more (or less) concentrated
#' each sample is than the first.
#'
#' @inheritParams shared_shape
#' @param prior_probs Prior probabilities of `same`, `shape` and `free`
#'   (positive, normalised to sum to 1); equal by default.
#' @param nsamp Number of draws of each single fit for `ratios` (0: none).
#' @return An object of class `scattershape_comparison`: a list with
#'   `log_ml` (the three log marginal likelihoods), `bayes_factors` (a 3 x 3
#'   matrix, row over column), `posterior_probs`, `prior_probs`, `single`
#'   (each sample's own log marginal likelihood) and `ratios` (a matrix of
#'   draws, one column per sample after the first, or `NULL`).
#' @export
#' @examples
#' set.seed(1)
#' x <- list(a = rgamma(40, shape = 3, rate = 1), b = rgamma(40, shape = 3, rate = 0.5))
#' compare_samples(x, mu0 = 3, kappa = 1, beta = 1, eta = 0.5)
compare_samples <- function(samples, ..., mu0 = NULL, beta = 0, eta = 1, kappa = 0,
                            prior = NULL, prior_probs = c(same = 1, shape = 1, free = 1),
                            nsamp = 1000L) {
  check_no_extra_arguments(...)
  s <- shared_samples(samples)
  given <- c(mu0 = !missing(mu0), beta = !missing(beta), eta = !missing(eta),
             kappa = !missing(kappa))
  if (s$model == "gamma" && !given[["mu0"]]) mu0 <- 1
  settings <- shared_prior(s, prior, mu0, beta, eta, kappa, given)
  p <- settings$prior
  least_kappa <- if (s$model == "wishart") "kappa >= 1" else "kappa > 0"
  if (!isTRUE(p$beta > 0 && p$eta > 0) || !isTRUE(p$kappa > 0) || p$improper) {
    stop(sprintf(paste0(
      "compare_samples() needs a proper prior on alpha (beta > 0 and eta > 0) and on each mean ",
      "(%s, with mu0 on the data's scale): the hypotheses differ in their numbers of shapes and ",
      "means, and an improper prior's arbitrary constant would decide the Bayes factors ",
      "(got beta = %s, eta = %s, kappa = %s)."),
      least_kappa, format(p$beta), format(p$eta), format(p$kappa)), call. = FALSE)
  }
  prior_probs <- check_prior_probs(prior_probs)
  routine <- if (s$model == "wishart") `_scattershape_compare_samples_wishart` else `_scattershape_compare_samples_gamma`
  out <- .Call(routine, as.integer(s$n), s$xbar, s$ldetxbarg, settings$native)
  check_sample_fault(out, s)
  nsamp <- if (identical(nsamp, 0) || identical(nsamp, 0L)) 0L else check_nsamp(nsamp)
  names(out$single) <- s$labels
  log_ml <- out$log_ml
  # Differences of logarithms and a normalisation: derived, like a ratio of draws.
  bayes <- exp(outer(log_ml, log_ml, "-"))
  log_post <- log_ml + log(prior_probs)
  post <- exp(log_post - max(log_post))
  structure(list(log_ml = log_ml, bayes_factors = bayes, posterior_probs = post / sum(post),
                 prior_probs = prior_probs, single = out$single,
                 ratios = if (nsamp > 0 && length(s$labels) > 1) free_ratios(s, settings, nsamp)),
            class = "scattershape_comparison", model = s$model, p = s$p,
            n = stats::setNames(s$n, s$labels))
}

check_prior_probs <- function(prior_probs) {
  if (!is.numeric(prior_probs) || length(prior_probs) != 3 || anyNA(prior_probs) ||
      any(prior_probs <= 0) || any(!is.finite(prior_probs))) {
    stop("`prior_probs` must be three positive numbers: the prior probabilities of same, shape and free.",
         call. = FALSE)
  }
  stats::setNames(prior_probs / sum(prior_probs), c("same", "shape", "free"))
}

# alpha_k / alpha_1 from independent single fits of each sample.
free_ratios <- function(s, settings, nsamp) {
  alpha <- vapply(seq_along(s$labels), function(k) {
    single_fit(s, k, settings, nsamp, 1e-8, sys.call())$results$alpha_samples
  }, numeric(nsamp))
  ratios <- alpha[, -1, drop = FALSE] / alpha[, 1]
  colnames(ratios) <- sprintf("alpha[%s]/alpha[%s]", s$labels[-1], s$labels[1])
  ratios
}

# The samples as statistics: labels, model, p, n, xbar (p x p x K array or
# vector), ldetxbarg and the variables' names. A faulty sample is an error
# that names it.
shared_samples <- function(samples) {
  table <- if (inherits(samples, "scattershape_stats")) {
    samples
  } else if (is.list(samples) && !is.data.frame(samples) && length(samples) > 0) {
    gamma <- all(vapply(samples, function(x) is.numeric(x) && length(dim(x)) < 2, NA))
    if (is.null(names(samples)) || any(names(samples) == "")) {
      names(samples) <- as.character(seq_along(samples))
    }
    if (gamma) gamma_group_stats(samples) else wishart_group_stats(samples)
  } else {
    stop("`samples` must be a named list of samples (arrays of matrices, or vectors of positive numbers) or a statistics table with one row per sample.",
         call. = FALSE)
  }
  labels <- as.character(table$group)
  bad <- which(table$status != "ok")
  if (length(bad) > 0) {
    stop(sprintf('sample "%s": %s.', labels[bad[1]],
                 gsub("the group", "the sample", table$status[bad[1]], fixed = TRUE)), call. = FALSE)
  }
  few <- which(table$n < 2)
  if (length(few) > 0) {
    stop(sprintf('sample "%s" holds %d observation; at least 2 are needed.', labels[few[1]],
                 table$n[few[1]]), call. = FALSE)
  }
  model <- attr(table, "model")
  xbar <- if (model == "wishart") simplify2array(table$xbar) else table$xbar
  if (model == "wishart") storage.mode(xbar) <- "double"
  list(model = model, labels = labels, p = attr(table, "p"), n = as.double(table$n),
       xbar = xbar, ldetxbarg = table$ldetxbarg,
       names = stats_variable_names(table))
}

# The settings a call resolves to, as the fit records them and as the
# native routines take them.
shared_prior <- function(s, prior, mu0, beta, eta, kappa, given) {
  settings <- prior_arguments(prior, mu0, beta, eta, kappa, given, s$model, s$p, s$names)
  mu0 <- settings$mu0
  if (s$model == "wishart") {
    check_arguments(c(mu0 = "optional_matrix", beta = "number", eta = "number",
                      kappa = "number"), p = s$p)
  } else {
    check_arguments(c(mu0 = "number", beta = "number", eta = "number", kappa = "number"))
  }
  check_prior_weight(settings$given[["mu0"]] && (s$model == "gamma" || !is.null(mu0)),
                     settings$kappa)
  recorded <- if (s$model == "wishart") wishart_prior_settings else gamma_prior_settings
  list(prior = recorded(mu0, settings$beta, settings$eta, settings$kappa, settings$given),
       native = list(mu0 = mu0, beta = settings$beta, eta = settings$eta, kappa = settings$kappa))
}

check_sample_fault <- function(out, s) {
  if (!is.null(out$fault_sample)) {
    stop(sprintf('sample "%s": %s.', s$labels[out$fault_sample], out$fault), call. = FALSE)
  }
}

shared_result <- function(out, s) {
  check_sample_fault(out, s)
  out
}

# Sample k alone, through the single fit's own native driver.
single_fit <- function(s, k, settings, nsamp, tol, call) {
  prior <- settings$native
  run_driver(function() {
    if (s$model == "wishart") {
      .Call(`_scattershape_scatter_shape_stats`, s$n[k], s$xbar[, , k], s$ldetxbarg[k],
            prior$mu0, prior$beta, prior$eta, prior$kappa, nsamp, tol, FALSE, 1000L, 100L)
    } else {
      .Call(`_scattershape_gamma_inference_stats`, s$n[k], s$xbar[k], s$ldetxbarg[k],
            prior$mu0, prior$beta, prior$eta, prior$kappa, nsamp, tol, FALSE, 1000L)
    }
  }, "error", call)
}

# One sample: the single fit, in the shared fit's layout.
single_as_shared <- function(s, settings, nsamp, tol, call) {
  fit <- single_fit(s, 1L, settings, nsamp, tol, call)
  r <- fit$results
  muhat <- fit$statistics$muhat
  if (s$model == "wishart") muhat <- array(muhat, c(s$p, s$p, 1))
  list(results = list(alpha_samples = r$alpha_samples, mu_samples = list(r$mu_samples),
                      ahat = r$ahat, theoretical_acpt_rate = r$theoretical_acpt_rate,
                      empirical_acpt_rate = r$empirical_acpt_rate),
       statistics = list(muhat = muhat, mxlfa = NA_real_,
                         cover_shape = fit$statistics$cover_shape,
                         cover_rate = fit$statistics$cover_rate,
                         elapsed_seconds = fit$statistics$elapsed_seconds))
}

name_shared_draws <- function(fit, s) {
  names(fit$results$mu_samples) <- s$labels
  if (s$model == "wishart") {
    v <- s$names
    if (!is.null(v)) {
      v <- lapply(v, function(x) x %||% as.character(seq_len(s$p)))
      for (k in seq_along(s$labels)) dimnames(fit$results$mu_samples[[k]]) <- c(v, list(NULL))
    }
    dimnames(fit$statistics$muhat) <- c(v %||% list(NULL, NULL), list(s$labels))
  } else {
    names(fit$statistics$muhat) <- s$labels
  }
  fit
}
