test_that("wishart_hello prints its line and returns the integer 0", {
  expect_output(value <- wishart_hello(),
                "^scattershape: compiled code loaded successfully\\.$")
  expect_identical(value, 0L)
})

test_that("arguments are converted with Rcpp's own messages", {
  expect_errors_exactly(lgammap, list(
    error_case("Expecting a single value: [extent=2].", c(1, 2), 2),
    error_case("Not compatible with requested type: [type=character; target=double].", "a", 2)
  ))
  expect_error(ldet(c(1, 2, 3, 4)), "Not a matrix.", fixed = TRUE)
  expect_error(wishart_stats(diag(2)),
               "Error converting object to arma::Cube<T>:\nInput array must have exactly 3 dimensions.\n",
               fixed = TRUE)
  expect_identical(ldet(diag(2L)), 0)  # integer matrices are coerced
})

test_that("errors inside a routine arrive as R errors with the routine's message", {
  err <- tryCatch(lgammap(0.5, 3), error = identity)
  expect_s3_class(err, "error")
  expect_identical(conditionMessage(err), "a must be > (p-1)/2")
})

test_that("only the registered routines are reachable from R", {
  dll <- getLoadedDLLs()[["scattershape"]]
  expect_false(dll[["dynamicLookup"]])
  routines <- getDLLRegisteredRoutines(dll)$.Call
  arities <- vapply(routines, function(r) r$numParameters, integer(1))
  expected <- c(wishart_hello = 0L, rwishart = 4L, lgammap_export = 2L, ldet = 1L,
                wishart_stats = 1L, lfafun_improper = 5L, lfafun_proper = 9L,
                mode_alphaEM = 12L, rejection_sampler = 13L, scatter_shape = 10L,
                lfafun_gamma = 8L, mode_alphaEM_gamma = 10L,
                rejection_sampler_gamma = 10L, gamma_inference = 9L, scatter_shape_stats = 12L,
                gamma_inference_stats = 11L, dwishart_log = 3L, log_lik_wishart = 3L,
                predictive_wishart = 2L, logml_wishart = 7L, log_lik_gamma = 3L, logml_gamma = 7L,
                wishart_group_pass = 4L, gamma_group_pass = 3L, wishart_table_check = 3L,
                gamma_table_check = 3L, fit_wishart_chunk = 13L, fit_gamma_chunk = 12L,
                rejection_sampler_direct = 13L, scatter_shape_direct = 10L,
                scatter_shape_stats_direct = 12L)
  registered <- stats::setNames(arities, sub("^_scattershape_", "", names(arities)))
  expect_true(all(names(registered) %in% names(expected)))
  expect_length(registered, length(expected))
  expect_identical(registered, expected[names(registered)])
  expect_error(.Call("lgammap", 3, 2, PACKAGE = "scattershape"))
})
