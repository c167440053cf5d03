# Statistics of groups kept in a database: the GROUP BY written for the
# connection, run whole or in keyset pages, and statistics tables written
# to and read back from a table.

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
    entries <- matrix(as.numeric(unlist(stats$xbar, use.names = FALSE)), layout$p^2)
    flat <- cbind(flat, upper_columns(entries, layout$p))
  }
  DBI::dbWriteTable(con, into, flat, append = TRUE, row.names = FALSE)
}

# The rows of a table that `into` wrote, as a statistics table again.
stats_from_rows <- function(rows, p) {
  n <- as.numeric(rows$n)
  if (p == 1) {
    xbar <- as.numeric(rows$x)
  } else {
    xbar <- symmetric_array(do.call(rbind, lapply(rows[upper_pairs(p)$name], as.numeric)), p)
  }
  group_stats_table(rows$group, n, xbar, as.numeric(rows$ldetxbarg), rows$status)
}
