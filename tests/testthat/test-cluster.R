# The batchtools set-up of fit_groups(): the Slurm options written from a
# plan's resources, the time limit from a pilot, what a batch sets around
# its jobs, and how a worker's failure is worded.

test_that("the template's options come from the resources", {
  cases <- list(
    list(list(), "#SBATCH --export=NONE"),
    list(list(walltime = 3600), c("#SBATCH --export=NONE", "#SBATCH --time=60")),
    list(list(walltime = 61), c("#SBATCH --export=NONE", "#SBATCH --time=2")),
    list(list(walltime = "2:00:00"), c("#SBATCH --export=NONE", "#SBATCH --time=2:00:00")),
    list(list(memory = 2048.5, ncpus = 4),
         c("#SBATCH --export=NONE", "#SBATCH --mem=2049", "#SBATCH --cpus-per-task=4")),
    list(list(partition = "long", export = c("PATH", "OMP_NUM_THREADS")),
         c("#SBATCH --export=PATH,OMP_NUM_THREADS", "#SBATCH --partition=long"))
  )
  for (case in cases) expect_identical(slurm_options(case[[1]]), case[[2]])
  expect_true(file.exists(slurm_template()))
  expect_true(any(grepl("slurm_options(resources)", readLines(slurm_template()), fixed = TRUE)))
})

test_that("resources that would change the job script are refused", {
  cases <- list(
    list(list(partition = "a\nrm -rf ~"),
         "Slurm resource `partition` must be one word of letters, digits and _.:,=/@+-."),
    list(list(walltime = -5),
         "Slurm resource `walltime` must be a positive number of seconds or a Slurm time."),
    list(list(export = "A B"), "Slurm resource `export` must name environment variables."),
    list(list(`x;y` = 1), "`x;y` is not a Slurm option."),
    list(list(3600), "give Slurm resources by name (for example walltime = 3600).")
  )
  for (case in cases) expect_error(slurm_options(case[[1]]), case[[2]], fixed = TRUE)
})

test_that("the time limit scales the pilot's time per group, in whole minutes", {
  expect_identical(estimate_walltime(0.5, 1000, margin = 3, startup = 120), 1620)
  expect_identical(estimate_walltime(0.001, 10, margin = 1, startup = 0), 60)
  expect_error(estimate_walltime(0, 10), "`seconds_per_group` must be a number > 0.", fixed = TRUE)
  expect_error(estimate_walltime(1, NA), "`chunk_size` must be a number > 0.", fixed = TRUE)
  expect_error(estimate_walltime(1, 10, margin = 0.5), "`margin` must be a number >= 1.",
               fixed = TRUE)
  set.seed(1)
  X <- stats::rWishart(60, 8, diag(2) / 8)
  group <- rep(1:6, each = 10)
  state <- .Random.seed
  per_group <- time_per_group(X, group, nsamp = 100, pilot = 3)
  expect_true(is.numeric(per_group) && per_group > 0)
  expect_identical(.Random.seed, state)
  expect_s3_class(future::plan(), "sequential")
  expect_error(time_per_group(X, group, pilot = 0), "`pilot` must be a whole number >= 1.",
               fixed = TRUE)
})

test_that("a batch asks about the session's user and keeps its files private, then restores both", {
  saved <- Sys.getenv("USER", unset = NA)
  mask <- Sys.umask()
  on.exit(if (is.na(saved)) Sys.unsetenv("USER") else Sys.setenv(USER = saved), add = TRUE)
  seen <- function() {
    local_batch_environment()
    list(user = Sys.getenv("USER"), mask = Sys.umask())
  }
  for (before in c(NA_character_, "")) {
    if (is.na(before)) Sys.unsetenv("USER") else Sys.setenv(USER = before)
    inside <- seen()
    expect_identical(inside$user, Sys.info()[["user"]])
    expect_identical(inside$mask, as.octmode("077"))
    expect_identical(Sys.getenv("USER", unset = NA), before)
    expect_identical(Sys.umask(), mask)
  }
  Sys.setenv(USER = "someone")
  expect_identical(seen()$user, "someone")
})

test_that("a job killed by its time limit is named as such, with what to change", {
  limit <- simpleError(paste("BatchtoolsExpiration: Future expired. The last few lines:",
                             "slurmstepd: error: *** JOB 2 ON vm CANCELLED AT 2026-01-01T00:00:00",
                             "DUE TO TIME LIMIT ***"))
  expect_identical(worker_failure_status(limit), paste(
    "worker failed: killed by its time limit; give each job more time",
    "(resources = list(walltime = ), see time_per_group() and estimate_walltime())",
    "or fewer groups (chunk_size)"))
  expect_identical(worker_failure_status(simpleError("node lost")), "worker failed: node lost")
})
