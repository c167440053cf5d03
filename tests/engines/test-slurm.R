# fit_groups() on a Slurm cluster through future.batchtools, against the
# sequential plan.

test_that("a batch on Slurm equals the sequential batch, failed group included", {
  skip_unless_engines()
  skip_if_not_installed("future.batchtools")
  old_plan <- future::plan()
  on.exit(future::plan(old_plan), add = TRUE)
  run <- run_engine_script("slurm.R")
  expect_s3_class(future::plan(), "batchtools_slurm")
  future::plan(future::sequential)
  set.seed(3)
  reference <- fit_groups(run$X, run$group, nsamp = 1000, chunk_size = 20)
  expect_identical(run$fits, reference)
  expect_identical(sum(reference$status != "ok"), 1L)
  expect_identical(reference$group[reference$status != "ok"], "window13")
})
