test_that("lgammap matches the sum of log-gammas", {
  cases <- expand.grid(a = c(0.7, 1, 3, 12.25, 150), p = 1:5)
  cases <- cases[cases$a > (cases$p - 1) / 2, ]
  for (k in seq_len(nrow(cases))) {
    a <- cases$a[k]
    p <- cases$p[k]
    reference <- p * (p - 1) / 4 * log(pi) + sum(lgamma(a - (seq_len(p) - 1) / 2))
    expect_equal(lgammap(a, p), reference, tolerance = 1e-13)
  }
  expect_identical(lgammap(3, 3), 1.5 * log(pi) + lgamma(3) + lgamma(2.5) + lgamma(2))
  expect_true(is.nan(lgammap(NaN, 3)))
})

test_that("lgammap refuses the boundary and everything below it", {
  for (case in list(c(0, 1), c(-1, 1), c(0.5, 2), c(0.5, 3), c(1, 3))) {
    expect_error(lgammap(case[1], case[2]), "a must be > (p-1)/2", fixed = TRUE)
  }
})

test_that("ldet gives log|det| and refuses non-positive determinants", {
  expect_identical(ldet(diag(4)), 0)
  expect_equal(ldet(diag(c(2, 3))), log(6))
  expect_equal(ldet(matrix(c(1, 0, 2, 1), 2)), 0)
  A <- crossprod(matrix(rnorm(25), 5)) + diag(5)
  expect_equal(ldet(A), as.numeric(determinant(A)$modulus))
  expect_equal(ldet(-diag(2)), 0)  # positive determinant, not positive definite
  expect_error(ldet(matrix(c(0, 1, 1, 0), 2)), "`A` has no log-determinant in double precision", fixed = TRUE)
  expect_error(ldet(matrix(1, 2, 3)), "log_det(): given matrix must be square sized", fixed = TRUE)
  expect_error(ldet(matrix(c(0, 1, 1, 0), 2)), class = "std::runtime_error")
})

test_that("wishart_stats returns the mean and the mean log-determinant", {
  X <- array(c(diag(2), 2 * diag(2)), c(2, 2, 2))
  s <- wishart_stats(X)
  expect_named(s, c("xbar", "ldetxbarg"))
  expect_identical(s$xbar, 1.5 * diag(2))
  expect_equal(s$ldetxbarg, log(2))

  X <- sample_cube(7, 3)
  s <- wishart_stats(X)
  expect_equal(s$xbar, apply(X, c(1, 2), mean))
  expect_equal(s$ldetxbarg, mean(apply(X, 3, function(x) determinant(x)$modulus)))
})

test_that("wishart_stats reports the first failing check", {
  identical_message <- paste(
    "X contains 2 observations that are ALL numerically identical to one another.",
    "Check for a data-loading error (e.g. the same observation repeated across all slices)."
  )
  with_nan <- sample_cube(3, 2)
  with_nan[2, 1, 3] <- NaN
  signed_zero <- array(c(1, 0, 0, 1, 1, -0, -0, 1), c(2, 2, 2))
  expect_errors_exactly(wishart_stats, list(
    error_case(p_message(1), array(1, c(1, 3, 5))),
    error_case("X slices must be square, got 3 x 2", array(1, c(3, 2, 5))),
    error_case(n_message(1), array(diag(2), c(2, 2, 1))),
    error_case("X contains non-finite (NaN/Inf) entries", with_nan),
    error_case(identical_message, array(diag(2), c(2, 2, 2))),
    error_case(identical_message, signed_zero),
    error_case("X[, , 2] must be positive definite", array(c(diag(2), 0, 1, 1, 0), c(2, 2, 2)))
  ))
  expect_silent(wishart_stats(array(c(diag(2), diag(2), 2 * diag(2)), c(2, 2, 3))))
})
