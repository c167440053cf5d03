# How results and failures travel back to R: protected results, interrupts,
# warnings that unwind, allocation failures and arguments that are missing.

test_that("every routine's result survives a garbage collection at every allocation", {
  skip_on_cran()
  output <- run_child("gctorture.R", timeout = 600)
  expect_identical(grep("MISMATCH", output, value = TRUE), character(0))
  expect_true("DONE" %in% output, info = paste(output, collapse = "\n"))
})

interrupt_child <- function(routine) {
  pid_file <- tempfile()
  signal_file <- tempfile()
  out_file <- tempfile()
  script <- test_path("children", "interrupt.R")
  system2(rscript(), c(shQuote(script), routine, pid_file, signal_file), stdout = out_file,
          stderr = out_file, wait = FALSE)
  for (i in 1:600) if (file.exists(pid_file) && length(readLines(pid_file)) > 0) break else Sys.sleep(0.05)
  Sys.sleep(2)
  writeLines(format(as.numeric(Sys.time()), digits = 15), signal_file)
  tools::pskill(as.integer(readLines(pid_file)), tools::SIGINT)
  for (i in 1:600) {
    output <- readLines(out_file)
    if (any(grepl("^STREAM_CONTINUES=", output))) break
    Sys.sleep(0.05)
  }
  output
}

test_that("a long call answers Ctrl-C within a second, frees its memory and stores the random state", {
  skip_on_cran()
  skip_if(under_sanitizer())  # the sanitizer's allocator is neither quick nor returns memory
  skip_if_not(file.exists("/proc/self/status"))
  for (routine in c("scatter_shape", "gamma_inference", "lgammap")) {
    output <- interrupt_child(routine)
    info <- paste(c(routine, output), collapse = "\n")
    expect_identical(child_value(output, "OUTCOME"), "interrupted", info = info)
    expect_lt(as.numeric(child_value(output, "LATENCY")), 1)
    expect_lt(as.numeric(child_value(output, "MEMORY_GROWTH_MB")), 50)
    # lgammap draws nothing: only the samplers move the stream.
    continues <- if (routine == "lgammap") "FALSE" else "TRUE"
    expect_identical(child_value(output, "STREAM_CONTINUES"), continues, info = info)
  }
})

test_that("a driver's warning turned into an error still stores the random state of its draws", {
  X <- sample_cube(30, 3, df = 6, Sigma = diag(3) / 6, seed = 4)
  # tol >= 999 skips the EM iteration: the sampler meets a proposal above its
  # cover after some draws and fails.
  set.seed(5)
  expect_warning(fit <- scatter_shape(X, tol = 1e3, nsamp = 2000L, on_failure = "list"),
                 "is not the maximum")
  expect_named(fit, "error")
  after_warning <- .Random.seed
  set.seed(5)
  untouched <- .Random.seed
  old <- options(warn = 2)
  on.exit(options(old))
  expect_error(scatter_shape(X, tol = 1e3, nsamp = 2000L, on_failure = "list"), "is not the maximum")
  options(old)
  expect_identical(.Random.seed, after_warning)
  expect_false(identical(after_warning, untouched))
})

test_that("caught driver failures do not grow memory", {
  skip_on_cran()
  skip_if(under_sanitizer())  # the sanitizer quarantines freed memory
  skip_if_not(file.exists("/proc/self/status"))
  fail <- function() {
    tryCatch(gamma_inference(c(1, 2), nsamp = 1L, on_failure = "list"), warning = function(w) NULL)
  }
  for (i in 1:500) fail()
  invisible(gc())
  before <- process_memory_mb()
  for (i in 1:10000) fail()
  invisible(gc())
  growth <- process_memory_mb() - before
  expect_lt(growth[["rss"]], 8)
})

test_that("requests too large to allocate fail the routine's way and leave nothing allocated", {
  skip_on_cran()
  skip_if(under_sanitizer())
  skip_if_not(file.exists("/proc/self/status"))
  output <- run_child("allocation.R", prefix = "ulimit -v 4000000;")
  info <- paste(output, collapse = "\n")
  expect_match(child_value(output, "SAMPLER"), "^error: cannot allocate vector of size", info = info)
  expect_identical(child_value(output, "WISHART"), "error", info = info)
  expect_identical(child_value(output, "GAMMA"), "error", info = info)
  expect_length(grep("^WARNING=cannot allocate vector of size", output), 2)
  expect_lt(as.numeric(child_value(output, "GROWTH_MB")), 100)
  expect_match(child_value(output, "LOG_LIK"), "^cannot allocate vector of size", info = info)
  expect_match(child_value(output, "LOG_LIK_WISHART"), "^cannot allocate vector of size", info = info)
  # 60 failed calls, each of which leaked 0.8 MB before
  expect_lt(as.numeric(child_value(output, "LOG_LIK_GROWTH_MB")), 10)
  # 60 failed group passes: 916 MB of address space before (each leaked its index)
  expect_match(child_value(output, "PASS"), "^cannot allocate vector of size .* \\| cannot allocate vector of size",
               info = info)
  expect_lt(as.numeric(child_value(output, "PASS_GROWTH_MB")), 50)
})

test_that("missing logicals and integers, and integers out of range, are refused by name", {
  x <- c(1.2, 0.7, 2.5, 1.9)
  expect_errors_exactly(mode_alphaEM_gamma, list(
    error_case("verbose must be TRUE or FALSE (got NA)", 4, 1.5, 0.2, verbose = NA),
    error_case("max_em_iter must not be NA", 4, 1.5, 0.2, max_em_iter = NaN),
    error_case("max_em_iter must not be NA", 4, 1.5, 0.2, max_em_iter = NA_integer_),
    error_case("max_em_iter must be a whole number between -2147483647 and 2147483647 (got 1e+10)",
               4, 1.5, 0.2, max_em_iter = 1e10)
  ))
  expect_errors_exactly(rejection_sampler_gamma, list(
    error_case("nsamp must not be NA", 4, 1.5, 0.2, 3, 0, nsamp = NA)))
  expect_error(scatter_shape(sample_cube(5, 2), max_nr_iter = NA_real_), "max_nr_iter must not be NA",
               fixed = TRUE)
})

test_that("the gamma routines validate tol as the Wishart routines do", {
  expect_errors_exactly(mode_alphaEM_gamma, list(
    error_case("tol must be finite (got nan)", 10, 1, 0, tol = NaN, max_em_iter = 1e8),
    error_case("tol must be > 0 (got 0.000000)", 10, 1, 0, tol = 0),
    error_case("xbar must be > 0 (got -1.000000)", 10, -1, 0, tol = NaN)
  ))
  expect_error(gamma_inference(c(1, 2, 3), tol = -1, on_failure = "list"), "tol must be > 0 (got -1.000000)",
               fixed = TRUE)
})
