# Observations kept in a database or a file pipeline: one row per
# observation going in, per-group sums coming out of any engine's GROUP BY,
# and the statistics table built from those sums.

#' One row per observation, ready for a database
#'
#' A database has no log-determinant, so the statistics of groups kept in
#' one (see [db_group_stats()]) start from a long table with one row per
#' observation that carries it. `observations_table()` writes that table:
#' the group, the distinct entries of each observation and its
#' log-determinant, computed natively after the same checks as
#' [scatter_shape()].
#'
#' The entry columns are the upper triangle, row by row: `x1_1`, `x1_2`,
#' ..., `x1_p`, `x2_2`, ..., `xp_p`, so `p(p + 1)/2` columns. For the gamma
#' model (a numeric vector) the columns are `group`, `x` and `logx`.
#'
#' An unusable observation (an entry that is not finite, asymmetric, not
#' positive definite or singular; for the gamma model a value that is not
#' a positive number) keeps its row with `logdet` (`logx`) `NA`, which a
#' database stores as NULL, and a warning names it. Its group then becomes
#' a status row in [db_group_stats()] and [group_stats_from_sums()], as a
#' group with an unusable observation does in [wishart_group_stats()]; the
#' other groups are unaffected.
#'
#' Doubles written as text must keep 17 significant digits to come back
#' identical (some drivers write 15, which moves means by about 1e-15); see
#' `vignette("millions-of-groups", package = "scattershape")`.
#'
#' @param X The observations: a p x p x N array or a list of p x p
#'   matrices (Wishart model), or a numeric vector (gamma model).
#' @param group The group of each observation (a vector with one entry per
#'   observation, no `NA`).
#' @return A data frame with columns `group`, the entry columns and
#'   `logdet` (Wishart model), or `group`, `x` and `logx` (gamma model).
#' @seealso [db_group_stats()], [group_stats_from_sums()].
#' @export
#' @examples
#' set.seed(1)
#' X <- stats::rWishart(6, 8, diag(2) / 8)
#' observations_table(X, group = rep(c("a", "b"), each = 3))
observations_table <- function(X, group) {
  gamma <- is.numeric(X) && is.null(dim(X))
  count <- if (gamma) length(X) else if (is.list(X) && !is.data.frame(X)) length(X) else dim(X)[3]
  group <- check_observation_groups(group, count)
  if (gamma) {
    x <- as.vector(X, "double")
    if (length(x) == 0) stop("`X` holds no observation.", call. = FALSE)
    # Each value its own group: the pass judges every one and gives its log.
    pass <- .Call(`_scattershape_gamma_group_pass`, x, seq_along(x), length(x))
    warn_unusable_observations(pass$fault, "logx")
    return(data.frame(group = group, x = x, logx = pass$ldetxbarg, stringsAsFactors = FALSE))
  }
  X <- as_observation_array(X)
  p <- dim(X)[1]
  logdet <- .Call(`_scattershape_wishart_group_pass`, X, NULL, 1L, TRUE)$log_det
  if (anyNA(logdet)) {
    # Only the unusable observations are judged one by one, for the words.
    bad <- which(is.na(logdet))
    pass <- .Call(`_scattershape_wishart_group_pass`, X[, , bad, drop = FALSE], seq_along(bad),
                  length(bad), FALSE)
    fault <- integer(count)
    fault[bad] <- pass$fault
    warn_unusable_observations(fault, "logdet")
  }
  columns <- upper_columns(matrix(X, p * p), p)
  cbind(data.frame(group = group, stringsAsFactors = FALSE), columns, logdet = logdet)
}

warn_unusable_observations <- function(fault, column) {
  bad <- which(fault != 0)
  if (length(bad) == 0) return(invisible())
  words <- c("1" = "not finite", "2" = "not symmetric", "3" = "not positive definite",
             "4" = "singular", "9" = "not a positive number")
  shown <- utils::head(sprintf("%d (%s)", bad, words[as.character(fault[bad])]), 3)
  if (length(bad) > 3) shown <- c(shown, sprintf("... (%d in all)", length(bad)))
  warning(sprintf("observation(s) %s of `X` are unusable: their `%s` is NA, and their groups get a status instead of statistics.",
                  paste(shown, collapse = ", "), column), call. = FALSE)
}

# The upper triangle of a p x p matrix row by row: column names and
# positions in column-major order.
upper_pairs <- function(p) {
  i <- rep(seq_len(p), p:1)
  j <- unlist(lapply(seq_len(p), function(r) r:p))
  list(name = sprintf("x%d_%d", i, j), position = i + (j - 1) * p,
       mirror = j + (i - 1) * p)
}

# Matrices (one column of p * p entries each) as data frame columns named
# by their upper triangle, one row a matrix.
upper_columns <- function(entries, p) {
  pairs <- upper_pairs(p)
  columns <- as.data.frame(t(entries[pairs$position, , drop = FALSE]), optional = TRUE)
  names(columns) <- pairs$name
  columns
}

# The upper triangles of symmetric matrices (one column each, in the order
# of upper_pairs()) as a p x p x G array.
symmetric_array <- function(upper, p) {
  pairs <- upper_pairs(p)
  full <- matrix(0, p * p, ncol(upper))
  full[pairs$position, ] <- upper
  full[pairs$mirror, ] <- upper
  array(full, c(p, p, ncol(upper)))
}

check_observation_groups <- function(group, count) {
  if (missing(group) || is.null(group)) {
    stop("give `group`, the group of each observation.", call. = FALSE)
  }
  if (is.factor(group)) group <- as.character(group)
  if (!is.atomic(group) || !is.null(dim(group))) {
    stop("`group` must be a vector with one entry per observation.", call. = FALSE)
  }
  if (length(group) != count) {
    stop(sprintf("`group` has %d entries for %d observations.", length(group), count),
         call. = FALSE)
  }
  if (anyNA(group)) {
    stop(sprintf("%d observation(s) have no group (NA in `group`).", sum(is.na(group))),
         call. = FALSE)
  }
  group
}

#' Statistics from per-group sums, as a database returns them
#'
#' Any engine that can group and sum (SQL, Spark, a data.table) reduces the
#' long table of [observations_table()] to one row per group: the count
#' `n`, the sum of each entry column and the sum of `logdet` (of `x` and
#' `logx` for the gamma model), each sum named as its column. For example,
#' for p = 2:
#'
#' ```
#' SELECT "group", COUNT(*) AS n,
#'        SUM(x1_1) AS x1_1, SUM(x1_2) AS x1_2, SUM(x2_2) AS x2_2,
#'        SUM(logdet) AS logdet,
#'        COUNT(x1_1) AS n_x1_1, COUNT(x1_2) AS n_x1_2,
#'        COUNT(x2_2) AS n_x2_2, COUNT(logdet) AS n_logdet
#' FROM observations GROUP BY "group"
#' ```
#'
#' `group_stats_from_sums()` divides by the counts and builds the
#' statistics table that [fit_groups()] takes, with the checks of
#' [group_stats_table()]. SQL's `SUM()` skips missing values (NULL) while
#' `COUNT(*)` counts their rows, which would bias a mean without a word:
#' give the count of the values of each column that are numbers, named `n_`
#' and the column's name. A group whose counts differ from `n` (or are
#' `NA`) keeps its row with `NA` statistics and a `status` that names the
#' columns, as does a group whose mean is not finite or not positive
#' definite, or whose mean log-determinant is not finite (an unusable
#' observation); the other groups are unaffected. [db_group_stats()] runs
#' this query for you.
#'
#' Sums that cannot be sums are an error naming the groups: a count `n`
#' that is not a whole number >= 1, a mean log-determinant above the
#' log-determinant of the mean (what averages given in place of sums
#' usually give), or a group of one observation whose mean log-determinant
#' is not the log-determinant of its mean. The entry columns must be those
#' of `p`: columns of another dimension are refused by name.
#'
#' @param sums A data frame with one row per group: a group column (named
#'   `group`, or the only column that is not a count or a sum), `n`, the
#'   sums named as the columns of [observations_table()], and optionally
#'   the counts of numbers `n_x1_1`, ..., `n_logdet`; in any order.
#' @param p The dimension of the observations (1 for the gamma model).
#' @return A table of class `scattershape_stats`, as
#'   [group_stats_table()] returns.
#' @seealso [observations_table()], [db_group_stats()].
#' @export
#' @examples
#' set.seed(1)
#' X <- stats::rWishart(30, 8, diag(2) / 8)
#' obs <- observations_table(X, group = rep(c("a", "b", "c"), each = 10))
#' sums <- rowsum(obs[, -1], obs$group)
#' sums <- data.frame(group = rownames(sums), n = as.vector(table(obs$group)), sums)
#' group_stats_from_sums(sums, p = 2)
group_stats_from_sums <- function(sums, p) {
  if (!is.data.frame(sums)) stop("`sums` must be a data frame, one row per group.", call. = FALSE)
  if (missing(p) || !is.numeric(p) || length(p) != 1 || !is.finite(p) || p < 1 || p != round(p)) {
    stop("give `p`, the dimension of the observations (1 for the gamma model).", call. = FALSE)
  }
  summed <- summed_columns(p)
  counts <- paste0("n_", summed)
  absent <- setdiff(c("n", summed), names(sums))
  if (length(absent) > 0) {
    stop(sprintf("`sums` lacks column(s) %s (p = %d).", paste(absent, collapse = ", "), p),
         call. = FALSE)
  }
  stray <- setdiff(grep("^(n_)?x[0-9]+_[0-9]+$", names(sums), value = TRUE), c(summed, counts))
  if (length(stray) > 0) {
    stop(sprintf("`sums` has column(s) %s, which are not entries of a %d x %d matrix: give the dimension of the observations as `p`.",
                 name_list(stray), p, p), call. = FALSE)
  }
  others <- setdiff(names(sums), c("n", summed, counts))
  group_column <- if ("group" %in% others) "group" else if (length(others) == 1) others else {
    stop(sprintf("cannot tell the group column of `sums` among %s; name it `group`.",
                 if (length(others) == 0) "no other column" else paste(others, collapse = ", ")),
         call. = FALSE)
  }
  group <- sums[[group_column]]
  if (is.factor(group)) group <- as.character(group)
  n <- as.numeric(sums$n)
  if (anyNA(group)) {
    stop(sprintf("%s observation(s) have no group (NULL or NA group).",
                 format(sum(n[is.na(group)]))), call. = FALSE)
  }
  model <- if (p == 1) "gamma" else "wishart"
  # Counts come first: a status row is not checked further, so a count
  # that cannot be a count must be refused before.
  whole <- is.finite(n) & n >= 1 & n == floor(n) & n <= .Machine$integer.max
  if (!all(whole)) {
    stop(sprintf("%s: %s.", group_list(as.character(group[!whole])), table_fault_words(6, model)),
         call. = FALSE)
  }
  status <- count_status(sums, intersect(counts, names(sums)), n)
  total <- lapply(sums[summed], as.numeric)
  if (p == 1) {
    xbar <- total$x / n
  } else {
    entries <- upper_pairs(p)$name
    xbar <- symmetric_array(do.call(rbind, total[entries]) / rep(n, each = length(entries)), p)
  }
  ldetxbarg <- total[[summed[length(summed)]]] / n
  status <- observation_status(status, n, xbar, ldetxbarg, model)
  unusable <- status != "ok"
  ldetxbarg[unusable] <- NA
  if (p == 1) xbar[unusable] <- NA else xbar[, , unusable] <- NA
  group_stats_table(group, n, xbar, ldetxbarg, status)
}

summed_columns <- function(p) if (p == 1) c("x", "logx") else c(upper_pairs(p)$name, "logdet")

name_list <- function(names, most = 5) {
  shown <- paste(utils::head(names, most), collapse = ", ")
  if (length(names) > most) shown <- paste0(shown, ", ... (", length(names), " in all)")
  shown
}

# A group whose counts of numbers fall short of `n` (NULLs, text, NA
# counts) gets a status naming the columns; the others are "ok".
count_status <- function(sums, given, n) {
  status <- rep("ok", nrow(sums))
  if (length(given) == 0) return(status)
  counted <- matrix(vapply(sums[given], as.numeric, numeric(nrow(sums))), nrow(sums))
  short <- is.na(counted) | counted != n
  for (g in which(rowSums(short) > 0)) {
    k <- which(short[g, ])
    missing <- ifelse(is.na(counted[g, k]), "count NA",
                      sprintf("%.0f of %.0f", n[g] - counted[g, k], n[g]))
    columns <- sprintf("%s (%s)", sub("^n_", "", given[k]), missing)
    status[g] <- paste("values missing or not numbers:", paste(columns, collapse = ", "))
  }
  status
}

# Faults that an unusable observation leaves in the means (not finite, not
# positive definite or singular, a log-determinant that is not finite)
# become the group's status; faults that only wrong sums give stay for the
# table's checks, which refuse them by group.
observation_status <- function(status, n, xbar, ldetxbarg, model) {
  ok <- which(status == "ok")
  fault <- table_row_faults(n, xbar, ldetxbarg, ok, model)
  from_observations <- fault %in% c(1, 3, 4, 7, 9)
  status[ok[from_observations]] <- vapply(fault[from_observations], table_fault_words, "",
                                          model = model)
  status
}
