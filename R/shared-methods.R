# Methods of the shared-shape fit and of the comparison of hypotheses.

# The distinct entries of each sample's mu, one column each: mu[k,i,j]
# with i <= j (mu[k] for the gamma model), k the sample's label.
shared_mu_draws <- function(x) {
  mu <- x$results$mu_samples
  columns <- lapply(names(mu), function(k) {
    draws <- mu_draws(list(results = list(mu_samples = mu[[k]])))
    colnames(draws) <- if (ncol(draws) == 1 && is.null(dim(mu[[k]]))) {
      sprintf("mu[%s]", k)
    } else {
      sub("^mu\\[", sprintf("mu[%s,", k), colnames(draws))
    }
    draws
  })
  do.call(cbind, columns)
}

#' Methods of a shared-shape fit
#'
#' `print()` shows the model, the prior, the samples and their sizes, the
#' posterior of the shared \eqn{\alpha}{alpha} and the acceptance rates.
#' `summary()` tabulates the draws of \eqn{\alpha}{alpha} and of the
#' distinct entries of each sample's \eqn{\mu_k}{mu_k} (columns `alpha`,
#' `mu[k,i,j]`, or `mu[k]` for the gamma model), as for a single fit;
#' `as.matrix()`, `as.data.frame()` and the posterior package's
#' `as_draws()`, `as_draws_df()`, `as_draws_matrix()` and `as_draws_array()`
#' give those draws; `as_draws_rvars()` gives `alpha` and `mu`, indexed
#' `mu[k, i, j]` (`mu[k]` for the gamma model). `plot()` draws a histogram of the shared
#' \eqn{\alpha}{alpha} with its exact posterior density over it. [logml()] gives the exact log marginal likelihood
#' under a proper prior.
#'
#' @param x,object A fit from [shared_shape()].
#' @param digits Significant digits.
#' @param probs Probabilities of the quantiles `summary()` tabulates.
#' @param row.names,optional Ignored.
#' @param ... Passed on to [graphics::hist()] by `plot()`; not used otherwise.
#' @return `print()` returns its argument invisibly, `summary()` a data
#'   frame, `plot()` nothing, the conversions their draws.
#' @name shared-methods
#' @examples
#' set.seed(1)
#' fit <- shared_shape(list(a = rgamma(30, 2), b = rgamma(20, 2, 3)), 300)
#' summary(fit)
NULL

#' @rdname shared-methods
#' @export
print.scattershape_shared <- function(x, digits = 4, ...) {
  check_dots("print()", c("x", "digits"), ...)
  alpha <- x$results$alpha_samples
  n <- attr(x, "n")
  interval <- stats::quantile(alpha, c(0.025, 0.975))
  cat(if (attr(x, "model") == "wishart") {
    sprintf("Shared-shape Wishart model, p = %d: one alpha, a mean per sample\n", attr(x, "p"))
  } else {
    "Shared-shape gamma model: one alpha, a mean per sample\n"
  })
  cat("Prior: ", prior_line(x), "\n", sep = "")
  cat(sprintf("%d samples (%s), %d posterior draws\n", length(n),
              paste(sprintf("%s: n = %d", names(n), as.integer(n)), collapse = ", "),
              length(alpha)))
  cat(sprintf("alpha: mode %s, mean %s, sd %s, 95%% interval [%s, %s]\n",
              format(x$results$ahat, digits = digits), format(mean(alpha), digits = digits),
              format(stats::sd(alpha), digits = digits), format(interval[[1]], digits = digits),
              format(interval[[2]], digits = digits)))
  cat(sprintf("Acceptance rate: %s (theoretical %s); %s s\n",
              format(x$results$empirical_acpt_rate, digits = 3),
              format(x$results$theoretical_acpt_rate, digits = 3),
              format(x$statistics$elapsed_seconds, digits = 3)))
  invisible(x)
}

#' @rdname shared-methods
#' @export
summary.scattershape_shared <- function(object, probs = c(0.025, 0.975), ...) {
  check_dots("summary()", c("object", "probs"), ...)
  posterior_table(as.matrix(object), check_probs(probs))
}

#' @rdname shared-methods
#' @export
as.matrix.scattershape_shared <- function(x, ...) {
  check_dots("as.matrix()", "x", ...)
  cbind(alpha = x$results$alpha_samples, shared_mu_draws(x))
}

#' @rdname shared-methods
#' @export
as.data.frame.scattershape_shared <- function(x, row.names = NULL, optional = FALSE, ...) {
  check_dots("as.data.frame()", "x", ...)
  as.data.frame(as.matrix(x), check.names = FALSE)
}

#' @rdname shared-methods
#' @exportS3Method posterior::as_draws
as_draws.scattershape_shared <- function(x, ...) {
  check_dots("as_draws()", "x", ...)
  posterior::as_draws_df(as.matrix(x))
}

#' @rdname shared-methods
#' @exportS3Method posterior::as_draws_df
as_draws_df.scattershape_shared <- function(x, ...) {
  check_dots("as_draws_df()", "x", ...)
  posterior::as_draws_df(as.matrix(x))
}

#' @rdname shared-methods
#' @exportS3Method posterior::as_draws_matrix
as_draws_matrix.scattershape_shared <- function(x, ...) {
  check_dots("as_draws_matrix()", "x", ...)
  posterior::as_draws_matrix(as.matrix(x))
}

#' @rdname shared-methods
#' @exportS3Method posterior::as_draws_array
as_draws_array.scattershape_shared <- function(x, ...) {
  check_dots("as_draws_array()", "x", ...)
  posterior::as_draws_array(as.matrix(x))
}

#' @rdname shared-methods
#' @exportS3Method posterior::as_draws_rvars
as_draws_rvars.scattershape_shared <- function(x, ...) {
  check_dots("as_draws_rvars()", "x", ...)
  mu <- x$results$mu_samples
  draws <- if (is.null(dim(mu[[1]]))) {
    do.call(cbind, mu)
  } else {
    # draws x sample x row x column, from each sample's row x column x draws
    d <- dim(mu[[1]])
    a <- array(unlist(lapply(mu, aperm, c(3, 1, 2)), use.names = FALSE),
               c(d[3], d[1], d[2], length(mu)))
    array(aperm(a, c(1, 4, 2, 3)), c(d[3], length(mu), d[1], d[2]),
          dimnames = c(list(NULL, names(mu)), dimnames(mu[[1]])[1:2] %||% list(NULL, NULL)))
  }
  posterior::draws_rvars(alpha = posterior::rvar(x$results$alpha_samples),
                         mu = posterior::rvar(draws))
}

#' @rdname shared-methods
#' @export
plot.scattershape_shared <- function(x, ...) {
  alpha <- x$results$alpha_samples
  grid <- seq(max(shared_bound(x), min(alpha) - 0.1 * diff(range(alpha))),
              max(alpha) + 0.1 * diff(range(alpha)), length.out = 400)
  density <- shared_alpha_posterior(x, grid)$density
  histogram <- graphics::hist(alpha, breaks = 40, plot = FALSE)
  top <- max(histogram$density, density)
  graphics::hist(alpha, breaks = 40, freq = FALSE, col = "grey85", border = "white",
                 ylim = c(0, 1.2 * top),
                 main = sprintf("Posterior of the shared alpha (%d samples)", length(attr(x, "n"))),
                 cex.main = 1, xlab = expression(alpha), ...)
  graphics::lines(grid, density, lwd = 2, col = "steelblue")
  graphics::abline(v = x$results$ahat, lty = 2, col = "firebrick")
  invisible(NULL)
}

shared_bound <- function(x) if (attr(x, "model") == "wishart") (attr(x, "p") - 1) / 2 else 0

# The exact posterior density and distribution function of the shared
# alpha at the points `alpha`, by the native quadrature.
shared_alpha_posterior <- function(fit, alpha) {
  s <- attr(fit, "samples")
  prior <- attr(fit, "prior")
  routine <- if (s$model == "wishart") {
    `_scattershape_shared_alpha_posterior_wishart`
  } else {
    `_scattershape_shared_alpha_posterior_gamma`
  }
  .Call(routine, as.integer(s$n), s$xbar, s$ldetxbarg,
        list(mu0 = prior$mu0, beta = prior$beta, eta = prior$eta, kappa = prior$kappa),
        as.double(alpha))
}

# logml() of a shared fit: the native quadrature under the fit's prior.
shared_logml <- function(fit) {
  prior <- attr(fit, "prior")
  s <- attr(fit, "samples")
  if (prior$improper || !isTRUE(prior$beta > 0 && prior$eta > 0 && prior$kappa > 0)) {
    stop(sprintf("the marginal likelihood is defined only under a proper prior: fit with beta > 0, eta > 0 and %s (the improper prior's normalising constant does not exist).",
                 if (s$model == "gamma") "kappa > 0" else "kappa >= 1"), call. = FALSE)
  }
  routine <- if (s$model == "wishart") `_scattershape_shared_logml_wishart` else `_scattershape_shared_logml_gamma`
  .Call(routine, as.integer(s$n), s$xbar, s$ldetxbarg,
        list(mu0 = prior$mu0, beta = prior$beta, eta = prior$eta, kappa = prior$kappa))
}

#' @export
print.scattershape_comparison <- function(x, digits = 4, ...) {
  check_dots("print()", c("x", "digits"), ...)
  n <- attr(x, "n")
  cat(sprintf("Do %d samples (%s) share their shape? %s model\n", length(n),
              paste(sprintf("%s: n = %d", names(n), as.integer(n)), collapse = ", "),
              if (attr(x, "model") == "wishart") sprintf("Wishart (p = %d)", attr(x, "p")) else "Gamma"))
  best <- names(which.max(x$posterior_probs))
  table <- data.frame(log_ml = x$log_ml, prior_prob = x$prior_probs,
                      posterior_prob = x$posterior_probs,
                      bayes_factor_vs_best = x$bayes_factors[, best],
                      row.names = c("same: one alpha, one mu", "shape: one alpha, a mu per sample",
                                    "free: an alpha and a mu per sample"))
  print(signif(table, digits))
  if (!is.null(x$ratios)) {
    cat("Ratios of shapes from the samples' own fits (posterior median and 95% interval):\n")
    q <- apply(x$ratios, 2, stats::quantile, c(0.5, 0.025, 0.975))
    rownames(q) <- c("median", "q2.5", "q97.5")
    print(signif(t(q), digits))
  }
  invisible(x)
}
