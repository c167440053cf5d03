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

test_that("a table with NULLs on PostgreSQL is refused by group", {
  skip_unless_engines()
  skip_if_not_installed("RPostgreSQL")
  con <- DBI::dbConnect(RPostgreSQL::PostgreSQL())
  on.exit(DBI::dbDisconnect(con), add = TRUE)
  obs <- observations_table(stats::rWishart(6, 5, diag(2)), rep(c("a", "b"), 3))
  obs$logdet[4] <- NA
  holes <- basename(tempfile("holes_"))
  DBI::dbWriteTable(con, holes, obs, row.names = FALSE)
  on.exit(DBI::dbRemoveTable(con, holes), add = TRUE, after = FALSE)
  expect_error(db_group_stats(con, holes),
               "group(s) b (logdet: 2 of 3) have missing values", fixed = TRUE)
})
