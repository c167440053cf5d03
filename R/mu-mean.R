# The posterior mean of mu of a single fit: the exact mean of mu given
# alpha, muhat (n + kappa) alpha / ((n + kappa) alpha - (p + 1)/2), averaged
# natively over the alpha draws. It exists only when
# (n + kappa)(p - 1) >= p + 1 (never for the gamma model); elsewhere it is
# Inf on the diagonal and NA off it, and the posterior median of mu is the
# summary to report.
exact_mu_mean <- function(x) {
  mu <- x$results$mu_samples
  m <- attr(x, "n") + (attr(x, "prior")$kappa %||% 0)
  mean <- .Call(`_scattershape_mu_posterior_mean`, as.double(x$results$alpha_samples),
                as.double(x$statistics$muhat), as.double(m))
  if (is.null(dim(mu))) return(mean[[1]])
  array(mean, dim(mu)[1:2], dimnames(mu)[1:2])
}

# coef() with the exact mean of mu in place of the mean of its draws.
with_exact_mu_mean <- function(means, fit) {
  mu <- exact_mu_mean(fit)
  if (length(mu) == 1) {
    means[["mu"]] <- mu
    return(means)
  }
  p <- nrow(mu)
  keep <- which(upper.tri(diag(p), diag = TRUE), arr.ind = TRUE)
  keep <- keep[order(keep[, "row"], keep[, "col"]), , drop = FALSE]
  means[-1] <- mu[keep]
  means
}

# One line under the printed mean of mu when it does not exist.
mu_mean_note <- function(x, digits) {
  mu <- exact_mu_mean(x)
  if (!any(is.infinite(mu))) return(invisible())
  draws <- x$results$mu_samples
  median <- if (is.null(dim(draws))) stats::median(draws) else diag(apply(draws, 1:2, stats::median))
  cat(sprintf("  (the posterior mean of mu does not exist here: (n + kappa)(p - 1) < p + 1%s; posterior median%s %s)\n",
              if (is.null(dim(draws))) ", always so for the gamma model" else "",
              if (is.null(dim(draws))) "" else " of the diagonal",
              paste(format(median, digits = digits), collapse = " ")))
}
