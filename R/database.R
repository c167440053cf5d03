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
  pairs <- upper_pairs(p)
  entries <- matrix(X, p * p)[pairs$position, , drop = FALSE]
  columns <- as.data.frame(t(entries), optional = TRUE)
  names(columns) <- pairs$name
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
  G <- nrow(sums)
  if (p == 1) {
    xbar <- total$x / n
  } else {
    pairs <- upper_pairs(p)
    means <- do.call(rbind, total[pairs$name]) / rep(n, each = length(pairs$name))
    full <- matrix(0, p * p, G)
    full[pairs$position, ] <- means
    full[pairs$mirror, ] <- means
    xbar <- array(full, c(p, p, G))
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
  fault <- if (model == "wishart") {
    .Call(`_scattershape_wishart_table_check`, n[ok], xbar[, , ok, drop = FALSE], ldetxbarg[ok])
  } else {
    .Call(`_scattershape_gamma_table_check`, n[ok], xbar[ok], ldetxbarg[ok])
  }
  from_observations <- fault %in% c(1, 3, 4, 7, 9)
  status[ok[from_observations]] <- vapply(fault[from_observations], table_fault_words, "",
                                          model = model)
  status
}

#' Statistics of groups kept in a database
#'
#' Runs the GROUP BY of [group_stats_from_sums()] through DBI on a table
#' laid out as [observations_table()] writes it, and returns the
#' statistics table for [fit_groups()]. Only one row per group leaves the
#' database.
#'
#' Only values that are numbers are summed and counted: on SQLite, whose
#' columns can hold text beside numbers (a CSV imported with `"NA"` or
#' empty fields), by each value's type (declare the columns `REAL` before
#' an import, so that SQLite stores numbers as numbers); on other engines
#' by a cast to double precision. On PostgreSQL a column stored as text is
#' read where its text is a decimal number; on other engines text that is
#' not a number fails the engine's cast. A group with a missing value (NULL), a value that
#' is not a number, or an unusable observation (`logdet` NULL) keeps its
#' row with `NA` statistics and a `status` naming the columns; the other
#' groups are unaffected. The entry columns must be the upper triangle of
#' one p x p matrix, `x1_1` to `xp_p`: a missing or a stray entry column is
#' refused by name. Identifiers are quoted by the connection
#' ([DBI::dbQuoteIdentifier()]); values are bound as parameters, never
#' written into the SQL text.
#'
#' @section Sizes past one call: With `page_size`, the groups are
#'   fetched `page_size` at a time, in the order of the group column (each
#'   page is its own query from the last group of the previous page, so an
#'   index on the group column keeps every page quick). Each page becomes a
#'   statistics table; `each`, a function, receives it (for instance to fit
#'   it with [fit_groups()] and write the fits away) and the call returns
#'   the list of what `each` returned; with `into`, each page is appended to
#'   a new database table, one row per group (`group`, `n`, `ldetxbarg`,
#'   `status` and the means named as the entry columns, or `x` for the gamma
#'   model), which `db_group_stats()` reads back as a statistics table, in
#'   pages too, or filtered through a lazy table (a shard of the groups). R
#'   then holds one page at a time.
#'
#' @param con A DBI connection; `NULL` when `table` is a dbplyr lazy table
#'   (its own connection is used).
#' @param table The table: a name (a string, or a [DBI::Id()] for a
#'   schema-qualified name), or a dbplyr lazy table (`dplyr::tbl()`, with
#'   any filters applied before). A table written by `into` is read back as
#'   it is.
#' @param group The name of the group column.
#' @param page_size `NULL` (all groups at once) or the number of groups per
#'   page.
#' @param each `NULL`, or a function that receives each page's statistics
#'   table (needs `page_size`).
#' @param into `NULL`, or the name of a table (a string or a [DBI::Id()])
#'   that does not exist yet, to write the statistics into.
#' @return A table of class `scattershape_stats`, as
#'   [group_stats_table()] returns; with `each`, the list of its results,
#'   one per page; with `into`, invisibly, the number of groups written.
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
#'   # two groups a page, written to a table and read back
#'   db_group_stats(con, "observations", page_size = 2, into = "statistics")
#'   print(db_group_stats(con, "statistics"))
#'   DBI::dbDisconnect(con)
#' }
db_group_stats <- function(con, table, group = "group", page_size = NULL, each = NULL,
                           into = NULL) {
  if (!requireNamespace("DBI", quietly = TRUE)) {
    stop("db_group_stats() needs the DBI package.", call. = FALSE)
  }
  if (!is.character(group) || length(group) != 1 || is.na(group)) {
    stop("`group` must be the name of one column.", call. = FALSE)
  }
  check_paging(page_size, each, into)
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
  if (!is.null(into) && DBI::dbExistsTable(con, into)) {
    stop(sprintf("the table `%s` exists already; `into` names a new table (db_group_stats() never overwrites one).",
                 if (is.character(into)) into else as.character(DBI::dbQuoteIdentifier(con, into))),
         call. = FALSE)
  }
  empty <- DBI::dbGetQuery(con, paste("SELECT * FROM", source, "WHERE 1 = 0"))
  columns <- names(empty)
  if (!group %in% columns) {
    stop(sprintf("the table has no column `%s` (its columns: %s).", group,
                 paste(columns, collapse = ", ")), call. = FALSE)
  }
  layout <- table_layout(columns)
  if (group %in% c("n", layout$columns)) {
    stop(sprintf("the group column cannot be `%s`, a column of the observations.", group),
         call. = FALSE)
  }
  id <- function(name) as.character(DBI::dbQuoteIdentifier(con, name))
  g <- id(group)
  selected <- if (layout$kind == "statistics") {
    c(paste(g, "AS", id("group")), id(layout$columns))
  } else {
    value <- numbers_only(con, id(layout$columns),
                          vapply(empty[layout$columns], is.character, NA))
    c(paste(g, "AS", id("group")), paste("COUNT(*) AS", id("n")),
      sprintf("SUM(%s) AS %s", value, id(layout$columns)),
      sprintf("COUNT(%s) AS %s", value, id(paste0("n_", layout$columns))))
  }
  build <- function(rows) {
    if (layout$kind == "statistics") stats_from_rows(rows, layout$p) else
      group_stats_from_sums(rows, p = layout$p)
  }
  aggregate <- layout$kind != "statistics"
  if (is.null(page_size)) {
    query <- paste("SELECT", paste(selected, collapse = ", "), "FROM", source,
                   if (aggregate) paste("GROUP BY", g), "ORDER BY", g)
    stats <- build(run_query(con, query))
    if (is.null(into)) return(stats)
    write_stats(con, into, stats, layout)
    return(invisible(nrow(stats)))
  }
  unlabelled <- run_query(con, paste("SELECT COUNT(*) AS n FROM", source, "WHERE", g, "IS NULL"))
  if (as.numeric(unlabelled$n) > 0) {
    stop(sprintf("%s observation(s) have no group (NULL or NA group).",
                 format(as.numeric(unlabelled$n))), call. = FALSE)
  }
  page_query <- function(after) {
    paste("SELECT", paste(selected, collapse = ", "), "FROM", source,
          if (after) paste("WHERE", g, ">", placeholder(con, 1)),
          if (aggregate) paste("GROUP BY", g), "ORDER BY", g, "LIMIT",
          placeholder(con, if (after) 2 else 1))
  }
  take <- if (!is.null(each)) each else if (!is.null(into)) {
    function(stats) {
      write_stats(con, into, stats, layout)
      nrow(stats)
    }
  } else {
    identity
  }
  pages <- fetch_pages(con, page_query, page_size, function(rows) take(build(rows)))
  if (!is.null(each)) return(pages)
  if (length(pages) == 0) pages <- list(take(build(run_query(con, page_query(FALSE), list(0L)))))
  if (!is.null(into)) return(invisible(sum(vapply(pages, identity, 0L))))
  if (length(pages) == 1) return(pages[[1]])
  do.call(combine_group_stats, pages)
}

check_paging <- function(page_size, each, into) {
  if (!is.null(page_size) && (!is.numeric(page_size) || length(page_size) != 1 ||
                              !is.finite(page_size) || page_size < 1 ||
                              page_size != round(page_size))) {
    stop("`page_size` must be NULL or a whole number of groups >= 1.", call. = FALSE)
  }
  if (!is.null(each) && (!is.function(each) || is.null(page_size))) {
    stop("`each` must be a function, given with `page_size`.", call. = FALSE)
  }
  if (!is.null(each) && !is.null(into)) stop("give `each` or `into`, not both.", call. = FALSE)
}

# Keyset pages: each page is its own query, starting after the last group of
# the previous one (bound as a parameter), so the connection is free between
# pages and no result set stays open while a page is handled.
fetch_pages <- function(con, page_query, page_size, handle) {
  out <- list()
  last <- NULL
  repeat {
    params <- if (is.null(last)) list(as.integer(page_size)) else list(last, as.integer(page_size))
    rows <- run_query(con, page_query(!is.null(last)), params)
    if (nrow(rows) == 0) break
    last <- rows$group[nrow(rows)]
    out[[length(out) + 1]] <- handle(rows)
    if (nrow(rows) < page_size) break
  }
  out
}

# What the columns of a table make: observations of the Wishart model (the
# complete upper triangle of one p x p matrix and logdet), of the gamma
# model (x and logx), or a statistics table that `into` wrote (n,
# ldetxbarg, status and the means).
table_layout <- function(columns) {
  statistics <- all(c("n", "ldetxbarg", "status") %in% columns)
  entries <- grep("^x[0-9]+_[0-9]+$", columns, value = TRUE)
  if (length(entries) == 0 && "x" %in% columns &&
      (statistics || "logx" %in% columns)) {
    return(if (statistics) {
      list(kind = "statistics", p = 1L, columns = c("n", "ldetxbarg", "status", "x"))
    } else {
      list(kind = "observations", p = 1L, columns = c("x", "logx"))
    })
  }
  if (length(entries) == 0 || !(statistics || "logdet" %in% columns)) {
    stop("the table must have the columns of observations_table(): the entries x1_1, x1_2, ... and logdet, or x and logx.",
         call. = FALSE)
  }
  p <- entry_dimension(entries)
  if (statistics) {
    return(list(kind = "statistics", p = p,
                columns = c("n", "ldetxbarg", "status", upper_pairs(p)$name)))
  }
  list(kind = "observations", p = p, columns = c(upper_pairs(p)$name, "logdet"))
}

# p from the entry columns, which must be the whole upper triangle of one
# p x p matrix: gaps and strays are named, and nothing of the size a stray
# name suggests is ever built.
entry_dimension <- function(entries) {
  parts <- regmatches(entries, regexec("^x([0-9]+)_([0-9]+)$", entries))
  ij <- matrix(as.numeric(unlist(lapply(parts, `[`, -1))), ncol = 2, byrow = TRUE)
  canonical <- entries == sprintf("x%d_%d", ij[, 1], ij[, 2]) & ij[, 1] >= 1 & ij[, 1] <= ij[, 2]
  # The triangle the entries claim, when they could fill most of it;
  # otherwise the largest complete one.
  claim <- max(c(0, ij[canonical, 2]))
  p <- if (claim * (claim + 1) / 2 <= 2 * length(entries)) claim else {
    q <- 0
    while (all(upper_pairs(q + 1)$name %in% entries)) q <- q + 1
    q
  }
  expected <- if (p >= 1) upper_pairs(p)$name else character(0)
  gaps <- setdiff(expected, entries)
  strays <- setdiff(entries, expected)
  if (length(gaps) > 0 || length(strays) > 0 || p < 2) {
    said <- c(if (length(gaps) > 0) sprintf("missing %s", name_list(gaps)),
              if (length(strays) > 0) sprintf("stray %s", name_list(strays)))
    stop(sprintf("the entry columns must be the upper triangle of one p x p matrix with p >= 2, x1_1, x1_2, ..., xp_p (here p = %d): %s.",
                 p, if (length(said) > 0) paste(said, collapse = "; ") else "only x1_1"),
         call. = FALSE)
  }
  as.integer(p)
}

# A column's values where they are numbers, NULL elsewhere. SQLite keeps
# text in any column and its SUM() reads text as 0: judge each value by its
# type. Typed engines: a cast; on PostgreSQL a column stored as text is
# cast only where the text is a decimal number, so that "NA", "" or "NaN"
# count as not numbers; elsewhere such text fails the cast.
numbers_only <- function(con, column, text) {
  if (inherits(con, "SQLiteConnection")) {
    return(sprintf("CASE WHEN typeof(%s) IN ('integer', 'real') THEN %s END", column, column))
  }
  cast <- sprintf("CAST(%s AS DOUBLE PRECISION)", column)
  postgres <- inherits(con, c("PostgreSQLConnection", "PqConnection"))
  ifelse(text & postgres, sprintf("CASE WHEN %s ~ '%s' THEN %s END", column, decimal_pattern, cast),
         cast)
}

decimal_pattern <- "^[[:space:]]*[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9]+)?[[:space:]]*$"

# Some drivers (RPostgreSQL) turn a failed query into a warning and NULL.
run_query <- function(con, query, params = NULL) {
  rows <- if (is.null(params)) DBI::dbGetQuery(con, query) else
    DBI::dbGetQuery(con, query, params = params)
  if (!is.data.frame(rows)) {
    stop("the database did not run the statistics query; its message says why.", call. = FALSE)
  }
  rows
}

placeholder <- function(con, k) if (inherits(con, "SQLiteConnection")) "?" else paste0("$", k)

# A statistics table as one row per group, the means named as the entry
# columns, appended to `into`.
write_stats <- function(con, into, stats, layout) {
  flat <- data.frame(group = stats$group, n = stats$n, ldetxbarg = stats$ldetxbarg,
                     status = stats$status, stringsAsFactors = FALSE)
  if (layout$p == 1) {
    flat$x <- stats$xbar
  } else {
    pairs <- upper_pairs(layout$p)
    entries <- matrix(as.numeric(unlist(stats$xbar, use.names = FALSE)), layout$p^2)
    means <- entries[pairs$position, , drop = FALSE]
    flat <- cbind(flat, stats::setNames(as.data.frame(t(means)), pairs$name))
  }
  DBI::dbWriteTable(con, into, flat, append = TRUE, row.names = FALSE)
}

# The rows of a table that `into` wrote, as a statistics table again.
stats_from_rows <- function(rows, p) {
  n <- as.numeric(rows$n)
  if (p == 1) {
    xbar <- as.numeric(rows$x)
  } else {
    pairs <- upper_pairs(p)
    means <- do.call(rbind, lapply(rows[pairs$name], as.numeric))
    full <- matrix(0, p * p, nrow(rows))
    full[pairs$position, ] <- means
    full[pairs$mirror, ] <- means
    xbar <- array(full, c(p, p, nrow(rows)))
  }
  group_stats_table(rows$group, n, xbar, as.numeric(rows$ldetxbarg), rows$status)
}
