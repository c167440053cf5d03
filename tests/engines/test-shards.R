# The sharded run: one table per subject on PostgreSQL, a Slurm array of
# masters, each fitting one table; against one in-process call per table.

test_that("each task of the array gives its subject the rows of one call on its table", {
  skip_unless_engines()
  skip_if_not_installed("RPostgreSQL")
  run <- run_engine_script("shards.R")
  expect_identical(run$submitted, 0L)
  expect_identical(nrow(run$fits), 600L)
  expect_true(all(run$fits$status == "ok"))
  old_plan <- future::plan(future::sequential)
  on.exit(future::plan(old_plan), add = TRUE)
  for (task in seq_along(run$subjects)) {
    shard <- run$shards[[task]]
    expect_identical(nrow(shard$stats), 200L)
    set.seed(task)
    expect_identical(shard$fits, fit_groups(shard$stats, nsamp = 1000))
    expect_true(shard$stats_mib > 0 && shard$fit_mib >= shard$stats_mib)
  }
  # the task's files are its owner's only; the example's tables are gone
  modes <- as.integer(file.info(list.files(run$output, full.names = TRUE))$mode)
  expect_true(all(modes %% 64L == 0L))
  con <- DBI::dbConnect(RPostgreSQL::PostgreSQL())
  on.exit(DBI::dbDisconnect(con), add = TRUE)
  expect_false(any(DBI::dbListTables(con) %in% run$subjects))
})
