# The statistics of many samples, one row per group: computed from the
# observations in one native pass, built from statistics computed elsewhere,
# merged across chunks, and printed.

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
  fault <- table_row_faults(n, xbar, ldetxbarg, ok, model)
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
  table$xbar <- if (model == "wishart") matrix_list(xbar, dimnames(xbar)[1:2]) else as.numeric(xbar)
  table$status <- status
  structure(table, class = c("scattershape_stats", "data.frame"), model = model,
            p = if (model == "wishart") dim(xbar)[1] else 1L)
}

# The native checks' fault code for each row in `ok` (0 where it is sound).
table_row_faults <- function(n, xbar, ldetxbarg, ok, model) {
  if (model == "wishart") {
    .Call(`_scattershape_wishart_table_check`, n[ok], xbar[, , ok, drop = FALSE], ldetxbarg[ok])
  } else {
    .Call(`_scattershape_gamma_table_check`, n[ok], xbar[ok], ldetxbarg[ok])
  }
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
    named <- Filter(function(t) nrow(t) > 0, parts)
    names_of <- if (length(named) > 0) stats_variable_names(named[[1]])
    array(t(means), c(p, p, length(labels)),
          dimnames = c(names_of %||% list(NULL, NULL), list(NULL)))
  } else {
    as.vector(means)
  }
  new_stats_table(labels, n, xbar, ldet_sums / n, status, model)
}

# The dimnames of a Wishart table's mean matrices (the data's variables);
# NULL for the gamma model, an empty table or unnamed variables.
stats_variable_names <- function(table) {
  if (attr(table, "model") != "wishart" || nrow(table) == 0) return(NULL)
  dimnames(table$xbar[[1]])
}

# The slices of a p x p x G array as a list of p x p matrices with the given
# dimnames (built natively: the list column of a table).
matrix_list <- function(cube, names) {
  if (all(vapply(names, is.null, NA))) names <- NULL
  .Call(`_scattershape_matrices_of_cube`, cube, names)
}

stats_dimension <- function(table) {
  if (attr(table, "model") == "gamma") return(1L)
  attr(table, "p") %||% if (nrow(table) > 0) nrow(table$xbar[[1]]) else NA_integer_
}

# The means of a table as one row per group (p * p columns for the Wishart model).
stats_entries <- function(table) {
  if (attr(table, "model") == "gamma") return(matrix(table$xbar, ncol = 1))
  p <- stats_dimension(table)
  matrix(as.double(unlist(table$xbar, use.names = FALSE)), ncol = p * p, byrow = TRUE)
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
    if (!is.double(X)) storage.mode(X) <- "double"
    return(X)
  }
  as_observation_array(X, arg = label)
}
