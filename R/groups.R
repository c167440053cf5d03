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
  check_some_groups(grouped, "X")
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
  check_some_groups(grouped, "x")
  pass <- .Call(`_scattershape_gamma_group_pass`, grouped$data, grouped$index,
                length(grouped$labels))
  stats_from_pass(grouped$labels, pass, pass$xbar, "gamma")
}

check_some_groups <- function(grouped, arg) {
  if (length(grouped$labels) == 0) {
    stop(sprintf("`%s` holds no observations, so there are no groups: give at least one observation.",
                 arg), call. = FALSE)
  }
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
#' (the log of `xbar`), which no sample can exceed, and equal to it when
#' `n` is 1 (one observation is its own mean). The Wishart model needs
#' p >= 2. A violation is an error that names the groups.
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
  if (model == "wishart" && dim(xbar)[1] < 2) {
    stop(sprintf("`xbar` must hold p x p matrices with p >= 2 (got %d x %d); for the gamma model give a numeric vector.",
                 dim(xbar)[1], dim(xbar)[2]), call. = FALSE)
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
    # A row with n = 1 fails the bound's equality case: worded apart.
    kind <- ifelse(fault == 8 & n[ok] == 1, 10L, fault)
    first <- kind[kind != 0][1]
    stop(sprintf("%s: %s.", group_list(group[ok][kind == first]), table_fault_words(first, model)),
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
         "9" = sprintf("%s must be a positive number", mean),
         "10" = if (model == "wishart") {
           "with n = 1 the mean log-determinant must equal the log-determinant of the mean (one observation is its own mean), which it does not: check how the statistics were computed"
         } else {
           "with n = 1 the mean log must equal the log of the mean (one observation is its own mean), which it does not: check how the statistics were computed"
         })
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
                                     eta = 1, kappa = 0, prior = NULL, tol = 1e-8, verbose = FALSE,
                                     max_em_iter = 1000L, max_nr_iter = 100L,
                                     proposal = c("inversion", "direct"),
                                     on_failure = c("error", "list")) {
  check_no_extra_arguments(...)
  proposal <- proposal_choice(proposal)
  on_failure <- check_choice(on_failure, c("error", "list"), "on_failure")
  nsamp <- check_nsamp(nsamp)
  settings <- prior_arguments(prior, mu0, beta, eta, kappa, c(mu0 = !is.null(mu0), beta = !missing(beta),
           eta = !missing(eta), kappa = !missing(kappa)), "wishart", NROW(xbar), dimnames(xbar))
  list2env(settings[c("mu0", "beta", "eta", "kappa")], environment())
  check_prior_weight(!is.null(mu0) || settings$identity, kappa)
  routine <- if (proposal == "direct") {
    `_scattershape_scatter_shape_stats_direct`
  } else {
    `_scattershape_scatter_shape_stats`
  }
  fit <- run_driver(function() {
    .Call(routine, n, xbar, ldetxbarg, mu0, beta, eta, kappa, nsamp, tol, verbose, max_em_iter,
          max_nr_iter)
  }, on_failure, sys.call())
  fit <- as_fit(fit, "wishart", n = as.integer(n), p = nrow(xbar),
                prior = wishart_prior_settings(mu0, beta, eta, kappa, settings$given),
                names = dimnames(xbar), proposal = proposal)
  fit_made(fit, match.call(), settings$given[["mu0"]] && !settings$identity)
}

#' @rdname scatter_shape_from_stats
#' @export
gamma_inference_from_stats <- function(n, xbar, ldetxbarg, nsamp = 4000L, ..., mu0 = 1, beta = 0,
                                       eta = 1, kappa = 0, prior = NULL, tol = 1e-8, verbose = FALSE,
                                       max_em_iter = 1000L, on_failure = c("error", "list")) {
  check_no_extra_arguments(...)
  on_failure <- check_choice(on_failure, c("error", "list"), "on_failure")
  nsamp <- check_nsamp(nsamp)
  settings <- prior_arguments(prior, mu0, beta, eta, kappa, c(mu0 = !missing(mu0), beta = !missing(beta),
           eta = !missing(eta), kappa = !missing(kappa)), "gamma", 1L)
  list2env(settings[c("mu0", "beta", "eta", "kappa")], environment())
  check_prior_weight(settings$given[["mu0"]], kappa)
  fit <- run_driver(function() {
    .Call(`_scattershape_gamma_inference_stats`, n, xbar, ldetxbarg, mu0, beta, eta, kappa, nsamp,
          tol, verbose, max_em_iter)
  }, on_failure, sys.call())
  fit <- as_fit(fit, "gamma", n = as.integer(n), p = 1L,
                prior = gamma_prior_settings(mu0, beta, eta, kappa, settings$given))
  fit_made(fit, match.call(), settings$given[["mu0"]] && !settings$identity)
}

#' Fit many groups in one call, on any machine or cluster
#'
#' Fits every group of a table of sufficient statistics (or of the raw
#' data, reduced to that table first by one native pass) and returns one row
#' per group. The groups are fitted in chunks, each chunk in native calls of
#' a few groups at a time, through the future framework: choose where with
#' [future::plan()] (`sequential`, `multisession` or `multicore` on one
#' machine, `cluster` over machines, or a scheduler through
#' future.batchtools). Only a chunk's own rows travel to its worker.
#' Progress is reported through progressr, per small block of groups and
#' from the workers too (wrap the call in `progressr::with_progress()`).
#'
#' @section Random streams:
#' Each group draws from its own L'Ecuyer-CMRG stream, derived from a base
#' seed and the group's label (or `stream_key`): the stream numbered by a
#' 64-bit hash of the label, as that many applications of
#' [parallel::nextRNGStream()] to the base seed would give. A group's row
#' therefore depends only on the base seed, its label and its statistics:
#' never on its position in the table, the plan, the number of workers or
#' `chunk_size`; a shard of the table, a refit of some groups and a resumed
#' run give the same rows as the whole, uninterrupted batch, and equal what
#' `keep = "fits"` gives. The base seed is drawn from R's generator (the
#' caller's stream advances by one draw) unless `seed` is given, and is kept
#' in the table as attribute `"seed"`: `fit_groups(stats[lost, ], seed =
#' attr(table, "seed"))` refits exactly the groups `lost`.
#'
#' @section Failures, dead workers and interrupts:
#' A group never stops the batch. A group whose observations or statistics
#' are unusable keeps its table's diagnosis; a group whose fit fails gets the
#' failure; `status` holds a short code and `message` the full sentence.
#' When a worker dies, its chunks are fitted again with the same streams,
#' first on the plan with its workers restarted, then in the calling process
#' if need be: their rows equal those of an undisturbed run, the table's
#' attribute `"refitted"` names those groups and a warning says what
#' happened and how the plan was repaired (a plan on a cluster object you
#' made cannot be repaired: make a new one). Only a group whose refit fails
#' too has status `"worker failed"`; a warning counts such groups. An
#' interrupt (Ctrl-C) returns the rows finished so far, the others marked
#' `"interrupted"`, and restarts the plan's workers so that they stop the
#' abandoned chunks.
#'
#' @section Checkpoints for long runs:
#' With `checkpoint = "<folder>"` each finished chunk's rows are written to
#' that folder as the chunk completes, one file a chunk, each written to a
#' temporary file and renamed, so that a crash never leaves a half-written
#' chunk that is read back. Calling `fit_groups()` again with the same data,
#' settings, seed and folder fits only the missing groups and returns the
#' table an uninterrupted run gives (the chunking may differ: rows do not
#' depend on it). Give the seed (`seed = 1`, or the first run's
#' `attr(table, "seed")`) so that the second call uses the same streams. The
#' folder records a fingerprint of the table and the settings, and a folder
#' written for other data or settings is refused. On a scheduler
#' (future.batchtools) put the folder on a file system that the calling
#' process can write; the chunks are written by the calling process as
#' their results arrive, so a killed master loses only chunks not yet
#' collected, and choose chunks that take minutes, not seconds.
#'
#' @param data A table from [wishart_group_stats()], [gamma_group_stats()]
#'   or [group_stats_table()]; or raw data as those functions take it (the
#'   Wishart model for arrays and lists of matrices, the gamma model for
#'   numbers).
#' @param group The group of each observation, when `data` is one array or
#'   vector; not used with a table of statistics.
#' @param nsamp Number of posterior draws per group.
#' @param ... Prior and tuning settings, by name: `mu0`, `beta`, `eta`,
#'   `kappa`, `tol`, `max_em_iter` and (Wishart model) `max_nr_iter` and
#'   `proposal`, as for [scatter_shape()] or [gamma_inference()].
#' @param prior `NULL` (the prior of the settings in `...`), a prior from
#'   [learn_prior()] (its `mu0`, `kappa`, `beta` and `eta` are used for
#'   every group), or `"learn"`: learn it from the same table first. The
#'   table then carries it as attribute `"prior"`, and printing the table
#'   says which prior was used; a warning says when that prior lies at an
#'   edge of its range or its optimiser did not converge.
#' @param keep `"summary"` (the default) keeps one row per group; `"fits"`
#'   adds a list column `fit` with each group's full fit.
#' @param chunk_size Groups per chunk, the unit sent to a worker and written
#'   to a checkpoint. By default about four chunks per worker (so that a
#'   slow chunk does not leave the others idle), at least 50 groups each
#'   unless that would leave a worker idle, at most 5000 groups each,
#'   and never chunks whose data approach future's limit on exported
#'   globals. On a scheduler, where each chunk is a job with its own R
#'   start-up, choose chunks of many groups.
#' @param checkpoint `NULL`, or a folder to keep finished chunks in (see
#'   the section on checkpoints).
#' @param seed `NULL` (draw the base seed from R's generator), one whole
#'   number (as for [set.seed()]), or a base seed as kept in attribute
#'   `"seed"` of an earlier table (seven integers).
#' @param stream_key `NULL` (each group's stream is keyed by its label), or
#'   one distinct whole number from 0 to 2^53 per group: a stable index
#'   that you keep with the groups.
#' @return A data frame of class `scattershape_groups` with one row per
#'   group: `group`, `n`, `p`, `ahat` (the posterior mode of alpha),
#'   `alpha_mean`, `alpha_sd` (`NA` when `nsamp = 1`), `alpha_q2.5`,
#'   `alpha_q50`, `alpha_q97.5` (R's default quantiles of the draws),
#'   `empirical_acpt_rate`, `theoretical_acpt_rate`; `mu_mean`, the
#'   posterior mean of mu, computed as the exact mean of mu given alpha
#'   averaged over the alpha draws (less Monte Carlo error than the mean of
#'   the draws of mu), and `Inf` (`NA` off the diagonal) where that mean does
#'   not exist: when (n + kappa)(p - 1) < p + 1, and always for the gamma
#'   model, whose alpha may come arbitrarily close to 0; `mu_q2.5`,
#'   `mu_q50`, `mu_q97.5`, the quantiles of the draws of mu entry by entry,
#'   which always exist (the median `mu_q50` is the summary to report where
#'   the mean does not exist). For the Wishart model the mu columns are lists
#'   of p x p matrices with the data's dimnames; for the gamma model numbers.
#'   Then `status`, a short code (`"ok"`, `"not finite"`, `"not symmetric"`,
#'   `"not positive definite"`, `"singular"`, `"identical"`, `"too few"`,
#'   `"not positive"`, `"no convergence"`, `"at boundary"`, `"fit failed"`,
#'   `"worker failed"`, `"interrupted"`, `"unusable"`), `message`, the full
#'   sentence (`""` for `"ok"`), and `fit` when `keep = "fits"`. Attributes:
#'   `model`, `seed` (the base seed), `refitted` (the groups refitted after a
#'   worker died), `prior` (with `prior`). `print()` summarises it,
#'   [groups_long()] turns it into one row per group and quantity.
#' @export
#' @examples
#' set.seed(1)
#' X <- stats::rWishart(60, 8, diag(2) / 8)
#' table <- fit_groups(X, group = rep(1:6, each = 10), nsamp = 200)
#' table
#' head(groups_long(table))
fit_groups <- function(data, group = NULL, nsamp = 1000L, ..., prior = NULL,
                       keep = c("summary", "fits"), chunk_size = NULL, checkpoint = NULL,
                       seed = NULL, stream_key = NULL) {
  keep <- check_choice(keep, c("summary", "fits"), "keep")
  if (inherits(data, "scattershape_stats") && !is.null(group)) {
    stop(sprintf("`group` is for raw data, and `data` is already a table of statistics (got `group` = %s): give the number of draws by name, for example fit_groups(stats, nsamp = 1000).",
                 paste(format(utils::head(group, 3)), collapse = ", ")), call. = FALSE)
  }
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
  if (!is.null(prior)) {
    given <- c(given, prior_settings(prior))
    warn_prior_quality(prior)
  }
  settings <- batch_settings(model, given)
  G <- nrow(stats)
  base <- base_seed(seed)
  streams <- group_streams(base, stats$group, stream_key)
  # The settings are checked once, by a chunk of no groups, before any fit.
  run_chunk(chunk_payload(stats, integer(0), streams, model, p), model, settings, nsamp, FALSE)

  store <- if (!is.null(checkpoint)) {
    open_checkpoint(checkpoint, batch_fingerprint(stats, model, settings, nsamp, keep, base,
                                                  streams))
  }
  done <- if (!is.null(store)) read_checkpoint(store) else list()
  finished <- unlist(lapply(done, `[[`, "index"), use.names = FALSE)
  todo <- setdiff(which(stats$status == "ok"), finished)
  chunks <- chunk_indices(todo, chunk_size, p)
  progress <- progressr::progressor(steps = G)
  if (G > length(todo)) progress(amount = G - length(todo))
  local_batch_environment()

  run <- run_chunks(chunks, stats, streams, model, p, settings, nsamp, keep, progress, store)
  parts <- c(done, run$parts)
  table <- batch_table(stats, model, p, parts, keep, settings, run$interrupted)
  table <- structure(table, class = c("scattershape_groups", "data.frame"), model = model,
                     seed = base, refitted = stats$group[run$refitted],
                     prior = prior, settings = settings, nsamp = nsamp)
  lost <- sum(table$status == "worker failed")
  if (lost > 0) {
    warning(sprintf("%d group(s) lost: status \"worker failed\", the column message says why. Refit exactly those with fit_groups(stats[table$status == \"worker failed\", ], seed = attr(table, \"seed\"), <the same settings>).",
                    lost), call. = FALSE)
  }
  if (length(run$interrupted) > 0) {
    warning(sprintf("interrupted: %d group(s) fitted, %d marked \"interrupted\"%s.",
                    sum(table$status != "interrupted"), length(run$interrupted),
                    if (is.null(store)) "" else "; call again with the same checkpoint and seed to fit only those"),
            call. = FALSE)
  }
  table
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
  given <- batch_prior_mean(given, model)
  settings <- defaults
  settings[names(given)] <- given
  if (model == "wishart") settings$proposal <- proposal_choice(settings$proposal)
  settings
}

# A learnt prior at an edge of its range, or whose optimiser stopped short,
# still fits every group; the user hears of it once.
warn_prior_quality <- function(prior) {
  notes <- prior_quality_notes(prior)
  if (length(notes) > 0) {
    warning(sprintf("the prior used for every group %s: see print(attr(table, \"prior\")).",
                    paste(notes, collapse = " and ")), call. = FALSE)
  }
}

prior_quality_notes <- function(prior) {
  c(if (length(prior$boundary) > 0) {
    sprintf("lies at, or cannot be told from, an edge of its range (%s)",
            paste(prior$boundary, collapse = ", "))
  }, if (isFALSE(prior$converged)) {
    sprintf("comes from an optimiser that did not converge (%s)", prior$message)
  })
}

# R's L'Ecuyer-CMRG seed vector of the batch: drawn from the caller's
# generator (which advances by one draw), made from one whole number, or
# given as an earlier batch's seed.
base_seed <- function(seed) {
  if (!is.null(seed) && is.numeric(seed) && length(seed) == 7 && all(seed == round(seed))) {
    return(as.integer(seed))
  }
  if (!is.null(seed) && (!is.numeric(seed) || length(seed) != 1 || is.na(seed) ||
                         seed != round(seed))) {
    stop("`seed` must be NULL, one whole number, or the seed attribute of an earlier table (7 integers).",
         call. = FALSE)
  }
  draw <- if (is.null(seed)) sample.int(.Machine$integer.max, 1L) else seed
  had_seed <- exists(".Random.seed", envir = globalenv(), inherits = FALSE)
  saved <- if (had_seed) get(".Random.seed", envir = globalenv())
  kinds <- RNGkind()
  on.exit({
    RNGkind(kinds[1], kinds[2], kinds[3])
    if (had_seed) assign(".Random.seed", saved, envir = globalenv())
    else rm(".Random.seed", envir = globalenv())
  })
  suppressWarnings(RNGkind("L'Ecuyer-CMRG"))
  set.seed(draw)
  get(".Random.seed", envir = globalenv())
}

# One L'Ecuyer-CMRG stream per group, keyed by its label or a stable index,
# computed natively as a jump ahead from the base seed.
group_streams <- function(base, labels, stream_key) {
  if (is.null(stream_key)) {
    return(.Call(`_scattershape_streams_for_labels`, base, enc2utf8(as.character(labels))))
  }
  if (!is.numeric(stream_key) || length(stream_key) != length(labels) || anyNA(stream_key) ||
      anyDuplicated(stream_key)) {
    stop(sprintf("`stream_key` must hold one distinct whole number per group (%d groups).",
                 length(labels)), call. = FALSE)
  }
  .Call(`_scattershape_streams_for_keys`, base, as.double(stream_key))
}

# Rows of the table in chunks: chunk_size rows each, or about four chunks
# per worker of 50 to 5000 groups, with no chunk so large that its data come
# near future's limit on exports.
chunk_indices <- function(rows, chunk_size, p) {
  if (!is.null(chunk_size) && (!is.numeric(chunk_size) || length(chunk_size) != 1 ||
                               is.na(chunk_size) || chunk_size < 1 ||
                               chunk_size != round(chunk_size))) {
    stop("`chunk_size` must be a whole number >= 1.", call. = FALSE)
  }
  if (length(rows) == 0) return(list())
  largest <- max(1, floor(64 * 2^20 / (8 * p * p + 64)))
  if (is.null(chunk_size)) {
    workers <- future::nbrOfWorkers()
    workers <- if (is.finite(workers)) workers else 1
    # A chunk costs a future (milliseconds, tens of them on multisession):
    # no chunk under 50 groups unless a worker would be left idle.
    chunk_size <- min(max(ceiling(length(rows) / (4 * workers)),
                          min(50, ceiling(length(rows) / workers))), 5000)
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

# The fits of one chunk, in native calls of a small block of groups each so
# that progress arrives while the chunk runs; each group on its own stream,
# the caller's random-number state left as it was.
run_chunk <- function(payload, model, settings, nsamp, keep, progress = NULL) {
  had_seed <- exists(".Random.seed", envir = globalenv(), inherits = FALSE)
  if (had_seed) saved <- get(".Random.seed", envir = globalenv())
  on.exit(if (had_seed) assign(".Random.seed", saved, envir = globalenv())
          else rm(".Random.seed", envir = globalenv()))
  s <- settings
  fit_block <- function(rows) {
    if (model == "wishart") {
      .Call(`_scattershape_fit_wishart_chunk`, payload$n[rows],
            payload$xbar[, , rows, drop = FALSE], payload$ldetxbarg[rows],
            payload$streams[, rows, drop = FALSE], s$mu0, s$beta, s$eta, s$kappa, nsamp, s$tol,
            s$max_em_iter, s$max_nr_iter, s$proposal == "direct", keep)
    } else {
      .Call(`_scattershape_fit_gamma_chunk`, payload$n[rows], payload$xbar[rows],
            payload$ldetxbarg[rows], payload$streams[, rows, drop = FALSE], s$mu0, s$beta, s$eta,
            s$kappa, nsamp, s$tol, s$max_em_iter, keep)
    }
  }
  G <- length(payload$n)
  if (is.null(progress) || G <= 1) {
    result <- fit_block(seq_len(G))
    if (!is.null(progress)) progress(amount = G)
    return(result)
  }
  # About 25 blocks a chunk: a progress signal costs far less than a block.
  blocks <- split(seq_len(G), ceiling(seq_len(G) / ceiling(G / 25)))
  results <- lapply(blocks, function(rows) {
    out <- fit_block(rows)
    progress(amount = length(rows))
    out
  })
  list(summary = do.call(rbind, lapply(results, `[[`, "summary")),
       mu_summary = unlist(lapply(results, `[[`, "mu_summary"), use.names = FALSE),
       status = unlist(lapply(results, `[[`, "status"), use.names = FALSE),
       fits = if (keep) do.call(c, lapply(results, `[[`, "fits")))
}

# Launches the chunks on the plan and collects them as they finish, each
# written to the checkpoint as it arrives. Chunks whose worker died are
# fitted again on the plan with its workers restarted, then in this process.
# An interrupt keeps what has finished. Returns list(parts, refitted,
# interrupted): parts are list(index, result) per finished chunk.
run_chunks <- function(chunks, stats, streams, model, p, settings, nsamp, keep, progress, store) {
  state <- new.env()
  state$parts <- list()
  state$failed <- list()
  state$left <- list()
  launch <- function(index) {
    payload <- chunk_payload(stats, index, streams, model, p)
    # The worker finds run_chunk in its own copy of the package: a function
    # exported as a global would travel with everything it refers to.
    tryCatch(future::future(
      utils::getFromNamespace("run_chunk", "scattershape")(payload, model, settings, nsamp,
                                                           keep == "fits", progress),
      globals = list(payload = payload, model = model, settings = settings, nsamp = nsamp,
                     keep = keep, progress = progress),
      packages = "scattershape", seed = FALSE), error = function(e) e)
  }
  finish <- function(index, result) {
    part <- list(index = index, result = result)
    if (!is.null(store)) write_checkpoint(store, part)
    state$parts[[length(state$parts) + 1L]] <- part
  }
  # One future per chunk, as many at a time as the plan has workers (all at
  # once on a scheduler), collected in the order they finish, so that a
  # finished chunk reaches the checkpoint while later ones run; a future that
  # cannot be launched, or whose worker dies, joins state$failed.
  round <- function(todo) {
    names(todo) <- as.character(seq_along(todo))
    state$left <- todo
    queue <- names(todo)
    futures <- list()
    limit <- future::nbrOfWorkers()
    limit <- if (is.finite(limit)) max(1, limit) else length(todo)
    while (length(queue) > 0 || length(futures) > 0) {
      while (length(queue) > 0 && length(futures) < limit) {
        futures[[queue[1]]] <- launch(todo[[queue[1]]])
        queue <- queue[-1]
      }
      ready <- names(futures)[vapply(futures, function(f) {
        inherits(f, "error") || isTRUE(tryCatch(future::resolved(f), error = function(e) TRUE))
      }, NA)]
      if (length(ready) == 0) {
        Sys.sleep(0.005)
        next
      }
      for (k in ready) {
        f <- futures[[k]]
        out <- if (inherits(f, "error")) f else tryCatch(future::value(f), error = function(e) e)
        futures[[k]] <- NULL
        if (inherits(out, "error")) {
          state$failed[[length(state$failed) + 1L]] <- list(index = todo[[k]], error = out)
        } else {
          finish(todo[[k]], out)
        }
        state$left[[k]] <- NULL
      }
    }
  }
  refitted <- integer(0)
  outcome <- tryCatch({
    round(chunks)
    # A job its scheduler killed at its time limit would be killed again:
    # its groups keep a status that says so, with the advice, and are not
    # refitted.
    timed_out <- vapply(state$failed, function(f) is_time_limit(f$error), NA)
    for (f in state$failed[timed_out]) {
      finish(f$index, failed_chunk(length(f$index), model, p, worker_failure_status(f$error)))
    }
    state$failed <- state$failed[!timed_out]
    if (length(state$failed) > 0) {
      lost <- state$failed
      state$failed <- list()
      repair <- repair_plan()
      retry <- lapply(lost, `[[`, "index")
      refitted <- unlist(retry, use.names = FALSE)
      round(retry)
      # What failed twice is fitted here, in this process.
      while (length(state$failed) > 0) {
        f <- state$failed[[1]]
        out <- tryCatch(run_chunk(chunk_payload(stats, f$index, streams, model, p), model,
                                  settings, nsamp, keep == "fits", progress),
                        error = function(e) e)
        if (inherits(out, "error")) {
          out <- failed_chunk(length(f$index), model, p, worker_failure_status(f$error))
        }
        finish(f$index, out)
        state$failed[[1]] <- NULL
      }
      reasons <- unique(vapply(lost, function(l) conditionMessage(l$error), ""))
      warning(sprintf("a worker died; its %d group(s) were fitted again with the same streams, so their rows equal an undisturbed run (attr(table, \"refitted\") names them). %s The failure: %s",
                      length(refitted), repair, strtrim(paste(reasons, collapse = "; "), 300)),
              call. = FALSE)
    }
    "done"
  }, interrupt = function(e) "interrupted")
  interrupted <- integer(0)
  if (identical(outcome, "interrupted")) {
    interrupted <- c(unlist(state$left, use.names = FALSE),
                     unlist(lapply(state$failed, `[[`, "index"), use.names = FALSE))
    if (length(interrupted) > 0) repair_plan()
  }
  list(parts = state$parts, refitted = refitted, interrupted = sort(unique(interrupted)))
}

# Restarts the workers of the current plan (stopping whatever they were
# computing); says what was done.
repair_plan <- function() {
  strategy <- future::plan("next")
  if (inherits(strategy, "sequential") || inherits(strategy, "uniprocess")) {
    return("The plan runs in this process; nothing to repair.")
  }
  workers <- tryCatch(eval(formals(strategy)$workers), error = function(e) NULL)
  if (inherits(workers, "cluster")) {
    return("The plan uses a cluster object you made, which cannot be repaired here: make a new cluster and plan before the next call.")
  }
  ok <- tryCatch({
    stack <- future::plan("list")
    suppressWarnings(future::plan(stack, substitute = FALSE, .skip = FALSE))
    TRUE
  }, error = function(e) FALSE)
  if (ok) {
    "The plan's workers were restarted (future::plan() set again), so the next call finds them alive."
  } else {
    "Restarting the plan's workers failed: set the plan again before the next call."
  }
}

# The result of a chunk none of whose groups could be fitted.
failed_chunk <- function(G, model, p, message) {
  size <- if (model == "wishart") p * p else 1
  list(summary = matrix(NA_real_, G, length(summary_columns)),
       mu_summary = rep(NA_real_, size * 4 * G), status = rep(message, G), fits = NULL)
}

summary_columns <- c("ahat", "alpha_mean", "alpha_sd", "alpha_q2.5", "alpha_q50", "alpha_q97.5",
                     "empirical_acpt_rate", "theoretical_acpt_rate")
mu_columns <- c("mu_mean", "mu_q2.5", "mu_q50", "mu_q97.5")

# The batch's table from the chunks' results, in the rows of `stats`.
batch_table <- function(stats, model, p, parts, keep, settings, interrupted = integer(0)) {
  G <- nrow(stats)
  size <- if (model == "wishart") p * p else 1L
  numbers <- matrix(NA_real_, G, length(summary_columns), dimnames = list(NULL, summary_columns))
  mu <- array(NA_real_, c(size, 4L, G))
  message <- stats$status
  fits <- vector("list", G)
  for (part in parts) {
    index <- part$index
    out <- part$result
    numbers[index, ] <- out$summary
    mu[, , index] <- out$mu_summary
    message[index] <- out$status
    if (keep == "fits" && !is.null(out$fits)) fits[index] <- out$fits
  }
  message[interrupted] <- "interrupted: the batch was stopped before this group was fitted"
  table <- data.frame(group = stats$group, n = stats$n, p = rep(as.integer(p), G), numbers,
                      check.names = FALSE, stringsAsFactors = FALSE)
  names <- if (model == "wishart" && G > 0) dimnames(stats$xbar[[1]])
  for (j in seq_along(mu_columns)) {
    table[[mu_columns[j]]] <- if (model == "wishart") {
      lapply(seq_len(G), function(g) matrix(mu[, j, g], p, p, dimnames = names))
    } else {
      mu[1, j, ]
    }
  }
  table$status <- status_code(message)
  table$message <- ifelse(message == "ok", "", message)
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

# A short code for each status sentence, for counting and filtering; the
# sentence itself stays in the column `message`.
status_code <- function(message) {
  codes <- c("^ok$" = "ok",
             "^interrupted" = "interrupted",
             "^worker failed" = "worker failed",
             "^values missing" = "missing values",
             "not finite" = "not finite",
             "not symmetric" = "not symmetric",
             "not positive definite" = "not positive definite",
             "singular" = "singular",
             "are identical" = "identical",
             "not a positive number|not positive numbers" = "not positive",
             "holds no observations" = "empty",
             "fewer than|n must be >= 2|at least two" = "too few",
             "failed to converge|did not converge" = "no convergence",
             "boundary" = "at boundary")
  out <- rep("fit failed", length(message))
  done <- rep(FALSE, length(message))
  for (pattern in names(codes)) {
    hit <- !done & grepl(pattern, message)
    out[hit] <- codes[[pattern]]
    done <- done | hit
  }
  out
}
