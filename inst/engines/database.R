# Many groups kept in a database: the observations go in once, one row per
# observation; the statistics come back by SQL, one row per group; the fits
# start from them. The connection comes from the standard variables PGHOST,
# PGPORT, PGUSER and PGDATABASE. The article "Millions of groups" shows this
# script, and the engine tests run it.

## ---- database-observations ----
library(scattershape)
set.seed(42)
n_obs <- 1e4
group <- sprintf("subject%03d", rep_len(1:500, n_obs))
# each subject with its own scale of the three variables
scales <- exp(matrix(rnorm(3 * 500), 3))
X <- stats::rWishart(n_obs, 8, diag(3) / 8)
for (i in seq_len(n_obs)) {
  s <- scales[, (i - 1) %% 500 + 1]
  X[, , i] <- X[, , i] * tcrossprod(s)
}
obs <- observations_table(X, group)
head(obs, 3)

## ---- database-write ----
con <- DBI::dbConnect(RPostgreSQL::PostgreSQL())
# A name of the example's own: dbWriteTable() without `overwrite` refuses to
# replace a table, so no table of yours is touched.
table_name <- basename(tempfile("observations_"))
# Doubles as text with 17 significant digits: the driver's own writer keeps
# 15, which moves the means by about 1e-15.
doubles <- vapply(obs, is.double, logical(1))
as_text <- obs
as_text[doubles] <- lapply(obs[doubles], sprintf, fmt = "%.17g")
DBI::dbWriteTable(con, table_name, as_text, row.names = FALSE,
                  field.types = stats::setNames(ifelse(doubles, "double precision", "text"),
                                                names(obs)))

## ---- database-stats ----
stats <- db_group_stats(con, table_name)
DBI::dbRemoveTable(con, table_name)  # the example's own table
DBI::dbDisconnect(con)
head(stats)

## ---- database-fit ----
set.seed(1)
fits <- fit_groups(stats, nsamp = 1000)
head(fits[c("group", "n", "ahat", "alpha_mean", "alpha_q2.5", "alpha_q97.5", "status")])
