# What the checks of the data and of the exported building blocks say: every
# offender counted, singular observations explained, every argument named.

call_native <- function(routine, ...) {
  .Call(getNativeSymbolInfo(paste0("_scattershape_", routine), "scattershape"), ...)
}

test_that("messages list the first offenders of each kind and how many in all", {
  X <- sample_cube(20, 2, seed = 3)
  for (k in c(1, 2, 5, 7, 9, 11, 13)) X[1, 1, k] <- NA
  expect_error(scatter_shape(X, 10),
               "observations 1, 2, 5, 7, 9, ... (7 in all) of `X` are not finite (NA, NaN or infinite entries).",
               fixed = TRUE)
  X <- sample_cube(20, 2, seed = 3)
  X[1, 1, 4] <- NA
  X[1, 2, c(6, 8)] <- X[1, 2, c(6, 8)] + 1
  expect_error(scatter_shape(X, 10), paste0(
    "observation 4 of `X` is not finite (NA, NaN or infinite entries); observations 6 and 8 of `X` ",
    "are not symmetric beyond rounding"), fixed = TRUE)
  x <- c(1, -2, 3, 0, 5, -1, 2, 0, 4, -3, 1, -8)
  expect_error(gamma_inference(x, 10),
               "observations 2, 4, 6, 8, 10, ... (6 in all) of `x` are not positive numbers",
               fixed = TRUE)
  # the same counts become each group's status
  group <- rep(c("a", "b"), 10)
  X <- sample_cube(20, 2, seed = 3)
  X[2, 2, c(2, 4, 6)] <- Inf
  status <- wishart_group_stats(X, group)$status
  expect_identical(status, c("ok", paste("observations 1, 2 and 3 of the group are not finite",
                                         "(NA, NaN or infinite entries)")))
  # most of the weekly airquality windows carry NA
  windows <- lapply(0:17, function(w) stats::cov(airquality[w * 8 + 1:8, 1:4]))
  with_na <- which(vapply(windows, anyNA, NA))
  expect_error(scatter_shape(windows, 10), sprintf(
    "observations %s, ... (%d in all) of `X` are not finite (NA, NaN or infinite entries).",
    paste(with_na[1:5], collapse = ", "), length(with_na)), fixed = TRUE)
})

test_that("a singular observation gives its numerical rank and the dependence that makes it so", {
  set.seed(4)
  base <- stats::rWishart(6, 10, diag(3))
  collinear <- base
  A <- matrix(c(1, 0, 1, 0, 1, 2, 0, 0, 0), 3)  # the third variable is v1 + 2 v2
  collinear[, , 3] <- A %*% base[, , 3] %*% t(A)
  few <- base
  few[, , 2] <- tcrossprod(c(1, 2, 3))  # a covariance of two observations: rank 1
  flat <- base
  flat[, , 5] <- diag(c(2, 0, 1))
  cases <- list(
    list(X = collinear, message = paste0(
      "observation 3 of `X` is numerically singular (smallest pivot ")),
    list(X = few, message = "numerical rank 1 of 3): it cannot be factorised in double precision."),
    list(X = flat, message = "numerical rank 2 of 3; variable 2 has no variance)")
  )
  for (case in cases) expect_error(scatter_shape(case$X, 10), case$message, fixed = TRUE)
  message <- tryCatch(scatter_shape(collinear, 10), error = conditionMessage)
  expect_match(message, "numerical rank 2 of 3; variable 3 is (nearly) a linear combination of variables 1 and 2): it cannot be factorised in double precision. Possible causes: too few underlying observations (a covariance matrix of k observations has rank at most k - 1), a collinear variable, or a shape near its lower bound (p - 1)/2.",
               fixed = TRUE)
  # several singular observations: the first one is described
  few[, , 4] <- tcrossprod(c(3, 1, 1))
  expect_error(scatter_shape(few, 10),
               "observations 2 and 4 of `X` are numerically singular (observation 2: smallest pivot",
               fixed = TRUE)
  # a mean of condition number 1e16 meets the same words, never a bare LAPACK or ldet message
  e <- eigen(crossprod(matrix(rnorm(9), 3)))$vectors
  ill <- e %*% diag(c(1, 1e-8, 1e-16)) %*% t(e)
  ill <- (ill + t(ill)) / 2
  message <- tryCatch(scatter_shape_from_stats(10, ill, -60, 10), error = conditionMessage)
  expect_match(message, "^xbar must be positive definite; it is numerically singular \\(smallest pivot")
  expect_no_match(message, "Determinant|non-positive")
})

test_that("the exported building blocks check what they take, naming the argument", {
  X <- sample_cube(10, 2, seed = 6)
  s <- wishart_stats(X)
  asymmetric <- X
  asymmetric[1, 2, 3] <- asymmetric[1, 2, 3] + 0.2
  skewed <- s$xbar + matrix(c(0, 0.1, 0, 0), 2)
  cases <- list(
    list(quote(wishart_stats(asymmetric)), "X[, , 3] must be symmetric"),
    list(quote(rwishart(3, 2, 5, matrix(c(1, 0.5, 0.3, 1), 2))), "Sigma must be symmetric"),
    list(quote(mode_alphaEM(10, 2, skewed, s$ldetxbarg)), "xbar must be symmetric"),
    list(quote(mode_alphaEM(10, 2, s$xbar, ldet(s$xbar) + 0.5, mu0 = diag(2), beta = 1, kappa = 1)),
         "exceeds ldet(xbar)"),
    list(quote(lfafun_improper(3, 10, 2, skewed, s$ldetxbarg)), "xbar must be symmetric"),
    list(quote(lfafun_proper(3, 10, 2, 0, -1, 0, -1, 1, 1)), "beta must be >= 0 (got -1)"),
    list(quote(lfafun_proper(3, 10, 2, 0, -1, 0, 1, -1, 1)), "eta must be >= 0 (got -1)"),
    list(quote(lfafun_proper(3, 10, 2, 0, -1, 0, 1, 1, -1)), "kappa must be 0 or >= 1 (got -1)"),
    list(quote(lfafun_proper(3, 10, 2, 0, -1, 0, 1, 1, 0.5)), "kappa must be 0 or >= 1 (got 0.5)"),
    list(quote(lfafun_proper(3, 10, 2, -1, 0, 0, 1, 1, 1)), "ldet_muhat (-1) is below"),
    list(quote(lgammap(3, -1)), "`p` must be a whole number >= 1 (got -1)"),
    list(quote(lgammap(1, -5)), "`p` must be a whole number >= 1 (got -5)"),
    list(quote(lgammap(1, 0)), "`p` must be a whole number >= 1 (got 0)"),
    list(quote(lgammap(3, 2.5)), "p must be a whole number (got 2.5)"),
    list(quote(ldet(matrix(1, 2, 2))), "`A` has no log-determinant in double precision")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, label = deparse(case[[1]]))
  }
  expect_identical(lfafun_proper(5, 3, 2, 0, 0, 0, 1, 1, 0), -Inf)  # kappa = 0 stays allowed
  expect_equal(lgammap(3, 1), lgamma(3))
})

test_that("no console output from the linear algebra reaches the user", {
  asymmetric <- matrix(c(1, 0.5, 0.3, 1), 2)
  calls <- list(quote(rwishart(3, 2, 5, asymmetric)),
                quote(call_native("rwishart", 3L, 2L, 5, asymmetric)),
                quote(dwishart(array(diag(2), c(2, 2, 1)), 3, asymmetric)),
                quote(mode_alphaEM(10, 2, asymmetric, -1)))
  for (expr in calls) {
    printed <- capture.output(
      messages <- capture.output(try(eval(expr), silent = TRUE), type = "message"))
    expect_identical(c(printed, messages), character(0), label = deparse(expr))
  }
})

test_that("the direct entry points of prior learning check the lengths of what they take", {
  X <- sample_cube(30, 2, seed = 2)
  table <- wishart_group_stats(X, rep(1:3, 10))
  xbar <- simplify2array(table$xbar)
  theta <- call_native("prior_start_wishart", as.double(table$n), xbar, table$ldetxbarg)
  cases <- list(
    list("prior_objective_wishart", theta, as.double(table$n[1:2]), xbar, table$ldetxbarg, FALSE,
         message = "n, xbar and ldetxbarg must describe the same groups (got 2, 3 and 3)"),
    list("prior_objective_wishart", theta, as.double(table$n), xbar, table$ldetxbarg[1], FALSE,
         message = "n, xbar and ldetxbarg must describe the same groups (got 3, 3 and 1)"),
    list("prior_curvature_wishart", theta[-1], as.double(table$n), xbar, table$ldetxbarg,
         message = "theta must hold 6 numbers for 2 x 2 means (got 5)"),
    list("prior_start_wishart", as.double(table$n), xbar[, , 1:2], table$ldetxbarg,
         message = "n, xbar and ldetxbarg must describe the same groups (got 3, 2 and 3)"),
    list("prior_objective_gamma", c(0, 0, 0, 0), c(5, 5), c(1, 2, 3), c(0, 0), FALSE,
         message = "n, xbar and ldetxbarg must describe the same groups (got 2, 3 and 2)"),
    list("prior_curvature_gamma", c(0, 0, 0), c(5, 5), c(1, 2), c(0, 0),
         message = "theta must hold 4 numbers (got 3)")
  )
  for (case in cases) {
    args <- case[names(case) != "message"]
    expect_error(do.call(call_native, unname(args)), case$message, fixed = TRUE)
  }
})

test_that("an empty sample in a list is named, and a sum beyond the largest double is survived", {
  set.seed(7)
  x <- rgamma(20, 2)
  table <- gamma_group_stats(list(a = x, b = numeric(0)))
  expect_identical(table$status, c("ok", "the group holds no observations"))
  X <- sample_cube(10, 2, seed = 7)
  expect_identical(wishart_group_stats(list(a = X, b = array(0, c(2, 2, 0))))$status[2],
                   "the group holds no observations")
  expect_error(wishart_group_stats(list(a = X, b = list())),
               "`b` is an empty list: it holds no observations", fixed = TRUE)
  huge <- c(0.5, 0.6, 0.7, 0.4, 0.55) * 1e308  # the sum overflows
  stats <- gamma_group_stats(list(huge = huge, small = x))
  expect_identical(stats$status, c("ok", "ok"))
  expect_equal(stats$xbar[1], mean(huge / 1e308) * 1e308, tolerance = 1e-14)
  expect_equal(stats$ldetxbarg[1], mean(log(huge)), tolerance = 1e-14)
  set.seed(3)
  direct <- gamma_inference(huge, 50)
  set.seed(3)
  from_stats <- gamma_inference_from_stats(stats$n[1], stats$xbar[1], stats$ldetxbarg[1], 50)
  expect_identical(from_stats$results, direct$results)
})
