# Result objects of scatter_shape() and gamma_inference(): the driver's list
# unchanged, with a class and the few facts about the call that the methods
# need (the prior, the sample size and, for the Wishart model, the sampler's
# proposal generator) kept as attributes.

as_fit <- function(fit, model, n, p, prior, names = NULL, data = NULL, proposal = NULL) {
  if (!is.null(fit$error)) return(fit)
  if (!is.null(names) && !all(vapply(names, is.null, logical(1)))) {
    names <- lapply(names, function(v) v %||% as.character(seq_len(p)))
    dimnames(fit$results$mu_samples) <- c(names, list(NULL))
    dimnames(fit$statistics$xbar) <- names
    dimnames(fit$statistics$muhat) <- names
  }
  # The observations themselves (a reference, not a copy), for the
  # pointwise log-likelihood.
  structure(fit, class = c(paste0("scattershape_", model), "scattershape_fit"),
            n = n, p = p, prior = prior, data = data, proposal = proposal)
}

# The last step of every fit: the call, for update(), and the warning when a
# prior centred on the identity (asked for as mu0 = "identity") is far from
# the data's scale.
fit_made <- function(fit, call, mu0_chosen) {
  if (inherits(fit, "scattershape_fit")) attr(fit, "call") <- call
  warn_prior_scale(fit, mu0_chosen)
}

# The distinct entries of mu, one column each: mu[i,j] with i <= j.
mu_draws <- function(fit) {
  mu <- fit$results$mu_samples
  if (is.null(dim(mu))) return(matrix(mu, ncol = 1, dimnames = list(NULL, "mu")))
  p <- dim(mu)[1]
  keep <- which(upper.tri(diag(p), diag = TRUE), arr.ind = TRUE)
  keep <- keep[order(keep[, "row"], keep[, "col"]), , drop = FALSE]
  draws <- t(matrix(mu, p * p)[(keep[, "col"] - 1) * p + keep[, "row"], , drop = FALSE])
  labels <- dimnames(mu)[[1]] %||% as.character(seq_len(p))
  colnames(draws) <- sprintf("mu[%s,%s]", labels[keep[, "row"]], labels[keep[, "col"]])
  draws
}

#' Posterior draws of a fit as a matrix or data frame
#'
#' One row per draw: `alpha`, then the distinct entries of `mu` (`mu[i,j]`
#' with `i <= j` for the Wishart model, named by the observations' row names
#' when they have them, `mu` for the gamma model). The draws are exact and
#' independent. With the posterior package installed, `as_draws_df()`,
#' `as_draws_array()`, `as_draws_matrix()` and `as_draws_rvars()` (with `mu`
#' a p x p `rvar`) convert a fit, `ndraws()` and `variables()` work on a fit
#' through those conversions, and bayesplot's `mcmc_*()` functions take
#' a fit directly (through `as.array()`: iterations x 1 chain x variables).
#' `coef()` gives the posterior means of the same columns (for mu the exact
#' mean of mu given alpha averaged over the alpha draws, `Inf` on the
#' diagonal and `NA` off it where the posterior mean does not exist:
#' (n + kappa)(p - 1) < p + 1, and always for the gamma model; the posterior
#' median from `summary()` always exists); `fitted()` is an
#' error, as every observation has the same expected value \eqn{\mu}{mu}.
#'
#' @param x A fit from [scatter_shape()] or [gamma_inference()].
#' @param ... Not used (passed on by `variables()`): a warning names any argument given.
#' @return A numeric matrix or a data frame with named columns.
#' @name fit-draws
#' @examples
#' set.seed(1)
#' fit <- gamma_inference(rgamma(40, 2), nsamp = 100)
#' head(as.data.frame(fit))
#' if (requireNamespace("posterior", quietly = TRUE)) {
#'   posterior::summarise_draws(posterior::as_draws_df(fit))
#' }
NULL

#' @rdname fit-draws
#' @export
as.matrix.scattershape_fit <- function(x, ...) {
  check_dots("as.matrix()", "x", ...)
  cbind(alpha = x$results$alpha_samples, mu_draws(x))
}

#' @rdname fit-draws
#' @param row.names,optional Ignored; present for compatibility with the generic.
#' @export
as.data.frame.scattershape_fit <- function(x, row.names = NULL, optional = FALSE, ...) {
  check_dots("as.data.frame()", "x", ...)
  as.data.frame(as.matrix(x), check.names = FALSE)
}

#' @rdname fit-draws
#' @export
as.array.scattershape_fit <- function(x, ...) {
  check_dots("as.array()", "x", ...)
  draws <- as.matrix(x)
  array(draws, c(nrow(draws), 1L, ncol(draws)),
        dimnames = list(iteration = NULL, chain = NULL, variable = colnames(draws)))
}

#' @rdname fit-draws
#' @exportS3Method posterior::as_draws
as_draws.scattershape_fit <- function(x, ...) {
  check_dots("as_draws()", "x", ...)
  as_draws_df.scattershape_fit(x)
}

#' @rdname fit-draws
#' @exportS3Method posterior::as_draws_df
as_draws_df.scattershape_fit <- function(x, ...) {
  check_dots("as_draws_df()", "x", ...)
  posterior::as_draws_df(as.matrix(x))
}

#' @rdname fit-draws
#' @exportS3Method posterior::as_draws_array
as_draws_array.scattershape_fit <- function(x, ...) {
  check_dots("as_draws_array()", "x", ...)
  posterior::as_draws_array(as.matrix(x))
}

#' @rdname fit-draws
#' @exportS3Method posterior::as_draws_matrix
as_draws_matrix.scattershape_fit <- function(x, ...) {
  check_dots("as_draws_matrix()", "x", ...)
  posterior::as_draws_matrix(as.matrix(x))
}

#' @rdname fit-draws
#' @exportS3Method posterior::as_draws_rvars
as_draws_rvars.scattershape_fit <- function(x, ...) {
  check_dots("as_draws_rvars()", "x", ...)
  alpha <- posterior::rvar(x$results$alpha_samples)
  mu <- x$results$mu_samples
  mu <- if (is.null(dim(mu))) posterior::rvar(mu) else posterior::rvar(aperm(mu, c(3, 1, 2)))
  posterior::draws_rvars(alpha = alpha, mu = mu)
}

#' @rdname fit-draws
#' @exportS3Method posterior::ndraws
ndraws.scattershape_fit <- function(x) posterior::ndraws(as_draws_matrix.scattershape_fit(x))

#' @rdname fit-draws
#' @exportS3Method posterior::variables
variables.scattershape_fit <- function(x, ...) {
  posterior::variables(as_draws_matrix.scattershape_fit(x), ...)
}

#' @rdname fit-draws
#' @param object A fit.
#' @export
coef.scattershape_fit <- function(object, ...) {
  check_dots("coef()", "object", ...)
  with_exact_mu_mean(colMeans(as.matrix(object)), object)
}

#' @rdname fit-draws
#' @export
fitted.scattershape_fit <- function(object, ...) {
  stop("every observation has the same expected value, mu: coef() gives its posterior mean, posterior_predict() replicated data.",
       call. = FALSE)
}

#' @rdname fit-draws
#' @exportS3Method coda::as.mcmc
as.mcmc.scattershape_fit <- function(x, ...) {
  check_dots("as.mcmc()", "x", ...)
  coda::mcmc(as.matrix(x))
}

# The draws are independent, so the Monte Carlo standard error of a mean is
# sd / sqrt(number of draws) and the effective sample size is the number of draws.
posterior_table <- function(draws, probs = c(0.025, 0.975)) {
  t(apply(draws, 2, function(d) {
    q <- stats::setNames(stats::quantile(d, probs, names = FALSE), quantile_names(probs))
    c(mean = mean(d), median = stats::median(d), sd = stats::sd(d), mad = stats::mad(d),
      q, mcse_mean = stats::sd(d) / sqrt(length(d)))
  }))
}

# q2.5, q97.5, ...: the names posterior's summaries give quantiles.
quantile_names <- function(probs) paste0("q", format(100 * probs, trim = TRUE, drop0trailing = TRUE))

check_probs <- function(probs) {
  if (!is.numeric(probs) || length(probs) == 0 || anyNA(probs) || any(probs < 0 | probs > 1)) {
    stop(sprintf("`probs` must be a vector of probabilities between 0 and 1 (got %s).",
                 describe_object(probs)), call. = FALSE)
  }
  probs
}

model_line <- function(x) {
  if (inherits(x, "scattershape_wishart")) {
    sprintf("Wishart model, p = %d (observations %d x %d)", attr(x, "p"), attr(x, "p"), attr(x, "p"))
  } else {
    "Gamma model (p = 1)"
  }
}

# Said only when the fit's draws do not come from the default generator.
proposal_line <- function(x) {
  if (!identical(attr(x, "proposal"), "direct")) return(NULL)
  "Proposals: direct (untruncated Gamma draws, those at or below (p-1)/2 counted as rejections)"
}

# The exact mean of mu given alpha, averaged over the alpha draws (Inf where
# the posterior mean does not exist; see R/mu-mean.R).
posterior_mean_mu <- function(x) exact_mu_mean(x)

#' Print, summarise and plot a posterior fit
#'
#' `print()` shows the model, the prior, the posterior mode, mean, sd and 95%
#' interval of alpha, the posterior mean of mu and the acceptance rates (and
#' a line saying so when the draws come from the `"direct"` proposal
#' generator, whose rates count discarded proposals as rejections).
#' `summary()` tabulates mean, median, sd, mad, the quantiles `probs` (2.5% and 97.5% by default) and
#' the Monte Carlo standard error of the mean (`mcse_mean`) of alpha and of
#' each distinct entry of mu. The draws are exact and independent, so the
#' effective sample size is the number of draws. `plot()` draws a histogram of the alpha draws with the exact
#' marginal posterior density over it (and, for the Wishart model, the draws
#' of the diagonal of mu).
#'
#' @param x,object A fit from [scatter_shape()] or [gamma_inference()].
#' @param digits Significant digits.
#' @param probs Probabilities of the quantiles `summary()` tabulates, as
#'   columns `q2.5`, `q97.5`, ... (the names of rstanarm and posterior).
#' @param ... Passed on to the graphics functions by `plot()`; any other
#'   method warns about an argument it does not use.
#' @return `print()` returns its argument invisibly; `summary()` an object of
#'   class `summary.scattershape_fit`; `plot()` nothing.
#' @name fit-methods
#' @examples
#' set.seed(1)
#' fit <- scatter_shape(stats::rWishart(30, 8, diag(2) / 8), nsamp = 300)
#' fit
#' summary(fit)
#' plot(fit)
NULL

#' @rdname fit-methods
#' @export
print.scattershape_fit <- function(x, digits = 4, ...) {
  check_dots("print()", c("x", "digits"), ...)
  alpha <- x$results$alpha_samples
  interval <- stats::quantile(alpha, c(0.025, 0.975))
  cat(model_line(x), "\n", sep = "")
  cat("Prior: ", prior_line(x), "\n", sep = "")
  cat(sprintf("n = %d observations, %d posterior draws\n", attr(x, "n"), length(alpha)))
  cat(sprintf("alpha: mode %s, mean %s, sd %s, 95%% interval [%s, %s]\n",
              format(x$results$ahat, digits = digits), format(mean(alpha), digits = digits),
              format(stats::sd(alpha), digits = digits), format(interval[[1]], digits = digits),
              format(interval[[2]], digits = digits)))
  mu <- posterior_mean_mu(x)
  if (length(mu) == 1) {
    cat(sprintf("mu: posterior mean %s\n", format(mu, digits = digits)))
  } else {
    cat("mu: posterior mean\n")
    print(signif(mu, digits))
  }
  mu_mean_note(x, digits)
  cat(sprintf("Acceptance rate: %s (theoretical %s); %s s\n",
              format(x$results$empirical_acpt_rate, digits = 3),
              format(x$results$theoretical_acpt_rate, digits = 3),
              format(x$statistics$elapsed_seconds, digits = 3)))
  if (!is.null(proposal_line(x))) cat(proposal_line(x), "\n", sep = "")
  invisible(x)
}

#' @rdname fit-methods
#' @export
summary.scattershape_fit <- function(object, probs = c(0.025, 0.975), ...) {
  check_dots("summary()", c("object", "probs"), ...)
  structure(list(model = model_line(object), prior = prior_line(object), n = attr(object, "n"),
                 nsamp = length(object$results$alpha_samples), ahat = object$results$ahat,
                 table = posterior_table(as.matrix(object), check_probs(probs)),
                 empirical_acpt_rate = object$results$empirical_acpt_rate,
                 theoretical_acpt_rate = object$results$theoretical_acpt_rate,
                 proposal = proposal_line(object)),
            class = "summary.scattershape_fit")
}

#' @rdname fit-methods
#' @export
print.summary.scattershape_fit <- function(x, digits = 4, ...) {
  check_dots("print()", c("x", "digits"), ...)
  cat(x$model, "\n", "Prior: ", x$prior, "\n", sep = "")
  cat(sprintf("n = %d observations; %d independent draws (effective sample size %d); posterior mode of alpha %s\n",
              x$n, x$nsamp, x$nsamp, format(x$ahat, digits = digits)))
  print(signif(x$table, digits))
  cat(sprintf("Acceptance rate: %s (theoretical %s)\n", format(x$empirical_acpt_rate, digits = 3),
              format(x$theoretical_acpt_rate, digits = 3)))
  if (!is.null(x$proposal)) cat(x$proposal, "\n", sep = "")
  invisible(x)
}

# The package's own log marginal posterior of the fit, as a function of alpha.
fit_log_posterior <- function(x) {
  n <- attr(x, "n")
  prior <- attr(x, "prior")
  s <- x$statistics
  if (inherits(x, "scattershape_gamma")) {
    return(function(a) lfafun_gamma(a, n, s$xbar, s$log_det_geometric_mean, prior$beta,
                                    prior$eta, prior$kappa, prior$mu0))
  }
  p <- attr(x, "p")
  if (prior$improper) {
    return(function(a) lfafun_improper(a, n, p, s$xbar, s$log_det_geometric_mean))
  }
  mu0 <- if (is.null(prior$mu0)) diag(p) else prior$mu0
  ldet_muhat <- ldet(s$muhat)
  ldet_mu0 <- ldet(mu0)
  function(a) lfafun_proper(a, n, p, ldet_muhat, s$log_det_geometric_mean, ldet_mu0,
                            prior$beta, prior$eta, prior$kappa)
}

#' @rdname fit-methods
#' @export
plot.scattershape_fit <- function(x, ...) {
  alpha <- x$results$alpha_samples
  log_f <- fit_log_posterior(x)
  lower <- if (inherits(x, "scattershape_wishart")) (attr(x, "p") - 1) / 2 else 0
  grid <- seq(max(lower, min(alpha) - 0.1 * diff(range(alpha))),
              max(alpha) + 0.1 * diff(range(alpha)), length.out = 400)
  log_density <- vapply(grid, log_f, numeric(1))
  density <- exp(log_density - max(log_density[is.finite(log_density)]))
  density[!is.finite(density)] <- 0
  density <- density / sum((density[-1] + density[-length(density)]) / 2 * diff(grid))

  diagonal <- if (inherits(x, "scattershape_wishart")) {
    vapply(seq_len(attr(x, "p")), function(i) x$results$mu_samples[i, i, ], numeric(length(alpha)))
  }
  if (!is.null(diagonal)) {
    old <- graphics::par(mfrow = c(1, 2))
    on.exit(graphics::par(old))
  }
  histogram <- graphics::hist(alpha, breaks = 40, plot = FALSE)
  # A band above the tallest bar or curve holds the legend, on the side away
  # from the mode; the mode's line stops at the curve.
  top <- max(histogram$density, density)
  graphics::hist(alpha, breaks = 40, freq = FALSE, col = "grey85", border = "white",
                 ylim = c(0, 1.4 * top), main = "Posterior of alpha", cex.main = 1,
                 xlab = expression(alpha), ...)
  graphics::lines(grid, density, lwd = 2, col = "steelblue")
  graphics::segments(x$results$ahat, 0, x$results$ahat, top, lty = 2, col = "firebrick")
  left <- x$results$ahat > mean(graphics::par("usr")[1:2])
  graphics::legend(if (left) "topleft" else "topright", c("exact density", "mode"),
                   lty = c(1, 2), lwd = c(2, 1), col = c("steelblue", "firebrick"), bty = "n",
                   cex = 0.85, inset = c(0.01, 0))
  if (!is.null(diagonal)) plot_diagonal(diagonal, dimnames(x$results$mu_samples)[[1]], ...)
  invisible(NULL)
}

# Box plots of the draws of diag(mu), one per entry, every box labelled by
# the observations' row names (or 1, ..., p), turned upright, with the
# margin they need, when they would not fit side by side.
plot_diagonal <- function(diagonal, labels, ...) {
  p <- ncol(diagonal)
  labels <- labels %||% as.character(seq_len(p))
  widths <- graphics::strwidth(labels, "inches", cex = 0.9)
  upright <- sum(widths) + 0.1 * p > 0.8 * graphics::par("pin")[1]
  mar <- graphics::par("mar")
  if (upright) mar[1] <- max(mar[1], max(widths) / graphics::par("csi") + 2.5)
  old <- graphics::par(mar = mar)
  on.exit(graphics::par(old))
  graphics::boxplot(diagonal, names = rep("", p), main = "Posterior draws of diag(mu)",
                    cex.main = 1, col = "grey85", xaxt = "n", ...)
  graphics::axis(1, at = seq_len(p), labels = labels, las = if (upright) 2 else 1,
                 cex.axis = 0.9, gap.axis = -1)
  graphics::title(xlab = "i, for mu[i,i]", line = mar[1] - 1.5)
}
