# Numbers at the edges: the acceptance rate of concentrated and wide
# posteriors, singular matrices, conversion order, modes that are not
# maxima, and data at the ends of the floating-point range.

wishart_rate_case <- function(n, p, ldetxbarg) {
  xbar <- diag(p)
  m <- mode_alphaEM(n, p, xbar, ldetxbarg)
  lambda <- n * (0 - ldetxbarg)
  nu_star <- 1 + m[1] * lambda
  ours <- rejection_sampler(m[1], m[2], lambda, nu_star, p, n, xbar, ldetxbarg, nsamp = 1L)
  log_f <- function(a) lfafun_improper(a, n, p, xbar, ldetxbarg)
  c(ahat = m[1], ours = ours$theoretical_acpt_rate,
    reference = reference_rate(log_f, m[1], m[2], lambda, nu_star, (p - 1) / 2, TRUE))
}

test_that("the Wishart acceptance rate agrees with an independent integral, concentrated or wide", {
  cases <- rbind(
    c(n = 100, p = 10, ldetxbarg = -0.55),   # ahat about 51: the rate once collapsed to 1e-7
    c(n = 100, p = 10, ldetxbarg = -0.22),   # ahat about 125
    c(n = 100, p = 10, ldetxbarg = -0.11),   # ahat about 250
    c(n = 100, p = 10, ldetxbarg = -6),      # ahat about 5
    c(n = 1000, p = 5, ldetxbarg = -0.01),
    c(n = 2000, p = 3, ldetxbarg = -0.001),
    c(n = 1e5, p = 2, ldetxbarg = -0.05),
    c(n = 1e5, p = 3, ldetxbarg = -0.1),
    c(n = 2, p = 2, ldetxbarg = -1e-4)       # wide, ahat about 2500: once cut 500 below the mode
  )
  for (i in seq_len(nrow(cases))) {
    r <- do.call(wishart_rate_case, as.list(unname(cases[i, ])))
    expect_lt(abs(r[["ours"]] / r[["reference"]] - 1), 1e-5)
    expect_lte(r[["ours"]], 1)
  }
})

test_that("the gamma acceptance rate agrees with an independent integral from n = 2 to 1e6", {
  for (n in c(2, 10, 1e3, 1e6)) {
    ldetxbarg <- -0.25 - 1 / n  # shape about 2
    prior <- list(beta = 1, eta = 1, kappa = 1, mu0 = 1)
    m <- do.call(mode_alphaEM_gamma, c(list(n, 1, ldetxbarg), prior))
    ours <- do.call(rejection_sampler_gamma, c(list(n, 1, ldetxbarg, m[1], m[2]), prior,
                                               nsamp = 1L))
    log_f <- function(a) do.call(lfafun_gamma, c(list(a, n, 1, ldetxbarg), prior))
    muhat <- (n + 1) / (n + 1)
    lambda <- n * (log(muhat) - ldetxbarg) + 1 + log(muhat)
    expected <- reference_rate(log_f, m[1], m[2], lambda, 1 + m[1] * lambda, 0, FALSE)
    expect_lt(abs(ours$theoretical_acpt_rate / expected - 1), 1e-5)
  }
})

test_that("a singular matrix has no log-determinant, whichever route it takes", {
  singular <- list(matrix(1, 2, 2), matrix(0, 2, 2), diag(c(1, 0)), matrix(1:9, 3))
  for (A in singular) {
    expect_error(ldet(A), "`A` has no log-determinant in double precision: its determinant is not positive (the matrix is numerically singular or its determinant is negative).",
                 fixed = TRUE)
  }
  singular_words <- "must be positive definite; it is numerically singular (smallest pivot 0 relative to its diagonal; numerical rank 1 of 2"
  X <- array(c(diag(2), matrix(1, 2, 2), diag(2) * 2), c(2, 2, 3))
  expect_error(wishart_stats(X), paste("X[, , 2]", singular_words), fixed = TRUE)
  expect_error(lfafun_improper(3, 10, 2, matrix(1, 2, 2), 0.1), paste("xbar", singular_words),
               fixed = TRUE)
  sampler_args <- list(3, 0, 1, 4, 2L, 3L, matrix(1, 2, 2), 0.1, NULL, 0, 1, 0, 5L)
  expect_error(do.call(rejection_sampler, sampler_args), paste("xbar", singular_words), fixed = TRUE)
})

test_that("the first bad argument decides the message", {
  native <- function(routine) {
    symbol <- getNativeSymbolInfo(paste0("_scattershape_", routine), "scattershape")
    function(...) .Call(symbol, ...)
  }
  lfafun_gamma <- native("lfafun_gamma")
  mode_alphaEM <- native("mode_alphaEM")
  lfafun_improper <- native("lfafun_improper")
  rejection_sampler <- native("rejection_sampler")
  wishart_stats <- native("wishart_stats")
  expect_errors_exactly(lfafun_gamma, list(
    error_case("Not compatible with requested type: [type=character; target=double].",
               "a", c(1L, 2L), 1, 0, 0, 1, 0, 1)))
  expect_errors_exactly(mode_alphaEM, list(
    error_case("Not compatible with requested type: [type=character; target=integer].",
               "a", 2L, 1:4, 0, NULL, 0, 1, 0, 1e-8, FALSE, 1000L, 100L)))
  expect_errors_exactly(lfafun_improper, list(
    error_case("Expecting a single value: [extent=2].", 3, c(5L, 6L), 2L, 1:4, 0),
    error_case("Not a matrix.", 3, 5L, 2L, 1:4, "a")))
  expect_errors_exactly(rejection_sampler, list(
    error_case("Not compatible with requested type: [type=character; target=double].",
               "a", 1, 1, 1, 2L, 5L, 1:4, 0, NULL, 0, 1, 0, 1000L)))
  expect_errors_exactly(wishart_stats, list(
    error_case("Error converting object to arma::Cube<T>:\nInput array must have exactly 3 dimensions.\n",
               as.numeric(1:8))))
})

# Exact posterior CDF of the gamma shape by numerical integration.
gamma_posterior_cdf <- function(x, prior) {
  n <- length(x)
  log_f <- function(a) do.call(lfafun_gamma, c(list(a, n, mean(x), mean(log(x))), prior))
  best <- optimize(log_f, c(1e-6, 50), maximum = TRUE, tol = 1e-12)
  grid <- seq(1e-8, best$maximum * 6 + 1, length.out = 40001)
  density <- exp(vapply(grid, log_f, numeric(1)) - best$objective)
  mass <- c(0, cumsum((density[-1] + density[-length(grid)]) / 2 * diff(grid)))
  list(best = best, cdf = approxfun(grid, mass / mass[length(mass)], yleft = 0, yright = 1))
}

test_that("the gamma mode is the maximum under strong prior-data conflict, and the draws are exact", {
  cases <- list(
    list(seed = 1, shape = 3, n = 10, prior = list(mu0 = 1e5, beta = 1, eta = 1, kappa = 1)),
    list(seed = 2, shape = 300, n = 100, prior = list(mu0 = 1, beta = 0, eta = 1, kappa = 1000)))
  for (case in cases) {
    set.seed(case$seed)
    x <- rgamma(case$n, case$shape)
    exact <- gamma_posterior_cdf(x, case$prior)
    set.seed(10)
    fit <- do.call(gamma_inference, c(list(x), case$prior, nsamp = 20000L))
    expect_equal(fit$results$ahat, exact$best$maximum, tolerance = 1e-5)
    expect_lte(fit$results$theoretical_acpt_rate, 1)
    expect_gt(suppressWarnings(ks.test(fit$results$alpha_samples, exact$cdf)$p.value), 1e-3)
  }
})

test_that("a sampler refuses to draw under the cover of a point that is not the mode", {
  s <- wishart_stats(sample_cube(30, 3, df = 6, Sigma = diag(3) / 6, seed = 4))
  m <- mode_alphaEM(30, 3, s$xbar, s$ldetxbarg)
  a <- m[1] * 1.3
  lambda <- 30 * (ldet(s$xbar) - s$ldetxbarg)
  set.seed(1)
  expect_error(rejection_sampler(a, lfafun_improper(a, 30, 3, s$xbar, s$ldetxbarg), lambda,
                                 1 + a * lambda, 3, 30, s$xbar, s$ldetxbarg, nsamp = 500L),
               "^rejection_sample_unified: the supplied mode is not the maximum of the log posterior")
  x <- c(1.2, 0.7, 2.5, 1.9, 0.4, 3.1)
  g <- mode_alphaEM_gamma(6, mean(x), mean(log(x)))
  expect_error(rejection_sampler_gamma(6, mean(x), mean(log(x)), g[1] * 2,
                                       lfafun_gamma(g[1] * 2, 6, mean(x), mean(log(x))),
                                       nsamp = 500L),
               "^rejection_sampler_gamma: the supplied mode is not the maximum of the log posterior")
  # Skipping the EM iteration (tol >= 999) still hands back the start value.
  expect_identical(mode_alphaEM_gamma(5, 1.5, 0.3, tol = 1000, max_em_iter = 0L)[1],
                   mode_alphaEM_gamma(5, 1.5, 0.3, tol = 1000, max_em_iter = 5L)[1])
})

test_that("data at the ends of the floating-point range give the posterior of ordinary data", {
  X <- sample_cube(20, 3, df = 6, Sigma = diag(3) / 6, seed = 1)
  set.seed(2)
  reference <- scatter_shape(X, nsamp = 200L)
  for (k in c(1000, -1030)) {
    set.seed(2)
    fit <- scatter_shape(X * 2^k, nsamp = 200L)
    expect_equal(fit$results$ahat, reference$results$ahat, tolerance = 1e-8)
    expect_equal(fit$results$mu_samples / 2^k, reference$results$mu_samples, tolerance = 1e-8)
    expect_equal(fit$statistics$log_det_geometric_mean,
                 reference$statistics$log_det_geometric_mean + 3 * k * log(2), tolerance = 1e-12)
  }
  set.seed(3)
  x <- rgamma(30, 2)
  set.seed(4)
  reference <- gamma_inference(x, nsamp = 200L)
  set.seed(4)
  tiny <- gamma_inference(x * 1e-315, nsamp = 200L)
  expect_true(all(tiny$results$mu_samples > 0))
  expect_equal(tiny$results$mu_samples / 1e-315, reference$results$mu_samples, tolerance = 1e-6)
})

test_that("variables on scales far apart are equilibrated exactly, and fits from statistics draw the same", {
  X <- sample_cube(30, 2, df = 8, Sigma = matrix(c(1, 0.3, 0.3, 1), 2) / 8, seed = 1)
  set.seed(5)
  reference <- scatter_shape(X, 100)
  for (d in list(c(1e200, 1e-200), c(1e300, 1e-300))) {
    D <- diag(sqrt(d))
    Y <- array(apply(X, 3, function(m) D %*% m %*% D), dim(X))
    set.seed(5)
    fit <- scatter_shape(Y, 100)
    expect_equal(fit$results$ahat, reference$results$ahat, tolerance = 1e-7)
    expect_equal(fit$results$mu_samples[2, 2, ] / d[2], reference$results$mu_samples[2, 2, ],
                 tolerance = 1e-6)
    pass <- scattershape:::observation_pass(Y)  # the statistics scatter_shape() fits from
    s <- list(xbar = pass$xbar[, , 1], ldetxbarg = pass$ldetxbarg)
    set.seed(5)
    expect_identical(scatter_shape_from_stats(30, s$xbar, s$ldetxbarg, 100)$results, fit$results)
  }
  x <- rgamma(30, 3)
  for (k in c(1e300, 1e-300)) {
    g <- gamma_group_stats(list(a = x * k))
    set.seed(2)
    raw <- gamma_inference(x * k, 100)
    set.seed(2)
    expect_identical(gamma_inference_from_stats(30, g$xbar, g$ldetxbarg, 100)$results,
                     raw$results)
  }
})
