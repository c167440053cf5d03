# Many samples at once: their sufficient statistics as a table that merges
# across chunks, fits that start from those statistics, and one call that
# fits every group through the future framework.

#' Sufficient statistics of samples, one row per group
#'
#' The posterior depends on a sample only through its size `n`, its mean
#' `xbar` and its mean log-determinant `ldetxbarg` (for the gamma model: the
#' mean and the mean log). `wishart_group_stats()` and `gamma_group_stats()`
#' compute them per group, as a table that [fit_groups()] and the
#' `*_from_stats()` fits take, and that [combine_group_stats()] merges
#' across chunks (partial results from several workers or engines): the
#' merged mean is the count-weighted mean of the parts.
#'
#' For data in a database or Spark, write one row per observation with
#' [observations_table()] (it adds each observation's log-determinant,
#' which SQL cannot compute), compute per group the count and the sums of
#' the columns, for example
#' `SELECT "group", COUNT(*) AS n, SUM(x1_1) AS x1_1, ..., SUM(logdet) AS logdet FROM observations GROUP BY "group"`,
#' bring only that small table into R and turn the sums into means with
#' [group_stats_from_sums()]: `group_stats_from_sums(sums, p = 3)`.
#' [db_group_stats()] writes and runs that query on a DBI connection,
#' counting missing values so that they cannot bias a mean.
#'
#' @param X For the Wishart model: a list of samples (each a p x p x n array
#'   or a list of p x p matrices), named by group; or one p x p x n array
#'   with `group` giving the group of each slice.
#' @param x For the gamma model: a list of numeric vectors, or one vector
#'   with `group`.
#' @param group A factor (or vector) with one entry per observation, when
#'   the data come as one array or vector.
#' @return A data frame of class `scattershape_stats` with columns `group`,
#'   `n`, `ldetxbarg` and `xbar` (a list of p x p matrices for the Wishart
#'   model, numbers for the gamma model), and attribute `model`.
#' @export
#' @examples
#' set.seed(1)
#' X <- stats::rWishart(30, 8, diag(2) / 8)
#' stats <- wishart_group_stats(X, group = rep(c("a", "b", "c"), each = 10))
#' stats
#' fit_groups(stats, nsamp = 200)
wishart_group_stats <- function(X, group = NULL) {
  samples <- split_groups(X, group, wishart = TRUE)
  rows <- lapply(samples, function(sample) {
    sample <- check_observations(as_observation_array(sample))
    s <- wishart_stats(sample)
    xbar <- s$xbar
    dimnames(xbar) <- dimnames(sample)[1:2]
    list(n = dim(sample)[3], xbar = xbar, ldetxbarg = s$ldetxbarg)
  })
  group_stats_table(names(samples), vapply(rows, `[[`, 0, "n"),
                    lapply(rows, `[[`, "xbar"), vapply(rows, `[[`, 0, "ldetxbarg"))
}

#' @rdname wishart_group_stats
#' @export
gamma_group_stats <- function(x, group = NULL) {
  samples <- split_groups(x, group, wishart = FALSE)
  rows <- lapply(samples, function(sample) {
    sample <- check_positive_numbers(sample)
    # Summed in index order in double precision, as gamma_inference() sums.
    n <- length(sample)
    c(n = n, xbar = Reduce(`+`, sample) / n, ldetxbarg = Reduce(`+`, log(sample)) / n)
  })
  group_stats_table(names(samples), vapply(rows, `[[`, 0, "n"), vapply(rows, `[[`, 0, "xbar"),
                    vapply(rows, `[[`, 0, "ldetxbarg"))
}

#' Build or merge tables of sufficient statistics
#'
#' `group_stats_table()` makes the table that [fit_groups()] takes from
#' statistics computed elsewhere (a database, Spark, another process).
#' `combine_group_stats()` merges tables computed on chunks of the data:
#' rows of the same group are combined (counts added, means weighted by
#' counts).
#'
#' @param group Group labels.
#' @param n Number of observations per group.
#' @param xbar Means: a list of p x p matrices or a p x p x G array
#'   (Wishart model), or a numeric vector (gamma model).
#' @param ldetxbarg Mean log-determinants (mean logs for the gamma model).
#' @param ... Tables from [wishart_group_stats()], [gamma_group_stats()] or
#'   `group_stats_table()`.
#' @return A data frame of class `scattershape_stats`.
#' @export
#' @examples
#' set.seed(2)
#' x <- rgamma(60, 2)
#' g <- rep(1:3, 20)
#' whole <- gamma_group_stats(x, g)
#' parts <- combine_group_stats(gamma_group_stats(x[1:30], g[1:30]),
#'                              gamma_group_stats(x[31:60], g[31:60]))
#' all.equal(whole$xbar, parts$xbar)
group_stats_table <- function(group, n, xbar, ldetxbarg) {
  if (is.array(xbar) && length(dim(xbar)) == 3) {
    xbar <- lapply(seq_len(dim(xbar)[3]), function(i) xbar[, , i])
  }
  model <- if (is.list(xbar)) "wishart" else "gamma"
  table <- data.frame(group = as.character(group), n = as.integer(n), ldetxbarg = ldetxbarg,
                      stringsAsFactors = FALSE)
  table$xbar <- if (model == "wishart") unname(xbar) else as.numeric(xbar)
  structure(table, class = c("scattershape_stats", "data.frame"), model = model)
}

#' @rdname group_stats_table
#' @export
combine_group_stats <- function(...) {
  parts <- list(...)
  model <- attr(parts[[1]], "model")
  all <- do.call(rbind, lapply(parts, as.data.frame))
  groups <- unique(all$group)
  merged <- lapply(groups, function(g) {
    rows <- all[all$group == g, , drop = FALSE]
    n <- sum(rows$n)
    weights <- rows$n / n
    xbar <- if (model == "wishart") {
      Reduce(`+`, Map(function(m, w) m * w, rows$xbar, weights))
    } else {
      sum(rows$xbar * weights)
    }
    list(n = n, xbar = xbar, ldetxbarg = sum(rows$ldetxbarg * weights))
  })
  xbar <- lapply(merged, `[[`, "xbar")
  group_stats_table(groups, vapply(merged, `[[`, 0, "n"),
                    if (model == "wishart") xbar else unlist(xbar),
                    vapply(merged, `[[`, 0, "ldetxbarg"))
}

#' @export
print.scattershape_stats <- function(x, ...) {
  shown <- as.data.frame(x)
  if (attr(x, "model") == "wishart") {
    shown$xbar <- vapply(x$xbar, function(m) sprintf("<%d x %d>", nrow(m), ncol(m)), "")
  }
  cat(sprintf("Sufficient statistics of %d group(s), %s model\n", nrow(x), attr(x, "model")))
  print(shown, ...)
  invisible(x)
}

# The groups of X as a named list of samples.
split_groups <- function(data, group, wishart) {
  if (is.null(group)) {
    if (!is.list(data) || is.data.frame(data)) {
      stop("pass a list of samples (one per group), or the data with `group`.", call. = FALSE)
    }
    if (is.null(names(data))) names(data) <- as.character(seq_along(data))
    return(data)
  }
  group <- as.factor(group)
  if (wishart) {
    data <- as_observation_array(data)
    if (length(group) != dim(data)[3]) {
      stop(sprintf("`group` has %d entries for %d observations.", length(group), dim(data)[3]),
           call. = FALSE)
    }
    lapply(split(seq_along(group), group), function(i) data[, , i, drop = FALSE])
  } else {
    if (length(group) != length(data)) {
      stop(sprintf("`group` has %d entries for %d observations.", length(group), length(data)),
           call. = FALSE)
    }
    split(as.numeric(data), group)
  }
}

#' Fits from sufficient statistics
#'
#' The same fits as [scatter_shape()] and [gamma_inference()], started from
#' the statistics of a sample (its size, mean and mean log-determinant or
#' mean log) instead of the sample: with the same seed and the same
#' statistics the draws are identical.
#'
#' @param n Number of observations.
#' @param xbar Mean of the observations (a p x p matrix; a number for the
#'   gamma model).
#' @param ldetxbarg Mean log-determinant (mean log for the gamma model).
#' @inheritParams scatter_shape
#' @return A fit, as [scatter_shape()] or [gamma_inference()] return.
#' @export
#' @examples
#' set.seed(1)
#' X <- stats::rWishart(20, 8, diag(2) / 8)
#' s <- wishart_stats(X)
#' fit <- scatter_shape_from_stats(20, s$xbar, s$ldetxbarg, 500)
#' fit$results$ahat
scatter_shape_from_stats <- function(n, xbar, ldetxbarg, nsamp = 4000L, ..., mu0 = NULL, beta = 0,
                                     eta = 1, kappa = 0, tol = 1e-8, verbose = FALSE,
                                     max_em_iter = 1000L, max_nr_iter = 100L,
                                     on_failure = c("error", "list")) {
  check_no_extra_arguments(...)
  on_failure <- match.arg(on_failure)
  nsamp <- check_nsamp(nsamp)
  check_prior_weight(!is.null(mu0), kappa)
  fit <- run_driver(function() {
    .Call(`_scattershape_scatter_shape_stats`, n, xbar, ldetxbarg, mu0, beta, eta, kappa, nsamp,
          tol, verbose, max_em_iter, max_nr_iter)
  }, on_failure, sys.call())
  as_fit(fit, "wishart", n = as.integer(n), p = nrow(xbar),
         prior = wishart_prior_settings(mu0, beta, eta, kappa), names = dimnames(xbar))
}

#' @rdname scatter_shape_from_stats
#' @export
gamma_inference_from_stats <- function(n, xbar, ldetxbarg, nsamp = 4000L, ..., mu0 = 1, beta = 0,
                                       eta = 1, kappa = 0, tol = 1e-8, verbose = FALSE,
                                       max_em_iter = 1000L, on_failure = c("error", "list")) {
  check_no_extra_arguments(...)
  on_failure <- match.arg(on_failure)
  nsamp <- check_nsamp(nsamp)
  check_prior_weight(!missing(mu0), kappa)
  fit <- run_driver(function() {
    .Call(`_scattershape_gamma_inference_stats`, n, xbar, ldetxbarg, mu0, beta, eta, kappa, nsamp,
          tol, verbose, max_em_iter)
  }, on_failure, sys.call())
  as_fit(fit, "gamma", n = as.integer(n), p = 1L, prior = gamma_prior_settings(mu0, beta, eta, kappa))
}

#' Fit many groups in one call, on any machine or cluster
#'
#' Fits every group of a table of sufficient statistics (or of the raw
#' data, reduced to that table first) and returns one row per group. The
#' fits run through the future framework: choose where with
#' [future::plan()] (`sequential`, `multisession` or `multicore` on one
#' machine, `cluster` over machines, or a scheduler through
#' future.batchtools). Each group draws from its own parallel-safe
#' L'Ecuyer stream, so with a fixed seed the results are the same whatever
#' the plan and the number of workers. Progress is reported through
#' progressr (wrap the call in `progressr::with_progress()`). Only the
#' statistics travel to the workers.
#'
#' A group whose fit fails does not stop the batch: its `status` holds the
#' failure's message and its numbers are `NA`.
#'
#' @param data A table from [wishart_group_stats()], [gamma_group_stats()]
#'   or [group_stats_table()]; or raw data as those functions take it (the
#'   Wishart model for arrays and lists of matrices, the gamma model for
#'   numbers).
#' @param group The group of each observation, when `data` is one array or
#'   vector.
#' @param nsamp Number of posterior draws per group.
#' @param ... Prior and tuning settings, by name, as for [scatter_shape()] or
#'   [gamma_inference()] (`mu0`, `beta`, `eta`, `kappa`, `tol`, ...).
#' @param keep `"summary"` (the default) keeps one row per group; `"fits"`
#'   adds a list column `fit` with each group's full fit.
#' @param chunk_size Groups sent to a worker at a time (by default future
#'   sends each worker one chunk).
#' @return A data frame with one row per group: `group`, `n`, `p`, `ahat`
#'   (the posterior mode of alpha), `alpha_mean`, `alpha_sd`,
#'   `alpha_q2.5`, `alpha_q97.5`, `empirical_acpt_rate`,
#'   `theoretical_acpt_rate`, `status` (`"ok"` or the failure's message),
#'   and `fit` when `keep = "fits"`.
#' @export
#' @examples
#' set.seed(1)
#' X <- stats::rWishart(60, 8, diag(2) / 8)
#' fit_groups(X, group = rep(1:6, each = 10), nsamp = 200)
fit_groups <- function(data, group = NULL, nsamp = 1000L, ..., keep = c("summary", "fits"),
                       chunk_size = NULL) {
  keep <- match.arg(keep)
  nsamp <- check_nsamp(nsamp)
  settings <- list(...)
  if (length(settings) > 0 && (is.null(names(settings)) || any(names(settings) == ""))) {
    stop("give prior and tuning settings by name (for example kappa = 2).", call. = FALSE)
  }
  stats <- if (inherits(data, "scattershape_stats")) data else if (is_gamma_data(data)) {
    gamma_group_stats(data, group)
  } else {
    wishart_group_stats(data, group)
  }
  model <- attr(stats, "model")
  fit_one <- if (model == "wishart") scatter_shape_from_stats else gamma_inference_from_stats
  progress <- progressr::progressor(steps = nrow(stats))
  rows <- future.apply::future_lapply(seq_len(nrow(stats)), function(i) {
    fit <- tryCatch(
      do.call(fit_one, c(list(stats$n[i], stats$xbar[[i]], stats$ldetxbarg[i], nsamp), settings)),
      error = function(e) e)
    progress()
    group_row(stats$group[i], stats$n[i], if (model == "wishart") nrow(stats$xbar[[i]]) else 1L,
              fit, keep)
  }, future.seed = TRUE, future.chunk.size = chunk_size, future.packages = "scattershape")
  table <- group_table(rows)
  if (keep == "fits") table$fit <- lapply(rows, `[[`, "fit")
  table
}

is_gamma_data <- function(data) {
  if (is.numeric(data) && is.null(dim(data))) return(TRUE)
  is.list(data) && !is.data.frame(data) && length(data) > 0 &&
    all(vapply(data, function(d) is.numeric(d) && is.null(dim(d)), logical(1)))
}

# One group's row of the batch table as plain values (and its fit when
# kept); the table is built once, at the end.
group_row <- function(group, n, p, fit, keep) {
  failed <- inherits(fit, "error")
  numbers <- if (failed) rep(NA_real_, 7) else {
    alpha <- fit$results$alpha_samples
    q <- stats::quantile(alpha, c(0.025, 0.975), names = FALSE)
    c(fit$results$ahat, mean(alpha), stats::sd(alpha), q, fit$results$empirical_acpt_rate,
      fit$results$theoretical_acpt_rate)
  }
  list(group = group, n = n, p = p, numbers = numbers,
       status = if (failed) conditionMessage(fit) else "ok",
       fit = if (keep == "fits" && !failed) fit)
}

group_table <- function(rows) {
  numbers <- matrix(unlist(lapply(rows, `[[`, "numbers")), ncol = 7, byrow = TRUE,
                    dimnames = list(NULL, c("ahat", "alpha_mean", "alpha_sd", "alpha_q2.5",
                                            "alpha_q97.5", "empirical_acpt_rate",
                                            "theoretical_acpt_rate")))
  data.frame(group = vapply(rows, function(r) as.character(r$group), ""),
             n = vapply(rows, function(r) as.integer(r$n), 0L),
             p = vapply(rows, function(r) as.integer(r$p), 0L),
             numbers, status = vapply(rows, `[[`, "", "status"), stringsAsFactors = FALSE)
}
