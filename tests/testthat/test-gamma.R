lfa_gamma_ref <- function(alpha, n, xbar, ldetxbarg, beta, eta, kappa, mu0) {
  muhat <- (n * xbar + kappa * mu0) / (n + kappa)
  lambda <- n * (log(muhat) - ldetxbarg) + beta * eta + if (kappa == 0) 0 else kappa * log(muhat / mu0)
  m <- n + kappa
  prior_part <- if (kappa == 0) 0 else kappa * alpha * log(kappa) - lgamma(kappa * alpha)
  prior_part + lgamma(m * alpha) - n * lgamma(alpha) - m * alpha * log(m) +
    (beta - 1) * log(alpha) - alpha * lambda
}

gamma_data <- function(n, shape, rate, seed) {
  set.seed(seed)
  x <- rgamma(n, shape = shape, rate = rate)
  list(x = x, n = n, xbar = mean(x), ldetxbarg = mean(log(x)))
}

priors <- list(improper = list(beta = 0, eta = 1, kappa = 0, mu0 = 1),
               shape_only = list(beta = 2, eta = 0.5, kappa = 0, mu0 = 1),
               proper = list(beta = 1.5, eta = 0.8, kappa = 3, mu0 = 2))

test_that("lfafun_gamma matches the formula for both branches", {
  d <- gamma_data(30, 2, 1, seed = 1)
  for (prior in priors) {
    for (alpha in c(0.05, 1, 2.5, 40)) {
      expect_equal(do.call(lfafun_gamma, c(list(alpha, d$n, d$xbar, d$ldetxbarg), prior)),
                   do.call(lfa_gamma_ref, c(list(alpha, d$n, d$xbar, d$ldetxbarg), prior)),
                   tolerance = 1e-12)
    }
  }
  for (alpha in c(0, -1, NaN, Inf)) expect_identical(lfafun_gamma(alpha, 5, 1, 0, 0, 1, 0, 1), -Inf)
})

test_that("under the improper prior mu0 plays no part", {
  d <- gamma_data(40, 3, 2, seed = 2)
  reference <- lfafun_gamma(2, d$n, d$xbar, d$ldetxbarg, 0, 1, 0, 1)
  for (mu0 in c(0, Inf, NaN, -3)) {
    expect_identical(lfafun_gamma(2, d$n, d$xbar, d$ldetxbarg, 0, 1, 0, mu0), reference)
    expect_identical(mode_alphaEM_gamma(d$n, d$xbar, d$ldetxbarg, mu0 = mu0),
                     mode_alphaEM_gamma(d$n, d$xbar, d$ldetxbarg, mu0 = 1))
    set.seed(4)
    fit <- native_gamma_inference(d$x, mu0 = mu0, nsamp = 50L)
    set.seed(4)
    expect_identical(fit$results, native_gamma_inference(d$x, mu0 = 1, nsamp = 50L)$results)
    expect_false(anyNA(unlist(fit$statistics)))
  }
})

test_that("the gamma mode finder reaches the maximum, and the MLE for large samples", {
  for (d in list(gamma_data(15, 0.8, 1, seed = 3), gamma_data(200, 5, 0.2, seed = 4))) {
    for (prior in priors) {
      log_f <- function(a) do.call(lfafun_gamma, c(list(a, d$n, d$xbar, d$ldetxbarg), prior))
      mode <- do.call(mode_alphaEM_gamma, c(list(d$n, d$xbar, d$ldetxbarg), prior, tol = 1e-10))
      reference <- optimize(log_f, c(1e-3, 100), maximum = TRUE, tol = 1e-10)
      expect_equal(mode[1], reference$maximum, tolerance = 1e-5)
      expect_identical(mode[2], log_f(mode[1]))
    }
  }
  d <- gamma_data(2000, 2.5, 0.5, seed = 5)
  mle <- suppressWarnings(MASS::fitdistr(d$x, "gamma"))$estimate[["shape"]]
  expect_equal(mode_alphaEM_gamma(d$n, d$xbar, d$ldetxbarg)[1], mle, tolerance = 2e-3)
})

test_that("the gamma mode finder reports its failures exactly", {
  structural <- paste(
    "Posterior mode (gamma/p=1, improper prior) has no interior stationary point for n = 2:",
    "the log-posterior's supremum sits exactly at the domain boundary alpha = 0 for ANY dataset",
    "in this regime -- this is a structural property of the model at n = 2, not a data-dependent",
    "numerical issue. Consider using more data or switching to a proper prior (supply beta, eta,",
    "kappa, mu0).")
  expect_errors_exactly(mode_alphaEM_gamma, list(
    error_case(n_message(1), 1, NaN, NaN),
    error_case("xbar must be finite (got nan)", 5, NaN, NaN),
    error_case("ldetxbarg must be finite (got inf)", 5, 1, Inf),
    error_case("xbar must be > 0 (got -1.000000)", 5, -1, 0),
    error_case("beta must be >= 0 for the gamma (p=1) prior (got -1.000000)", 5, 1, 0, -1, 1, 0, 0),
    error_case("eta must be >= 0 for the gamma (p=1) prior (got -1.000000)", 5, 1, 0, 0, -1, 0, 1),
    error_case("kappa must be >= 0 for the gamma (p=1) prior (got -1.000000)", 5, 1, 0, 0, 1, -1, 1),
    error_case("mu0 must be > 0 (got 0.000000)", 5, 1, 0, 0, 2, 0, 0),
    error_case("mu0 must be finite (got nan)", 5, 1, 0, 1, 1, 0, NaN),
    error_case(structural, 2, 1.5, 0.3, 0, 3, 0, 1),
    error_case(paste("mode_alphaEM_gamma failed to converge within max_em_iter = 0 iterations",
                     "(last alpha = 2.844543, |change| = 9.990e+02 > tol = 1.000e-08)."),
               5, 1.5, 0.3, max_em_iter = 0L)
  ))
  expect_identical(mode_alphaEM_gamma(5, 1.5, 0.3, tol = 1000, max_em_iter = 0L)[1],
                   1.5 / ((log(1.5) - 0.3) * 5))
  expect_error(mode_alphaEM_gamma(30, 2, 0.5, max_em_iter = 1L, tol = 1e-14),
               "^mode_alphaEM_gamma failed to converge within max_em_iter = 1 iterations")
  trace <- capture.output(invisible(mode_alphaEM_gamma(30, 2, 0.5, verbose = TRUE)))
  expect_match(trace[1], "^em_iter=0  a=[0-9.e+-]+  bounds=\\[[0-9.e+-]+, [0-9.e+-]+\\]$")
  expect_silent(mode_alphaEM_gamma(30, 2, 0.5))
})

# The exact CDF of the marginal posterior, by integrating its density on a grid.
posterior_cdf <- function(log_f, mode, upper) {
  grid <- seq(1e-9, upper, length.out = 20001)
  density <- exp(vapply(grid, log_f, numeric(1)) - mode[2])
  mass <- c(0, cumsum((density[-1] + density[-length(grid)]) / 2 * diff(grid)))
  approxfun(grid, mass / mass[length(mass)], yleft = 0, yright = 1)
}

test_that("the gamma sampler draws alpha and mu from their posteriors", {
  d <- gamma_data(25, 1.5, 2, seed = 6)
  for (prior in priors) {
    log_f <- function(a) do.call(lfafun_gamma, c(list(a, d$n, d$xbar, d$ldetxbarg), prior))
    mode <- do.call(mode_alphaEM_gamma, c(list(d$n, d$xbar, d$ldetxbarg), prior))
    set.seed(11)
    draws <- do.call(rejection_sampler_gamma,
                     c(list(d$n, d$xbar, d$ldetxbarg, mode[1], mode[2]), prior, nsamp = 4000L))
    expect_named(draws, c("alpha_sample", "mu_sample", "empirical_acpt_rate",
                          "theoretical_acpt_rate"))
    cdf <- posterior_cdf(log_f, mode, upper = 20 * mode[1] + 20)
    expect_gt(suppressWarnings(ks.test(draws$alpha_sample, cdf)$p.value), 1e-4)
    # 1/mu given alpha is Gamma((n + kappa) alpha, rate (n xbar + kappa mu0) alpha): its mean
    # is (n + kappa) / (n xbar + kappa mu0) whatever alpha
    expected <- (d$n + prior$kappa) / (d$n * d$xbar + prior$kappa * prior$mu0)
    expect_equal(mean(1 / draws$mu_sample), expected, tolerance = 0.01)
    rate <- draws$theoretical_acpt_rate
    expect_lt(abs(draws$empirical_acpt_rate - rate), 5 * sqrt(rate * (1 - rate) / 4000) + 1e-3)
  }
})

test_that("the gamma sampler checks its arguments in order", {
  expect_errors_exactly(rejection_sampler_gamma, list(
    error_case(n_message(1), 1, 1, 0, 1, 0, nsamp = 0),
    error_case("nsamp must be >= 1 (got 0)", 5, 1, 0, NaN, 0, nsamp = 0),
    error_case("ahat must be finite (got nan)", 5, 1, 0, NaN, NaN),
    error_case("mxlfa must be finite (got inf)", 5, 1, 0, 1, Inf),
    error_case("ahat must be > 0 (got 0.000000)", 5, 1, 0, 0, 0),
    error_case("kappa must be >= 0 for the gamma (p=1) prior (got -1.000000)", 5, 1, 0, 1, 0, 1, 1, -1, 1),
    error_case("lambda must be > 0 for a valid Gamma covering density (got 0.000000)", 5, 1, 0, 1, 0)
  ))
})

test_that("gamma_inference returns the full result or the error list", {
  d <- gamma_data(60, 3, 1, seed = 7)
  set.seed(2)
  fit <- gamma_inference(d$x, nsamp = 300)
  expect_driver_layout(fit)
  expect_equal(fit$statistics$xbar, d$xbar)
  expect_equal(fit$statistics$muhat, d$xbar)
  expect_equal(fit$statistics$log_det_geometric_mean, d$ldetxbarg)
  expect_identical(fit$statistics$cover_rate,
                   (log(fit$statistics$muhat) - fit$statistics$log_det_geometric_mean) * 60)
  expect_equal(fit$statistics$cover_shape - 1, fit$statistics$cover_rate * fit$results$ahat)
  expect_gte(fit$statistics$elapsed_seconds, 0)
  set.seed(2)
  expect_identical(gamma_inference(d$x, nsamp = 300)$results, fit$results)

  expect_warning(failed <- gamma_inference(c(1, 2), on_failure = "list"), "has no interior stationary point",
                 fixed = TRUE)
  expect_named(failed, "error")
  expect_errors_exactly(native_gamma_inference, list(
    error_case(n_message(1), 3),
    error_case("all observations in x must be finite and > 0 (x[2] = 0.000000)", c(1, 0, 2)),
    error_case("all observations in x must be finite and > 0 (x[3] = -1.000000)", c(1, 2, -1)),
    error_case("all observations in x must be finite and > 0 (x[1] = nan)", c(NaN, 2, -1)),
    error_case("nsamp must be >= 1 (got 0)", c(1, 2, 3), nsamp = 0),
    error_case("mu0 must be > 0 (got 0.000000)", c(1, 2, 3), mu0 = 0, eta = 2)
  ))
})
