test_that("malformed arguments to every routine give results or readable R errors, never a crash", {
  skip_on_cran()
  script <- test_path("fuzz", "fuzz_child.R")
  output <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"), shQuote(script),
                                     stdout = TRUE, stderr = TRUE, timeout = 900))
  status <- attr(output, "status")
  expect_null(status)
  bad_lines <- grep("^FUZZ bad:", output, value = TRUE)
  expect_identical(bad_lines, character(0))
  expect_true(any(grepl("^FUZZ_DONE calls=[0-9]+ bad=0$", output)),
              info = paste(utils::tail(output, 20), collapse = "\n"))
})
