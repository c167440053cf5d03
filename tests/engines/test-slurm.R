# fit_groups() on a Slurm cluster through future.batchtools and the
# package's template, against the sequential plan; what the jobs leave
# behind; jobs past their time limit.

test_that("a batch on Slurm equals the sequential batch, failed group included", {
  skip_unless_engines()
  skip_if_not_installed("future.batchtools")
  old_plan <- future::plan()
  on.exit(future::plan(old_plan), add = TRUE)
  run <- run_engine_script("slurm.R")
  expect_s3_class(future::plan(), "batchtools_slurm")
  expect_true(run$walltime >= 120 && run$walltime %% 60 == 0)
  future::plan(future::sequential)
  set.seed(3)
  reference <- fit_groups(run$X, run$group, nsamp = 1000, chunk_size = 20)
  expect_identical(run$fits, reference)
  expect_identical(sum(reference$status != "ok"), 1L)
  expect_identical(reference$group[reference$status != "ok"], "window13")
})

test_that("with USER unset, jobs of 10 s and more are all kept; nothing they leave holds a secret or is readable by others", {
  skip_unless_engines()
  skip_if_not_installed("future.batchtools")
  old_plan <- future::plan()
  old_options <- options(future.cache.path = tempfile("registries"))
  secret <- basename(tempfile("secret"))
  saved_env <- Sys.getenv(c("USER", "SCATTERSHAPE_TEST_SECRET"), unset = NA)
  on.exit({
    future::plan(old_plan)
    options(old_options)
    for (name in names(saved_env)) {
      if (is.na(saved_env[[name]])) Sys.unsetenv(name) else do.call(Sys.setenv, as.list(saved_env[name]))
    }
  }, add = TRUE)
  Sys.unsetenv("USER")
  Sys.setenv(SCATTERSHAPE_TEST_SECRET = secret)
  # Two jobs, each of about 12 s of fitting by a pilot's time per group.
  set.seed(11)
  X <- stats::rWishart(100, 8, diag(3) / 8)
  per_group <- time_per_group(X, rep(1:10, each = 10), nsamp = 5000, pilot = 10)
  chunk_size <- ceiling(12 / per_group)
  G <- 2 * chunk_size
  stats <- wishart_group_stats(stats::rWishart(5 * G, 8, diag(3) / 8), rep(seq_len(G), each = 5))
  future::plan(future.batchtools::batchtools_slurm, template = slurm_template(),
               resources = list(walltime = estimate_walltime(per_group, chunk_size)))
  mask <- Sys.umask()
  set.seed(5)
  fits <- fit_groups(stats, nsamp = 5000, chunk_size = chunk_size)
  expect_identical(unique(fits$status), "ok")
  # the session's settings are as they were
  expect_identical(Sys.getenv("USER", unset = NA), NA_character_)
  expect_identical(Sys.umask(), mask)
  expect_true(all(is.finite(fits$alpha_mean)))

  # Slurm keeps each job's script and environment in its state and spool:
  # the job got none of the session's variables, so the secret is in none.
  folders <- c(dirname(Sys.getenv("SLURM_CONF")), getOption("future.cache.path"))
  files <- list.files(folders, recursive = TRUE, full.names = TRUE, all.files = TRUE)
  files <- files[file_test("-f", files)]
  # the jobs' environments are there (a job's stays until MinJobAge after it)
  expect_true(any(basename(files) == "environment"))
  holding <- files[vapply(files, function(f) {
    length(grepRaw(secret, readBin(f, "raw", file.size(f)), fixed = TRUE)) > 0
  }, logical(1))]
  expect_identical(holding, character(0))
})

test_that("a job past its time limit is reported as such, and its registry is its owner's only", {
  skip_unless_engines()
  skip_if_not_installed("future.batchtools")
  old_plan <- future::plan()
  cache <- tempfile("registries")
  old_options <- options(future.cache.path = cache)
  on.exit({
    future::plan(old_plan)
    options(old_options)
  }, add = TRUE)
  set.seed(12)
  X <- stats::rWishart(100, 8, diag(3) / 8)
  per_group <- time_per_group(X, rep(1:10, each = 10), nsamp = 5000, pilot = 10)
  # One job of about 300 s of fitting, with a limit of one minute.
  G <- ceiling(300 / per_group)
  stats <- wishart_group_stats(stats::rWishart(5 * G, 8, diag(3) / 8), rep(seq_len(G), each = 5))
  future::plan(future.batchtools::batchtools_slurm, template = slurm_template(),
               resources = list(walltime = 60))
  expect_warning(fits <- fit_groups(stats, nsamp = 5000, chunk_size = G),
                 sprintf("%d group(s) lost", G), fixed = TRUE)
  expect_identical(unique(fits$status), "worker failed")
  expect_identical(unique(fits$message), paste(
    "worker failed: killed by its time limit; give each job more time",
    "(resources = list(walltime = ), see time_per_group() and estimate_walltime())",
    "or fewer groups (chunk_size)"))
  expect_true(all(is.na(fits$alpha_mean)))
  # The failed job's registry stays for inspection: its input and log are
  # readable by their owner only, and the folders above the registry let
  # no one else in (batchtools gives a registry's own folders mode 0755).
  files <- list.files(cache, recursive = TRUE, full.names = TRUE, all.files = TRUE)
  expect_true(any(grepl("\\.log$", files)))
  expect_true(any(grepl("\\.rds$", files)))
  closed <- function(paths) as.integer(file.info(paths)$mode) %% 64L == 0L
  expect_identical(files[!closed(files)], character(0))
  above <- c(cache, list.files(cache, full.names = TRUE, all.files = TRUE, no.. = TRUE))
  expect_identical(above[!closed(above)], character(0))
})
