# Runs the test suite against the installed package and prints a closing
# "N passed, N failed" line; exits non-zero when anything failed or errored.
# An argument names another folder of tests (tests/engines).
library(testthat)
Sys.setenv(NOT_CRAN = "true")  # the suite in full, fuzzing included
library(scattershape)

folder <- c(commandArgs(TRUE), "tests/testthat")[1]
results <- as.data.frame(test_dir(folder, reporter = "summary",
                                  stop_on_failure = FALSE, package = "scattershape",
                                  load_package = "installed"))
passed <- sum(results$passed)
failed <- sum(results$failed) + sum(results$error)
cat(sprintf("%d passed, %d failed\n", passed, failed))
quit(status = if (failed > 0) 1 else 0)
