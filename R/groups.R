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
#' One native pass over the observations checks each (finite; symmetric to
#' rounding; positive definite, judged on the correlation scale so that the
#' units of the variables never matter; not all identical) and computes the
#' statistics. A group with an unusable observation keeps its row, with `NA`
#' statistics and a `status` naming the observation and what is wrong.
#'
#' @return A data frame of class `scattershape_stats` with columns `group`,
#'   `n`, `ldetxbarg`, `xbar` (a list of p x p matrices for the Wishart
#'   model, numbers for the gamma model) and `status` (`"ok"` or what is
#'   wrong with the group), and attribute `model`.
#' @export
#' @examples
#' set.seed(1)
#' X <- stats::rWishart(30, 8, diag(2) / 8)
#' stats <- wishart_group_stats(X, group = rep(c("a", "b", "c"), each = 10))
#' stats
#' fit_groups(stats, nsamp = 200)
wishart_group_stats <- function(X, group = NULL) {
  grouped <- grouped_observations(X, group, wishart = TRUE)
  pass <- .Call(`_scattershape_wishart_group_pass`, grouped$data, grouped$index,
                length(grouped$labels), FALSE)
  xbar <- pass$xbar
  dimnames(xbar) <- c(dimnames(grouped$data)[1:2], list(NULL))
  stats_from_pass(grouped$labels, pass, xbar, "wishart")
}

#' @rdname wishart_group_stats
#' @export
gamma_group_stats <- function(x, group = NULL) {
  grouped <- grouped_observations(x, group, wishart = FALSE)
  pass <- .Call(`_scattershape_gamma_group_pass`, grouped$data, grouped$index,
                length(grouped$labels))
  stats_from_pass(grouped$labels, pass, pass$xbar, "gamma")
}

# The table of a native pass: a faulty group keeps its row, with NA
# statistics and a status that says which observation and what is wrong.
stats_from_pass <- function(labels, pass, xbar, model) {
  status <- rep("ok", length(labels))
  bad <- which(pass$fault != 0)
  status[bad] <- pass_sentences(pass, "the group")[bad]
  new_stats_table(labels, pass$n, xbar, pass$ldetxbarg, status, model)
}

#' Build or merge tables of sufficient statistics
#'
#' `group_stats_table()` makes the table that [fit_groups()] takes from
#' statistics computed elsewhere (a database, Spark, another process).
#' `combine_group_stats()` merges tables computed on chunks of the data:
#' rows of the same group are combined (counts added, means weighted by
#' counts), in time linear in the number of rows; a group keeps the status
#' of the first chunk in which it was unusable.
#'
#' Both check every usable row natively: `n` a whole number >= 1, `xbar`
#' finite, symmetric and positive definite (a positive number for the gamma
#' model), `ldetxbarg` finite and at most the log-determinant of `xbar`
#' (the log of `xbar`), which no sample can exceed. A violation is an error
#' that names the groups.
#'
#' @param group Group labels.
#' @param n Number of observations per group.
#' @param xbar Means: a list of p x p matrices or a p x p x G array
#'   (Wishart model), or a numeric vector (gamma model).
#' @param ldetxbarg Mean log-determinants (mean logs for the gamma model).
#' @param status `NULL` (every group usable) or one status per group:
#'   `"ok"`, or what makes the group unusable (its statistics are then
#'   `NA` and it is not checked).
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
group_stats_table <- function(group, n, xbar, ldetxbarg, status = NULL) {
  if (is.list(xbar) && !is.data.frame(xbar)) {
    if (length(xbar) > 0 && !all(vapply(xbar, function(m) is.numeric(m) && is.matrix(m), NA))) {
      stop("`xbar` must be a list of numeric p x p matrices, a p x p x G array, or a numeric vector (gamma model).",
           call. = FALSE)
    }
    dims <- unique(vapply(xbar, function(m) paste(dim(m), collapse = " x "), ""))
    if (length(dims) > 1) {
      stop(sprintf("the matrices in `xbar` differ in size (%s).", paste(dims, collapse = ", ")),
           call. = FALSE)
    }
    first <- if (length(xbar) > 0) xbar[[1]] else matrix(0, 0, 0)
    xbar <- array(as.numeric(unlist(xbar, use.names = FALSE)),
                  c(dim(first), length(xbar)), dimnames = c(dimnames(first), list(NULL)))
  }
  if (!is.numeric(xbar)) stop("`xbar` must be numeric.", call. = FALSE)
  model <- if (length(dim(xbar)) == 3) "wishart" else "gamma"
  G <- length(group)
  if (!is.numeric(n) || !is.numeric(ldetxbarg) || length(n) != G || length(ldetxbarg) != G ||
      (if (model == "wishart") dim(xbar)[3] else length(xbar)) != G) {
    stop(sprintf("`group`, `n`, `xbar` and `ldetxbarg` must describe the same groups (%d); `n` and `ldetxbarg` numeric.",
                 G), call. = FALSE)
  }
  if (model == "wishart" && dim(xbar)[1] != dim(xbar)[2]) {
    stop("`xbar` must hold square p x p matrices.", call. = FALSE)
  }
  status <- if (is.null(status)) rep("ok", G) else as.character(status)
  new_stats_table(as.character(group), n, xbar, ldetxbarg, status, model)
}

# Checks the rows whose status is "ok" natively and builds the table; a row
# that no sample can give is an error naming its group.
new_stats_table <- function(group, n, xbar, ldetxbarg, status, model) {
  storage.mode(xbar) <- "double"
  n <- as.double(n)
  ldetxbarg <- as.double(ldetxbarg)
  ok <- which(status == "ok")
  fault <- if (model == "wishart") {
    .Call(`_scattershape_wishart_table_check`, n[ok], xbar[, , ok, drop = FALSE], ldetxbarg[ok])
  } else {
    .Call(`_scattershape_gamma_table_check`, n[ok], xbar[ok], ldetxbarg[ok])
  }
  if (any(fault != 0)) {
    first <- fault[fault != 0][1]
    stop(sprintf("%s: %s.", group_list(group[ok][fault == first]), table_fault_words(first, model)),
         call. = FALSE)
  }
  if (anyNA(group)) stop("group labels must not be NA.", call. = FALSE)
  table <- data.frame(group = group, n = as.integer(n), ldetxbarg = ldetxbarg,
                      stringsAsFactors = FALSE)
  table$xbar <- if (model == "wishart") {
    dn <- dimnames(xbar)[1:2]
    if (all(vapply(dn, is.null, NA))) dn <- NULL
    lapply(seq_len(length(group)), function(g) {
      m <- xbar[, , g]
      dimnames(m) <- dn
      m
    })
  } else {
    as.numeric(xbar)
  }
  table$status <- status
  structure(table, class = c("scattershape_stats", "data.frame"), model = model,
            p = if (model == "wishart") dim(xbar)[1] else 1L)
}

# 'group "a"' / 'groups "a", "b", ... (7 in all)'.
group_list <- function(labels) {
  shown <- paste0('"', utils::head(labels, 5), '"', collapse = ", ")
  if (length(labels) > 5) shown <- paste0(shown, ", ... (", length(labels), " in all)")
  paste(if (length(labels) == 1) "group" else "groups", shown)
}

table_fault_words <- function(fault, model) {
  mean <- if (model == "wishart") "the mean matrix `xbar`" else "the mean `xbar`"
  switch(as.character(fault),
         "1" = sprintf("%s is not finite", mean),
         "2" = sprintf("%s is not symmetric", mean),
         "3" = sprintf("%s is not positive definite", mean),
         "4" = sprintf("%s is singular", mean),
         "6" = "`n` must be a whole number >= 1",
         "7" = "`ldetxbarg` is not finite",
         "8" = if (model == "wishart") {
           "the mean log-determinant exceeds the log-determinant of the mean, which no sample can give: check how the statistics were computed"
         } else {
           "the mean log exceeds the log of the mean, which no sample can give: check how the statistics were computed"
         },
         "9" = sprintf("%s must be a positive number", mean))
}

#' @rdname group_stats_table
#' @export
combine_group_stats <- function(...) {
  parts <- list(...)
  if (length(parts) == 0) stop("give at least one table of statistics to combine.", call. = FALSE)
  if (!all(vapply(parts, inherits, NA, "scattershape_stats"))) {
    stop("combine tables from wishart_group_stats(), gamma_group_stats() or group_stats_table().",
         call. = FALSE)
  }
  kinds <- unique(vapply(parts, function(t) paste(attr(t, "model"), stats_dimension(t)), ""))
  if (length(kinds) > 1) {
    stop(sprintf("the tables are of different models or dimensions (%s); only tables of one model and one p combine.",
                 paste(kinds, collapse = ", ")), call. = FALSE)
  }
  model <- attr(parts[[1]], "model")
  all <- do.call(rbind, lapply(parts, function(t) {
    data.frame(group = t$group, n = t$n, ldetxbarg = t$ldetxbarg, status = t$status,
               stringsAsFactors = FALSE)
  }))
  entries <- do.call(rbind, lapply(parts, stats_entries))
  labels <- unique(all$group)
  # Count-weighted sums by group in one pass each (rowsum), then the means.
  key <- factor(all$group, levels = labels)
  n <- as.vector(rowsum(as.double(all$n), key, reorder = TRUE))
  sums <- rowsum(entries * all$n, key, reorder = TRUE)
  ldet_sums <- as.vector(rowsum(all$ldetxbarg * all$n, key, reorder = TRUE))
  bad <- all$status != "ok"
  status <- rep("ok", length(labels))
  first_bad <- !duplicated(key[bad])
  status[as.integer(key[bad][first_bad])] <- all$status[bad][first_bad]
  means <- sums / n
  xbar <- if (model == "wishart") {
    p <- stats_dimension(parts[[1]])
    array(t(means), c(p, p, length(labels)),
          dimnames = c(dimnames(parts[[1]]$xbar[[1]]) %||% list(NULL, NULL), list(NULL)))
  } else {
    as.vector(means)
  }
  new_stats_table(labels, n, xbar, ldet_sums / n, status, model)
}

stats_dimension <- function(table) {
  if (attr(table, "model") == "gamma") return(1L)
  attr(table, "p") %||% if (nrow(table) > 0) nrow(table$xbar[[1]]) else NA_integer_
}

# The means of a table as one row per group (p * p columns for the Wishart model).
stats_entries <- function(table) {
  if (attr(table, "model") == "gamma") return(matrix(table$xbar, ncol = 1))
  p <- stats_dimension(table)
  matrix(unlist(table$xbar, use.names = FALSE), ncol = p * p, byrow = TRUE)
}

#' @export
print.scattershape_stats <- function(x, ...) {
  shown <- as.data.frame(x)
  if (attr(x, "model") == "wishart") {
    shown$xbar <- vapply(x$xbar, function(m) sprintf("<%d x %d>", nrow(m), ncol(m)), "")
  }
  long <- nchar(shown$status) > 60
  shown$status[long] <- paste0(substr(shown$status[long], 1, 57), "...")
  cat(sprintf("Sufficient statistics of %d group(s), %s model\n", nrow(x), attr(x, "model")))
  print(shown, ...)
  invisible(x)
}

# The observations as one array (or vector) with each one's group as an
# integer index into `labels`.
grouped_observations <- function(data, group, wishart) {
  if (is.null(group)) {
    if (!is.list(data) || is.data.frame(data)) {
      stop("pass a list of samples (one per group), or the data with `group`.", call. = FALSE)
    }
    labels <- names(data) %||% as.character(seq_along(data))
    if (wishart) {
      samples <- lapply(seq_along(data), function(i) as_sample_array(data[[i]], labels[i]))
      sizes <- vapply(samples, function(s) dim(s)[3], 0L)
      dims <- unique(vapply(samples, function(s) dim(s)[1], 0L))
      if (length(dims) > 1) {
        stop(sprintf("the samples hold matrices of different sizes (%s); all must be p x p.",
                     paste(dims, collapse = ", ")), call. = FALSE)
      }
      all <- array(unlist(samples, use.names = FALSE), c(dims, dims, sum(sizes)),
                   dimnames = c(dimnames(samples[[1]])[1:2], list(NULL)))
    } else {
      samples <- lapply(data, function(x) {
        if (!is.numeric(x)) stop("each sample must be a numeric vector.", call. = FALSE)
        as.double(x)
      })
      sizes <- lengths(samples)
      all <- unlist(samples, use.names = FALSE)
    }
    return(list(data = all, index = rep(seq_along(samples), sizes), labels = labels))
  }
  if (wishart) {
    data <- as_sample_array(data, "X")
    count <- dim(data)[3]
  } else {
    if (!is.numeric(data)) stop("`x` must be a numeric vector.", call. = FALSE)
    data <- as.vector(data, "double")
    count <- length(data)
  }
  if (length(group) != count) {
    stop(sprintf("`group` has %d entries for %d observations.", length(group), count),
         call. = FALSE)
  }
  missing <- sum(is.na(group))
  if (missing > 0) {
    stop(sprintf("`group` is NA for %d observation%s: give every observation a group, or drop those observations.",
                 missing, if (missing == 1) "" else "s"), call. = FALSE)
  }
  if (is.factor(group)) {
    group <- droplevels(group)
    return(list(data = data, index = as.integer(group), labels = levels(group)))
  }
  # The labels sorted as factor() sorts them, found by hashing (faster than
  # building a factor and dropping its levels).
  labels <- sort(unique(group))
  list(data = data, index = match(group, labels), labels = as.character(labels))
}

# One group's observations as a p x p x n array; a group may hold a single
# observation (tables of chunks merge later).
as_sample_array <- function(X, label) {
  if (is.list(X) && !is.data.frame(X) && length(X) == 1) X <- X[[1]]
  if (is.matrix(X) && is.numeric(X)) X <- array(X, c(dim(X), 1), dimnames = c(dimnames(X), list(NULL)))
  if (is.array(X) && length(dim(X)) == 3 && is.numeric(X) && dim(X)[1] == dim(X)[2] &&
      dim(X)[1] >= 2) {
    storage.mode(X) <- "double"
    return(X)
  }
  as_observation_array(X, arg = label)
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
                                     proposal = c("inversion", "direct"),
                                     on_failure = c("error", "list")) {
  check_no_extra_arguments(...)
  proposal <- proposal_choice(proposal)
  on_failure <- match.arg(on_failure)
  nsamp <- check_nsamp(nsamp)
  check_prior_weight(!is.null(mu0), kappa)
  routine <- if (proposal == "direct") {
    `_scattershape_scatter_shape_stats_direct`
  } else {
    `_scattershape_scatter_shape_stats`
  }
  fit <- run_driver(function() {
    .Call(routine, n, xbar, ldetxbarg, mu0, beta, eta, kappa, nsamp, tol, verbose, max_em_iter,
          max_nr_iter)
  }, on_failure, sys.call())
  given <- c(mu0 = !is.null(mu0), beta = !missing(beta), eta = !missing(eta),
             kappa = !missing(kappa))
  fit <- as_fit(fit, "wishart", n = as.integer(n), p = nrow(xbar),
                prior = wishart_prior_settings(mu0, beta, eta, kappa, given),
                names = dimnames(xbar), proposal = proposal)
  warn_prior_scale(fit, given[["mu0"]])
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
  given <- c(mu0 = !missing(mu0), beta = !missing(beta), eta = !missing(eta),
             kappa = !missing(kappa))
  fit <- as_fit(fit, "gamma", n = as.integer(n), p = 1L,
                prior = gamma_prior_settings(mu0, beta, eta, kappa, given))
  warn_prior_scale(fit, given[["mu0"]])
}

#' Fit many groups in one call, on any machine or cluster
#'
#' Fits every group of a table of sufficient statistics (or of the raw
#' data, reduced to that table first by one native pass) and returns one row
#' per group. The groups are fitted in chunks, each chunk in one native call,
#' through the future framework: choose where with [future::plan()]
#' (`sequential`, `multisession` or `multicore` on one machine, `cluster`
#' over machines, or a scheduler through future.batchtools). Only a chunk's
#' own rows travel to its worker. Progress is reported through progressr
#' (wrap the call in `progressr::with_progress()`).
#'
#' Each group draws from its own L'Ecuyer-CMRG stream, the i-th successor of
#' a seed drawn once from R's generator: with a fixed seed a group's row
#' depends only on its position in the table, never on the plan, the number
#' of workers or `chunk_size`, and equals what `keep = "fits"` gives for it.
#' The caller's random-number stream advances by one draw.
#'
#' A group never stops the batch. A group whose observations or statistics
#' are unusable keeps the status its table gives it (which observation, and
#' what is wrong); a group whose fit fails gets the failure's message; a
#' chunk whose worker dies gives its groups the status
#' `"worker failed: ..."`. Their numbers are `NA`. Settings are checked
#' once, before any fit: a misspelt name or an invalid value is an error at
#' once.
#'
#' @param data A table from [wishart_group_stats()], [gamma_group_stats()]
#'   or [group_stats_table()]; or raw data as those functions take it (the
#'   Wishart model for arrays and lists of matrices, the gamma model for
#'   numbers).
#' @param group The group of each observation, when `data` is one array or
#'   vector.
#' @param nsamp Number of posterior draws per group.
#' @param ... Prior and tuning settings, by name: `mu0`, `beta`, `eta`,
#'   `kappa`, `tol`, `max_em_iter` and (Wishart model) `max_nr_iter` and
#'   `proposal`, as for [scatter_shape()] or [gamma_inference()].
#' @param prior `NULL` (the prior of the settings in `...`), a prior from
#'   [learn_prior()] (its `mu0`, `kappa`, `beta` and `eta` are used for
#'   every group), or `"learn"`: learn it from the same table first. The
#'   table then carries it as attribute `"prior"`, and printing the table
#'   says which prior was used.
#' @param keep `"summary"` (the default) keeps one row per group; `"fits"`
#'   adds a list column `fit` with each group's full fit.
#' @param chunk_size Groups per chunk, the unit sent to a worker (by default
#'   one chunk per worker, and never chunks whose data approach future's
#'   limit on exported globals). On a scheduler, where each chunk is a job
#'   with its own R start-up, choose chunks of many groups.
#' @return A data frame with one row per group: `group`, `n`, `p`, `ahat`
#'   (the posterior mode of alpha), `alpha_mean`, `alpha_sd`,
#'   `alpha_q2.5`, `alpha_q50`, `alpha_q97.5` (R's default quantiles of the
#'   draws), `empirical_acpt_rate`, `theoretical_acpt_rate`, `mu_mean` (the
#'   posterior mean of mu, estimated by the mean of its draws: a list of
#'   p x p matrices with the data's dimnames for the Wishart model, a
#'   number for the gamma model), `status` (`"ok"` or what went wrong), and
#'   `fit` when `keep = "fits"`.
#' @export
#' @examples
#' set.seed(1)
#' X <- stats::rWishart(60, 8, diag(2) / 8)
#' fit_groups(X, group = rep(1:6, each = 10), nsamp = 200)
fit_groups <- function(data, group = NULL, nsamp = 1000L, ..., prior = NULL,
                       keep = c("summary", "fits"), chunk_size = NULL) {
  keep <- match.arg(keep)
  nsamp <- check_nsamp(nsamp)
  stats <- if (inherits(data, "scattershape_stats")) data else if (is_gamma_data(data)) {
    gamma_group_stats(data, group)
  } else {
    wishart_group_stats(data, group)
  }
  model <- attr(stats, "model")
  p <- stats_dimension(stats)
  given <- list(...)
  prior <- batch_prior(prior, stats, model, p, given)
  if (!is.null(prior)) given <- c(given, prior_settings(prior))
  settings <- batch_settings(model, given)
  G <- nrow(stats)
  streams <- group_streams(G)
  # The settings are checked once, by a chunk of no groups, before any fit.
  run_chunk(chunk_payload(stats, integer(0), streams, model, p), model, settings, nsamp, FALSE)

  fitted <- which(stats$status == "ok")
  chunks <- chunk_indices(fitted, chunk_size, p)
  progress <- progressr::progressor(steps = G)
  if (G > length(fitted)) progress(amount = G - length(fitted))
  # One future per chunk; only the chunk's own rows travel with it. A future
  # that cannot be launched or whose worker dies costs its own groups only.
  futures <- lapply(chunks, function(index) {
    payload <- chunk_payload(stats, index, streams, model, p)
    # The worker finds run_chunk in its own copy of the package: a function
    # exported as a global would travel with everything it refers to.
    tryCatch(future::future(
      utils::getFromNamespace("run_chunk", "scattershape")(payload, model, settings, nsamp,
                                                           keep == "fits", progress),
      globals = list(payload = payload, model = model, settings = settings, nsamp = nsamp,
                     keep = keep, progress = progress),
      packages = "scattershape", seed = FALSE), error = function(e) e)
  })
  outcomes <- lapply(futures, function(f) {
    if (inherits(f, "error")) return(f)
    tryCatch(future::value(f), error = function(e) e)
  })
  table <- batch_table(stats, model, p, chunks, outcomes, keep, settings)
  if (is.null(prior)) return(table)
  structure(table, prior = prior, class = c("scattershape_groups", class(table)))
}

is_gamma_data <- function(data) {
  if (is.numeric(data) && is.null(dim(data))) return(TRUE)
  is.list(data) && !is.data.frame(data) && length(data) > 0 &&
    all(vapply(data, function(d) is.numeric(d) && is.null(dim(d)), logical(1)))
}

# The prior and tuning settings of a batch, by name, with the fits' defaults.
batch_settings <- function(model, given) {
  if (length(given) > 0 && (is.null(names(given)) || any(names(given) == ""))) {
    stop("give prior and tuning settings by name (for example kappa = 2).", call. = FALSE)
  }
  defaults <- if (model == "wishart") {
    list(mu0 = NULL, beta = 0, eta = 1, kappa = 0, tol = 1e-8, max_em_iter = 1000L,
         max_nr_iter = 100L, proposal = "inversion")
  } else {
    list(mu0 = 1, beta = 0, eta = 1, kappa = 0, tol = 1e-8, max_em_iter = 1000L)
  }
  unknown <- setdiff(names(given), names(defaults))
  if (length(unknown) > 0) {
    stop(sprintf("unknown setting%s: %s; the settings of the %s model are %s.",
                 if (length(unknown) > 1) "s" else "", paste(unknown, collapse = ", "), model,
                 paste(names(defaults), collapse = ", ")), call. = FALSE)
  }
  check_prior_weight("mu0" %in% names(given) && !is.null(given$mu0), given$kappa %||% 0)
  settings <- defaults
  settings[names(given)] <- given
  if (model == "wishart") settings$proposal <- proposal_choice(settings$proposal)
  settings
}

# One L'Ecuyer-CMRG stream per group, by position: stream i is the i-th
# successor of a base seed drawn from the caller's generator, so that a
# group's draws depend only on the seed and its row.
group_streams <- function(G) {
  draw <- sample.int(.Machine$integer.max, 1L)
  saved <- get(".Random.seed", envir = globalenv())
  kinds <- RNGkind()
  on.exit({
    RNGkind(kinds[1], kinds[2], kinds[3])
    assign(".Random.seed", saved, envir = globalenv())
  })
  suppressWarnings(RNGkind("L'Ecuyer-CMRG"))
  set.seed(draw)
  seed <- get(".Random.seed", envir = globalenv())
  streams <- matrix(0L, 7, G)
  for (i in seq_len(G)) {
    seed <- parallel::nextRNGStream(seed)
    streams[, i] <- seed
  }
  streams
}

# Rows of the table in chunks: chunk_size rows each, or one chunk per worker,
# with no chunk so large that its data come near future's limit on exports.
chunk_indices <- function(rows, chunk_size, p) {
  if (length(rows) == 0) return(list())
  largest <- max(1, floor(64 * 2^20 / (8 * p * p + 64)))
  if (is.null(chunk_size)) {
    workers <- future::nbrOfWorkers()
    chunk_size <- ceiling(length(rows) / min(if (is.finite(workers)) workers else 1, length(rows)))
  } else if (!is.numeric(chunk_size) || length(chunk_size) != 1 || is.na(chunk_size) ||
             chunk_size < 1 || chunk_size != round(chunk_size)) {
    stop("`chunk_size` must be a whole number >= 1.", call. = FALSE)
  }
  chunk_size <- min(chunk_size, largest)
  split(rows, ceiling(seq_along(rows) / chunk_size))
}

# What a worker needs of the rows in `index`: counts, means, mean
# log-determinants and streams, without labels or list columns.
chunk_payload <- function(stats, index, streams, model, p) {
  xbar <- if (model == "wishart") {
    array(as.double(unlist(stats$xbar[index], use.names = FALSE)), c(p, p, length(index)))
  } else {
    stats$xbar[index]
  }
  list(n = stats$n[index], xbar = xbar, ldetxbarg = stats$ldetxbarg[index],
       streams = streams[, index, drop = FALSE])
}

# The fits of one chunk in one native call, each group on its own stream; the
# caller's random-number state is left as it was.
run_chunk <- function(payload, model, settings, nsamp, keep, progress = NULL) {
  had_seed <- exists(".Random.seed", envir = globalenv(), inherits = FALSE)
  if (had_seed) saved <- get(".Random.seed", envir = globalenv())
  on.exit(if (had_seed) assign(".Random.seed", saved, envir = globalenv())
          else rm(".Random.seed", envir = globalenv()))
  s <- settings
  result <- if (model == "wishart") {
    .Call(`_scattershape_fit_wishart_chunk`, payload$n, payload$xbar, payload$ldetxbarg,
          payload$streams, s$mu0, s$beta, s$eta, s$kappa, nsamp, s$tol, s$max_em_iter,
          s$max_nr_iter, s$proposal == "direct", keep)
  } else {
    .Call(`_scattershape_fit_gamma_chunk`, payload$n, payload$xbar, payload$ldetxbarg,
          payload$streams, s$mu0, s$beta, s$eta, s$kappa, nsamp, s$tol, s$max_em_iter, keep)
  }
  if (!is.null(progress)) progress(amount = length(payload$n))
  result
}

summary_columns <- c("ahat", "alpha_mean", "alpha_sd", "alpha_q2.5", "alpha_q50", "alpha_q97.5",
                     "empirical_acpt_rate", "theoretical_acpt_rate")

# The batch's table from the chunks' results, in the rows of `stats`.
batch_table <- function(stats, model, p, chunks, outcomes, keep, settings) {
  G <- nrow(stats)
  numbers <- matrix(NA_real_, G, length(summary_columns), dimnames = list(NULL, summary_columns))
  mu_mean <- if (model == "wishart") array(NA_real_, c(p, p, G)) else rep(NA_real_, G)
  status <- stats$status
  fits <- vector("list", G)
  for (k in seq_along(chunks)) {
    index <- chunks[[k]]
    out <- outcomes[[k]]
    if (inherits(out, "error")) {
      status[index] <- paste("worker failed:", conditionMessage(out))
      next
    }
    numbers[index, ] <- out$summary
    if (model == "wishart") mu_mean[, , index] <- out$mu_mean else mu_mean[index] <- out$mu_mean
    status[index] <- out$status
    if (keep == "fits") fits[index] <- out$fits
  }
  table <- data.frame(group = stats$group, n = stats$n, p = rep(as.integer(p), G), numbers,
                      check.names = FALSE, stringsAsFactors = FALSE)
  table$mu_mean <- if (model == "wishart") {
    names <- if (G > 0) dimnames(stats$xbar[[1]])
    lapply(seq_len(G), function(g) {
      m <- mu_mean[, , g]
      dimnames(m) <- names
      m
    })
  } else {
    mu_mean
  }
  table$status <- status
  if (keep == "fits") {
    table$fit <- lapply(seq_len(G), function(g) {
      if (is.null(fits[[g]])) return(NULL)
      if (model == "wishart") {
        as_fit(fits[[g]], "wishart", n = stats$n[g], p = p,
               prior = wishart_prior_settings(settings$mu0, settings$beta, settings$eta,
                                              settings$kappa),
               names = dimnames(stats$xbar[[g]]), proposal = settings$proposal)
      } else {
        as_fit(fits[[g]], "gamma", n = stats$n[g], p = 1L,
               prior = gamma_prior_settings(settings$mu0, settings$beta, settings$eta,
                                            settings$kappa))
      }
    })
  }
  table
}
