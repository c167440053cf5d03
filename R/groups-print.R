# The table of a batch of fits: its printed summary, its long form, and the
# conversions that do not apply to it.

#' @export
print.scattershape_groups <- function(x, n = 10, digits = 4, ...) {
  G <- nrow(x)
  model <- attr(x, "model") %||% "wishart"
  p <- if ("p" %in% names(x) && G > 0) x$p[1] else NA
  nsamp <- attr(x, "nsamp")
  prior <- attr(x, "prior")
  if (!is.null(prior)) {
    cat(sprintf("Groups fitted under the prior learnt from %d group(s): kappa = %s, beta = %s, eta = %s, typical alpha %s (attr(, \"prior\") holds it, mu0 included).\n",
                prior$groups_used, format(signif(prior$kappa, 3)), format(signif(prior$beta, 3)),
                format(signif(prior$eta, 3)), format(signif((prior$p - 1) / 2 + 1 / prior$eta, 3))))
    notes <- prior_quality_notes(prior)
    if (length(notes) > 0) cat("Warning: that prior ", paste(notes, collapse = " and "), ".\n", sep = "")
  }
  cat(sprintf("Fits of %d group(s), %s model%s%s\n", G, model,
              if (model == "wishart" && !is.na(p)) sprintf(", p = %d", p) else "",
              if (is.null(nsamp)) "" else sprintf(", %d draws each", nsamp)))
  if ("status" %in% names(x) && G > 0) {
    counts <- table(factor(x$status, levels = unique(c("ok", sort(unique(x$status))))))
    counts <- counts[counts > 0]
    cat("Status: ", paste(sprintf("%s %d", names(counts), as.vector(counts)), collapse = ", "),
        if (any(x$status != "ok") && "message" %in% names(x)) " (the column `message` says why)",
        "\n", sep = "")
  }
  refitted <- attr(x, "refitted")
  if (length(refitted) > 0) {
    cat(sprintf("Refitted after a worker died: %d group(s) (attr(, \"refitted\")), rows as an undisturbed run.\n",
                length(refitted)))
  }
  if ("mu_mean" %in% names(x) && G > 0 && any(mu_mean_infinite(x$mu_mean))) {
    cat("mu_mean is Inf where the posterior mean of mu does not exist ((n + kappa)(p - 1) < p + 1; always for the gamma model): report the median mu_q50.\n")
  }
  shown <- as.data.frame(utils::head(x, n))
  class(shown) <- "data.frame"
  shown$message <- NULL
  shown$fit <- NULL
  for (column in names(shown)) {
    value <- shown[[column]]
    if (is.list(value)) {
      shown[[column]] <- vapply(value, abbreviate_matrix, "", digits = digits)
    } else if (is.double(value)) {
      shown[[column]] <- signif(value, digits)
    }
  }
  if (ncol(shown) > 0) print(shown, ...)
  if (G > n) cat(sprintf("... %d more row(s); groups_long() gives one row per group and quantity.\n", G - n))
  invisible(x)
}

mu_mean_infinite <- function(mu) {
  if (is.list(mu)) return(vapply(mu, function(m) any(is.infinite(m)), NA))
  is.infinite(mu)
}

# A p x p matrix as its diagonal, "[1.02 0.98 ...]", which is what a row
# of a table has room for.
abbreviate_matrix <- function(m, digits) {
  if (is.null(m)) return("")
  d <- diag(as.matrix(m))
  shown <- format(signif(utils::head(d, 3), digits))
  paste0("[", paste(shown, collapse = " "), if (length(d) > 3) " ..." else "", "]")
}

#' A table of fits as one row per group and quantity
#'
#' The long form of a table from [fit_groups()], as ggplot2 and tables in
#' papers take it: one row per group, parameter and statistic.
#'
#' @param x A table from [fit_groups()].
#' @return A data frame with columns `group`, `parameter` (`"alpha"`,
#'   `"mu"` for the gamma model, `"mu[i,j]"` with i <= j for the Wishart
#'   model), `statistic` (`"mode"`, `"mean"`, `"sd"`, `"q2.5"`, `"q50"`,
#'   `"q97.5"`), `value` and `status`.
#' @export
#' @examples
#' set.seed(1)
#' x <- rgamma(60, 2)
#' head(groups_long(fit_groups(x, rep(1:3, 20), nsamp = 200)))
groups_long <- function(x) {
  if (!is.data.frame(x) || !all(c("group", "alpha_mean") %in% names(x))) {
    stop("`x` must be a table from fit_groups() with its columns group and alpha_*.",
         call. = FALSE)
  }
  status <- x$status %||% rep(NA_character_, nrow(x))
  alpha <- c(mode = "ahat", mean = "alpha_mean", sd = "alpha_sd", q2.5 = "alpha_q2.5",
             q50 = "alpha_q50", q97.5 = "alpha_q97.5")
  alpha <- alpha[alpha %in% names(x)]
  parts <- lapply(names(alpha), function(s) {
    data.frame(group = x$group, parameter = "alpha", statistic = s, value = x[[alpha[[s]]]],
               status = status, stringsAsFactors = FALSE)
  })
  mu <- c(mean = "mu_mean", q2.5 = "mu_q2.5", q50 = "mu_q50", q97.5 = "mu_q97.5")
  mu <- mu[mu %in% names(x)]
  for (s in names(mu)) {
    column <- x[[mu[[s]]]]
    if (!is.list(column)) {
      parts[[length(parts) + 1L]] <- data.frame(group = x$group, parameter = "mu", statistic = s,
                                                value = column, status = status,
                                                stringsAsFactors = FALSE)
      next
    }
    if (length(column) == 0) next
    p <- nrow(column[[1]])
    labels <- rownames(column[[1]]) %||% as.character(seq_len(p))
    entries <- matrix(unlist(column, use.names = FALSE), p * p)
    for (r in seq_len(p)) {
      for (c in r:p) {
        parts[[length(parts) + 1L]] <- data.frame(
          group = x$group, parameter = sprintf("mu[%s,%s]", labels[r], labels[c]),
          statistic = s, value = entries[(c - 1) * p + r, ], status = status,
          stringsAsFactors = FALSE)
      }
    }
  }
  out <- do.call(rbind, parts)
  out <- out[order(match(out$group, unique(x$group))), , drop = FALSE]
  rownames(out) <- NULL
  out
}

#' @exportS3Method generics::tidy
tidy.scattershape_groups <- function(x, ...) groups_long(x)

refuse_draws <- function(x, ...) {
  stop("a table from fit_groups() holds one row per group, not posterior draws: use fit_groups(..., keep = \"fits\") and as_draws_df() on one group's fit (table$fit[[i]]), or groups_long() for a long table of the groups' summaries.",
       call. = FALSE)
}

#' @exportS3Method posterior::as_draws_df
as_draws_df.scattershape_groups <- function(x, ...) refuse_draws(x)

#' @exportS3Method posterior::as_draws
as_draws.scattershape_groups <- function(x, ...) refuse_draws(x)
