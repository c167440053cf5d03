# Statistics by SQL on a PostgreSQL server, against the statistics and fits
# of the same observations in memory.

test_that("statistics by SQL on PostgreSQL equal those of the observations", {
  skip_unless_engines()
  skip_if_not_installed("RPostgreSQL")
  run <- run_engine_script("database.R")
  expected <- wishart_group_stats(run$X, run$group)
  expect_identical(run$stats$group, expected$group)
  expect_identical(as.numeric(run$stats$n), as.numeric(expected$n))
  expect_equal(run$stats$xbar, expected$xbar, tolerance = 1e-12, ignore_attr = TRUE)
  expect_equal(run$stats$ldetxbarg, expected$ldetxbarg, tolerance = 1e-12)
  # fits from the database's statistics equal the fits from the observations
  set.seed(1)
  raw <- fit_groups(run$X, run$group, nsamp = 1000)
  expect_identical(run$fits$status, raw$status)
  expect_equal(run$fits$ahat, raw$ahat, tolerance = 1e-7)
  expect_equal(nrow(run$fits), 500)
})

# A table name no one else uses; the test removes only what it made.
private_table <- function(stem) {
  sprintf("scattershape_%s_%d_%s", stem, Sys.getpid(),
          paste(sample(letters, 8, replace = TRUE), collapse = ""))
}

remove_private <- function(con, name) {
  if (DBI::dbExistsTable(con, name)) DBI::dbRemoveTable(con, name)
}

test_that("a group with NULLs or text on PostgreSQL becomes that group's status", {
  skip_unless_engines()
  skip_if_not_installed("RPostgreSQL")
  con <- DBI::dbConnect(RPostgreSQL::PostgreSQL())
  on.exit(DBI::dbDisconnect(con), add = TRUE)
  set.seed(3)
  X <- stats::rWishart(12, 5, diag(2))
  group <- rep(c("a", "b", "c"), 4)
  obs <- observations_table(X, group)
  obs$logdet[5] <- NA                       # b
  as_text <- obs
  as_text$x1_2 <- sprintf("%.17g", obs$x1_2)
  as_text$x1_2[c(3, 6)] <- c("NA", "NaN")  # c, stored in a text column
  holes <- private_table("holes")
  on.exit(remove_private(con, holes), add = TRUE, after = FALSE)
  DBI::dbWriteTable(con, holes, as_text, row.names = FALSE,
                    field.types = c(group = "text", x1_1 = "double precision", x1_2 = "text",
                                    x2_2 = "double precision", logdet = "double precision"))
  stats <- db_group_stats(con, holes)
  expect_identical(stats$status, c("ok", "values missing or not numbers: logdet (1 of 4)",
                                   "values missing or not numbers: x1_2 (2 of 4)"))
  expected <- wishart_group_stats(X[, , group == "a"], group[group == "a"])
  expect_equal(stats$xbar[[1]], expected$xbar[[1]], tolerance = 1e-12, ignore_attr = TRUE)
  expect_equal(stats$ldetxbarg[1], expected$ldetxbarg, tolerance = 1e-12)
})

test_that("statistics on PostgreSQL come in pages and go to a table and back", {
  skip_unless_engines()
  skip_if_not_installed("RPostgreSQL")
  con <- DBI::dbConnect(RPostgreSQL::PostgreSQL())
  on.exit(DBI::dbDisconnect(con), add = TRUE)
  set.seed(4)
  X <- stats::rWishart(70, 6, diag(3))
  group <- sprintf("s%02d", rep_len(1:7, 70))
  observations <- private_table("observations")
  statistics <- private_table("statistics")
  on.exit(remove_private(con, observations), add = TRUE, after = FALSE)
  on.exit(remove_private(con, statistics), add = TRUE, after = FALSE)
  DBI::dbWriteTable(con, observations, observations_table(X, group), row.names = FALSE)
  whole <- db_group_stats(con, observations)
  expect_equal(whole$xbar, wishart_group_stats(X, group)$xbar, tolerance = 1e-12,
               ignore_attr = TRUE)
  # PostgreSQL's SUM of doubles follows the plan's order, and the driver
  # carries doubles as text: equal to rounding, not bit for bit
  expect_equal(db_group_stats(con, observations, page_size = 3), whole, tolerance = 1e-12)
  expect_identical(db_group_stats(con, observations, page_size = 3, into = statistics), 7L)
  expect_equal(db_group_stats(con, statistics, page_size = 2), whole, tolerance = 1e-12)
  expect_error(db_group_stats(con, observations, into = statistics), "exists already", fixed = TRUE)
})
