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
#' [scatter_shape()] (a bad observation is an error naming it).
#'
#' The entry columns are the upper triangle, row by row: `x1_1`, `x1_2`,
#' ..., `x1_p`, `x2_2`, ..., `xp_p`, so `p(p + 1)/2` columns. For the gamma
#' model (a numeric vector) the columns are `group`, `x` and `logx`.
#'
#' Doubles written as text must keep 17 significant digits to come back
#' identical (some drivers write 15, which moves means by about 1e-15); see
#' `vignette("millions-of-groups", package = "scattershape")`.
#'
#' @param X The observations: a p x p x N array or a list of p x p
#'   matrices (Wishart model), or a numeric vector of positive numbers
#'   (gamma model).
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
    x <- check_positive_numbers(X, arg = "X")
    return(data.frame(group = group, x = x, logx = log(x), stringsAsFactors = FALSE))
  }
  X <- as_observation_array(X)
  logdet <- observation_log_dets(X)
  p <- dim(X)[1]
  pairs <- upper_pairs(p)
  entries <- matrix(X, p * p)[pairs$position, , drop = FALSE]
  columns <- as.data.frame(t(entries), optional = TRUE)
  names(columns) <- pairs$name
  cbind(data.frame(group = group, stringsAsFactors = FALSE), columns, logdet = logdet)
}

# The upper triangle of a p x p matrix row by row: column names and
# positions in column-major order.
upper_pairs <- function(p) {
  i <- rep(seq_len(p), p:1)
  j <- unlist(lapply(seq_len(p), function(r) r:p))
  list(name = sprintf("x%d_%d", i, j), position = i + (j - 1) * p,
       mirror = j + (i - 1) * p)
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
#' give the count of non-missing values of each column, named `n_` and
#' the column's name, and a group whose counts differ from `n` is refused
#' by name. [db_group_stats()] runs this query for you.
#'
#' @param sums A data frame with one row per group: a group column (named
#'   `group`, or the only column that is not a count or a sum), `n`, the
#'   sums named as the columns of [observations_table()], and optionally
#'   the non-missing counts `n_x1_1`, ..., `n_logdet`; in any order.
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
  summed <- if (p == 1) c("x", "logx") else c(upper_pairs(p)$name, "logdet")
  counts <- paste0("n_", summed)
  absent <- setdiff(c("n", summed), names(sums))
  if (length(absent) > 0) {
    stop(sprintf("`sums` lacks column(s) %s (p = %d).", paste(absent, collapse = ", "), p),
         call. = FALSE)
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
  given <- intersect(counts, names(sums))
  if (length(given) > 0) {
    short <- vapply(sums[given], function(k) as.numeric(k) != n, logical(nrow(sums)))
    short <- matrix(short, nrow(sums))
    bad <- which(rowSums(short) > 0)
    if (length(bad) > 0) {
      first <- given[apply(short[bad, , drop = FALSE], 1, which.max)]
      shown <- utils::head(sprintf("%s (%s: %s of %s)", group[bad], sub("^n_", "", first),
                                   format(as.numeric(sums[cbind(bad, match(first, names(sums)))])),
                                   format(n[bad])), 5)
      if (length(bad) > 5) shown <- c(shown, sprintf("... (%d in all)", length(bad)))
      stop(sprintf("group(s) %s have missing values: the sums skip them while `n` counts them, so the means would be wrong. Remove or fix those observations.",
                   paste(shown, collapse = ", ")), call. = FALSE)
    }
  }
  total <- lapply(sums[summed], as.numeric)
  if (p == 1) {
    return(group_stats_table(group, n, total$x / n, total$logx / n))
  }
  pairs <- upper_pairs(p)
  means <- do.call(rbind, total[pairs$name]) / rep(n, each = length(pairs$name))
  full <- matrix(0, p * p, nrow(sums))
  full[pairs$position, ] <- means
  full[pairs$mirror, ] <- means
  xbar <- array(full, c(p, p, nrow(sums)))
  group_stats_table(group, n, xbar, total$logdet / n)
}

#' Statistics of groups kept in a database
#'
#' Runs the GROUP BY of [group_stats_from_sums()] through DBI on a table
#' laid out as [observations_table()] writes it, and returns the
#' statistics table for [fit_groups()]. Only one row per group leaves the
#' database. Missing values cannot bias a mean: the query counts the
#' non-missing values of every column, and a group with any is refused by
#' name. Identifiers are quoted by the connection
#' ([DBI::dbQuoteIdentifier()]); no value is written into the SQL text.
#'
#' @param con A DBI connection; `NULL` when `table` is a dbplyr lazy table
#'   (its own connection is used).
#' @param table The table: a name (a string, or a [DBI::Id()] for a
#'   schema-qualified name), or a dbplyr lazy table (`dplyr::tbl()`, with
#'   any filters applied before).
#' @param group The name of the group column.
#' @return A table of class `scattershape_stats`, as
#'   [group_stats_table()] returns.
#' @seealso [observations_table()], [group_stats_from_sums()],
#'   [fit_groups()].
#' @export
#' @examples
#' if (requireNamespace("RSQLite", quietly = TRUE)) {
#'   set.seed(1)
#'   X <- stats::rWishart(30, 8, diag(2) / 8)
#'   con <- DBI::dbConnect(RSQLite::SQLite(), ":memory:")
#'   DBI::dbWriteTable(con, "observations",
#'                     observations_table(X, group = rep(1:3, each = 10)))
#'   print(db_group_stats(con, "observations"))
#'   DBI::dbDisconnect(con)
#' }
db_group_stats <- function(con, table, group = "group") {
  if (!requireNamespace("DBI", quietly = TRUE)) {
    stop("db_group_stats() needs the DBI package.", call. = FALSE)
  }
  if (!is.character(group) || length(group) != 1 || is.na(group)) {
    stop("`group` must be the name of one column.", call. = FALSE)
  }
  if (inherits(table, "tbl_lazy")) {
    if (is.null(con)) con <- dbplyr::remote_con(table)
    # The lazy table's own query, run as a subquery: SQL that dbplyr wrote
    # from the user's verbs, not a value.
    source <- paste0("(", dbplyr::sql_render(table, con = con), ") ",
                     DBI::dbQuoteIdentifier(con, "observations"))
  } else {
    if (!inherits(con, "DBIConnection")) stop("`con` must be a DBI connection.", call. = FALSE)
    source <- DBI::dbQuoteIdentifier(con, table)
  }
  columns <- names(DBI::dbGetQuery(con, paste("SELECT * FROM", source, "WHERE 1 = 0")))
  if (!group %in% columns) {
    stop(sprintf("the table has no column `%s` (its columns: %s).", group,
                 paste(columns, collapse = ", ")), call. = FALSE)
  }
  entry <- regmatches(columns, regexec("^x([0-9]+)_([0-9]+)$", columns))
  indices <- as.integer(unlist(lapply(entry, `[`, -1)))
  p <- if ("logdet" %in% columns && length(indices) > 0) max(indices) else
    if (all(c("x", "logx") %in% columns)) 1L else {
      stop("the table must have the columns of observations_table(): the entries x1_1, x1_2, ... and logdet, or x and logx.",
           call. = FALSE)
    }
  summed <- if (p == 1) c("x", "logx") else c(upper_pairs(p)$name, "logdet")
  if (group %in% c("n", summed)) {
    stop(sprintf("the group column cannot be `%s`, a column of the observations.", group),
         call. = FALSE)
  }
  absent <- setdiff(summed, columns)
  if (length(absent) > 0) {
    stop(sprintf("the table lacks column(s) %s (p = %d).", paste(absent, collapse = ", "), p),
         call. = FALSE)
  }
  id <- function(name) as.character(DBI::dbQuoteIdentifier(con, name))
  g <- id(group)
  selected <- c(paste(g, "AS", id("group")),
                paste("COUNT(*) AS", id("n")),
                sprintf("SUM(%s) AS %s", id(summed), id(summed)),
                sprintf("COUNT(%s) AS %s", id(summed), id(paste0("n_", summed))))
  query <- paste("SELECT", paste(selected, collapse = ", "), "FROM", source,
                 "GROUP BY", g, "ORDER BY", g)
  group_stats_from_sums(DBI::dbGetQuery(con, query), p = p)
}
