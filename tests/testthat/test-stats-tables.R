# Rows of a statistics table that no sample can give: a group of one
# observation has the log-determinant of its mean as its mean
# log-determinant, exactly up to rounding; the Wishart model has p >= 2.

test_that("a row of one observation needs the log-determinant of its mean", {
  S <- matrix(c(2, 0.5, 0.5, 1), 2)
  ldet_S <- as.numeric(determinant(S)$modulus)
  one <- wishart_group_stats(array(S, c(2, 2, 1)), "a")
  expect_equal(one$ldetxbarg, ldet_S, tolerance = 1e-14)
  # within rounding, and its merge with other chunks, are accepted
  expect_silent(group_stats_table("a", 1, list(S), ldet_S * (1 + 1e-15)))
  X <- sample_cube(5, 2, seed = 3)
  merged <- combine_group_stats(wishart_group_stats(X[, , 1, drop = FALSE], "a"),
                                wishart_group_stats(X[, , 2:5], rep("a", 4)))
  expect_equal(merged$ldetxbarg, wishart_group_stats(X, rep("a", 5))$ldetxbarg, tolerance = 1e-14)
  singleton <- "with n = 1 the mean log-determinant must equal the log-determinant of the mean (one observation is its own mean), which it does not: check how the statistics were computed."
  singleton_gamma <- "with n = 1 the mean log must equal the log of the mean (one observation is its own mean), which it does not: check how the statistics were computed."
  expect_errors_exactly(group_stats_table, list(
    # below the bound: allowed for n >= 2, never for one observation
    error_case(paste("group \"b\":", singleton), c("a", "b"), c(2, 1), list(S, S),
               ldet_S - c(1, 1e-6)),
    error_case(paste("group \"a\":", singleton), "a", 1, list(S), ldet_S + 1e-6),
    error_case(paste("groups \"a\", \"b\":", singleton_gamma), c("a", "b", "c"), c(1, 1, 3),
               c(2, 3, 4), log(c(2, 3, 4)) - c(1e-6, 1, 1)),
    # a row of one observation above the bound is worded as a singleton too
    error_case(paste("group \"a\":", singleton), c("a", "b"), c(1, 2), list(S, S), ldet_S + c(1, 1))
  ))
  expect_silent(group_stats_table(c("a", "b"), c(1, 2), c(2, 3), c(log(2), log(3) - 0.5)))
})

test_that("Wishart tables need p >= 2, in R and in the native check", {
  expect_errors_exactly(group_stats_table, list(
    error_case("`xbar` must hold p x p matrices with p >= 2 (got 0 x 0); for the gamma model give a numeric vector.",
               "a", 1, list(matrix(0, 0, 0)), 0),
    error_case("`xbar` must hold p x p matrices with p >= 2 (got 0 x 0); for the gamma model give a numeric vector.",
               character(0), numeric(0), list(), numeric(0)),
    error_case("`xbar` must hold p x p matrices with p >= 2 (got 1 x 1); for the gamma model give a numeric vector.",
               "a", 3, array(2, c(1, 1, 1)), 0.5)
  ))
  for (p in 0:1) {
    expect_error(.Call(`_scattershape_wishart_table_check`, 1, array(1, c(p, p, 1)), 0),
                 sprintf("xbar must hold p x p matrices with p >= 2 (got %d x %d)", p, p),
                 fixed = TRUE)
  }
  expect_identical(.Call(`_scattershape_wishart_table_check`, c(1, 1), array(diag(2), c(2, 2, 2)),
                         c(0, -1e-6)), c(0L, 8L))
  # the table's list of mean matrices, built natively from the array
  means <- array(c(diag(2), 2 * diag(2)), c(2, 2, 2))
  names <- list(c("u", "v"), c("u", "v"))
  expect_identical(.Call(`_scattershape_matrices_of_cube`, means, names),
                   list(matrix(c(1, 0, 0, 1), 2, dimnames = names), matrix(c(2, 0, 0, 2), 2, dimnames = names)))
  expect_error(.Call(`_scattershape_matrices_of_cube`, means, list("u")),
               "`dimnames` must be NULL or a list of two vectors of 2 names (or NULL)", fixed = TRUE)
  # the fits from statistics take no row of one observation at all
  expect_error(scatter_shape_from_stats(1, diag(2), 0), "n must be >= 2 (got 1)", fixed = TRUE)
  expect_error(gamma_inference_from_stats(1, 2, log(2)), "n must be >= 2 (got 1)", fixed = TRUE)
})
