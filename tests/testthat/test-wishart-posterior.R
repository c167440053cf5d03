# Independent evaluations of the two log marginal posteriors.
lgammap_ref <- function(a, p) p * (p - 1) / 4 * log(pi) + sum(lgamma(a - (seq_len(p) - 1) / 2))
logdet <- function(A) as.numeric(determinant(A)$modulus)

lfa_improper_ref <- function(alpha, n, p, xbar, ldetxbarg) {
  b <- (p - 1) / 2
  lambda <- max(1e-10, n * (logdet(xbar) - ldetxbarg))
  lgammap_ref(n * alpha, p) - n * lgammap_ref(alpha, p) - n * p * alpha * log(n) -
    log(alpha - b) - alpha * lambda
}

lfa_proper_ref <- function(alpha, n, p, ldet_muhat, ldetxbarg, ldet_mu0, beta, eta, kappa) {
  b <- (p - 1) / 2
  m <- n + kappa
  lgammap_ref(m * alpha, p) - n * lgammap_ref(alpha, p) - lgammap_ref(kappa * alpha, p) +
    p * alpha * (kappa * log(kappa) - m * log(m)) + (beta - 1) * log(alpha - b) -
    alpha * (beta * eta + n * (ldet_muhat - ldetxbarg) + kappa * (ldet_muhat - ldet_mu0))
}

# A simulated sample with its statistics and a proper prior around mu0.
posterior_fixture <- function(n, p, alpha = 4, seed = 1, mu0 = diag(p), beta = 2, eta = 0.5,
                              kappa = 3) {
  X <- sample_cube(n, p, df = 2 * alpha, Sigma = diag(p) / (2 * alpha), seed = seed)
  s <- wishart_stats(X)
  muhat <- (n * s$xbar + kappa * mu0) / (n + kappa)
  list(n = n, p = p, xbar = s$xbar, ldetxbarg = s$ldetxbarg, mu0 = mu0, beta = beta,
       eta = eta, kappa = kappa, ldet_muhat = logdet(muhat), ldet_mu0 = logdet(mu0))
}

improper_at <- function(f, alpha) lfafun_improper(alpha, f$n, f$p, f$xbar, f$ldetxbarg)
proper_at <- function(f, alpha) {
  lfafun_proper(alpha, f$n, f$p, f$ldet_muhat, f$ldetxbarg, f$ldet_mu0, f$beta, f$eta, f$kappa)
}

fixtures <- list(posterior_fixture(5, 2, alpha = 2, seed = 2),
                 posterior_fixture(40, 3, alpha = 6, seed = 3, mu0 = diag(c(1, 2, 3))),
                 posterior_fixture(25, 5, alpha = 5, seed = 4, beta = 0.5, kappa = 1))

test_that("lfafun_improper and lfafun_proper match the formulas", {
  for (f in fixtures) {
    for (alpha in (f$p - 1) / 2 + c(0.01, 0.7, 3, 40)) {
      expect_equal(improper_at(f, alpha),
                   lfa_improper_ref(alpha, f$n, f$p, f$xbar, f$ldetxbarg), tolerance = 1e-12)
      expect_equal(proper_at(f, alpha),
                   lfa_proper_ref(alpha, f$n, f$p, f$ldet_muhat, f$ldetxbarg, f$ldet_mu0,
                                  f$beta, f$eta, f$kappa), tolerance = 1e-12)
    }
  }
  # identical observations: the rate is floored at 1e-10 and the value stays finite
  expect_equal(lfafun_improper(2, 4, 2, diag(2), 0), lfa_improper_ref(2, 4, 2, diag(2), 0))
})

test_that("the log posteriors are -Inf outside the domain, never an error", {
  f <- fixtures[[2]]
  for (alpha in c(1, 0.5, -3, NaN, Inf, -Inf)) {
    expect_identical(improper_at(f, alpha), -Inf)
    expect_identical(proper_at(f, alpha), -Inf)
  }
  # the statistics are checked whatever alpha is
  expect_error(lfafun_improper(0.5, 3, 2, diag(c(1, -1)), 0), "xbar must be positive definite",
               fixed = TRUE)
  expect_identical(lfafun_proper(5, 3, 2, 0, 0, 0, 1, 1, 0), -Inf)  # kappa = 0
})

test_that("the log posteriors check their arguments in order", {
  expect_errors_exactly(lfafun_improper, list(
    error_case(p_message(1), 2, 1, 1, matrix(NaN), 0),
    error_case(n_message(1), 2, 1, 2, diag(2), 0),
    error_case("xbar contains non-finite (NaN/Inf) entries", 2, 3, 3, matrix(NaN, 3, 2), 0),
    error_case("xbar must be 3 x 3, got 3 x 2", 2, 3, 3, matrix(1, 3, 2), 0),
    error_case("ldetxbarg must be finite (got inf)", 2, 3, 2, diag(2), Inf),
    error_case("xbar must be positive definite", 2, 3, 2, diag(c(1, -1)), 0)
  ))
  expect_errors_exactly(lfafun_proper, list(
    error_case(p_message(1), 2, 1, 1, NaN, 0, 0, 1, 1, 1),
    error_case(n_message(0), 2, 0, 2, NaN, 0, 0, 1, 1, 1),
    error_case("ldet_muhat must be finite (got nan)", 2, 3, 2, NaN, 0, 0, 1, 1, 1),
    error_case("ldet_mu0 must be finite (got nan)", 2, 3, 2, 0, 0, NaN, 1, 1, 1),
    error_case("kappa must be finite (got -inf)", 2, 3, 2, 0, 0, 0, 1, 1, -Inf)
  ))
})

test_that("each EM finder reaches the maximum of its log posterior", {
  for (f in list(posterior_fixture(12, 2, alpha = 3, seed = 5),
                 posterior_fixture(60, 2, alpha = 8, seed = 6),
                 posterior_fixture(15, 5, alpha = 4, seed = 7),
                 posterior_fixture(80, 5, alpha = 10, seed = 8, mu0 = 2 * diag(5), beta = 0.7))) {
    b <- (f$p - 1) / 2
    improper <- mode_alphaEM(f$n, f$p, f$xbar, f$ldetxbarg, tol = 1e-10)
    proper <- mode_alphaEM(f$n, f$p, f$xbar, f$ldetxbarg, f$mu0, f$beta, f$eta, f$kappa,
                           tol = 1e-10)
    for (case in list(list(mode = improper, lfa = function(a) improper_at(f, a)),
                      list(mode = proper, lfa = function(a) proper_at(f, a)))) {
      reference <- optimize(case$lfa, c(b + 0.05, b + 200), maximum = TRUE, tol = 1e-10)
      expect_equal(case$mode[1], reference$maximum, tolerance = 1e-5)
      expect_identical(case$mode[2], case$lfa(case$mode[1]))
    }
  }
})

test_that("the dispatcher selects the prior exactly", {
  f <- fixtures[[1]]
  run <- function(mu0, beta, eta, kappa) {
    mode_alphaEM(f$n, f$p, f$xbar, f$ldetxbarg, mu0, beta, eta, kappa)
  }
  improper <- run(NULL, 0, 1, 0)
  expect_identical(improper[2], improper_at(f, improper[1]))
  # NULL mu0 with other hyper-parameters: the proper prior around the identity
  centred <- run(NULL, 2, 1, 1)
  ldet_muhat <- logdet((f$n * f$xbar + diag(2)) / (f$n + 1))
  expect_identical(centred[2],
                   lfafun_proper(centred[1], f$n, 2, ldet_muhat, f$ldetxbarg, 0, 2, 1, 1))
  expect_errors_exactly(run, list(
    error_case("kappa must be >= 1 for proper prior (got 0.000000)", diag(2), 0, 1, 0),
    error_case("kappa must be >= 1 for proper prior (got 0.000000)", NULL, 0, 1 + 1e-10, 0),
    error_case("beta must be finite (got nan)", NULL, NaN, 1, 1),
    error_case("beta must be >= 0 for proper prior (got -1.000000)", NULL, -1, 1, 1),
    error_case("eta must be >= 0 for proper prior (got -2.000000)", NULL, 1, -2, 1),
    error_case("mu0 contains non-finite (NaN/Inf) entries", matrix(c(1, NaN, 0, 1, 0, 0, 0, 0, 1), 3), 1, 1, 1),
    error_case("mu0 must be 2 x 2, got 3 x 3", diag(3), 1, 1, 1),
    error_case("mu0 must be symmetric", matrix(c(2, 1.5, 1, 2), 2), 1, 1, 1),
    error_case("mu0 must be symmetric", matrix(c(0.5, 2e-8, 0, 0.5), 2), 1, 1, 1),
    error_case("mu0 must be positive definite", matrix(c(1, 2, 2, 1), 2), 1, 1, 1),
    error_case("mu0 must be positive definite", matrix(0, 2, 2), 1, 1, 1)
  ))
  # an asymmetry within the tolerance passes the symmetry step
  near <- matrix(c(2, 1 + 1e-9, 1, 2), 2)
  library_warning <- capture.output(value <- run(near, 1, 1, 1), type = "message")
  expect_length(value, 2)
  # and the linear algebra prints nothing to the console about it
  expect_identical(library_warning, character(0))
})

test_that("the finders report their failures with the exact messages", {
  f <- fixtures[[2]]
  run <- function(...) mode_alphaEM(f$n, f$p, f$xbar, f$ldetxbarg, ...)
  expect_errors_exactly(mode_alphaEM, list(
    error_case(p_message(1), 5, 1, matrix(NaN), NaN, NULL, -1, -1, -1, NaN, FALSE, 0L, 0L),
    error_case("tol must be > 0 (got 0.000000)", 5, 2, diag(2), 0, NULL, 0, 1, 0, 0, FALSE, 9L, 9L),
    error_case("tol must be finite (got nan)", 5, 2, diag(2), 0, NULL, 0, 1, 0, NaN, FALSE, 9L, 9L),
    error_case("max_em_iter must be >= 1 (got 0)", 5, 2, diag(2), 0, NULL, 0, 1, 0, 1, FALSE, 0L, 9L),
    error_case("max_nr_iter must be >= 1 (got 0)", 5, 2, diag(2), 0, NULL, 0, 1, 0, 1, FALSE, 9L, 0L)
  ))
  expect_error(run(max_em_iter = 1L, tol = 1e-12), paste0(
    "^mode_alphaEM \\(improper prior\\) failed to converge within max_em_iter = 1 iterations ",
    "\\(last alpha = [0-9.]+, \\|change\\| = [0-9.e+-]+ > tol = 1\\.000e-12\\)\\. Try increasing ",
    "max_em_iter, or check whether n and p are large enough to be informative\\.$"))
  expect_error(run(diag(3), 2, 1, 1, max_em_iter = 1L, tol = 1e-12),
               "check whether the prior and data are in extreme conflict.", fixed = TRUE)
  lambda_message <- paste(
    "lambda = n*(log|xbar| - mean(log|X_i|)) is numerically zero or negative (0.000e+00).",
    "By Jensen's inequality this is always >= 0, with equality only when the observations in X",
    "are exactly identical to one another (merely proportional observations, e.g. X and 2*X,",
    "do NOT trigger this -- log-det is strictly concave, so any genuine difference between",
    "observations keeps this quantity strictly positive). The improper prior's posterior for",
    "alpha has no well-defined upper tail in this regime -- check X for duplicated or",
    "near-duplicated observations.")
  expect_error(mode_alphaEM(4, 2, diag(c(2, 3)), log(6)), lambda_message, fixed = TRUE)
  # A mode is refused as on the boundary only when double precision cannot
  # tell it from the bound (modes 5e-6 or 1e-5 above it are fitted: see
  # test-near-bound.R).
  expect_error(mode_alphaEM(2, 2, diag(2), -1e20), paste(
    "Posterior mode (improper prior) converged to the domain boundary alpha = (p-1)/2 = 0.5000",
    "(alpha - bound = 2.000e-08) rather than an interior point. The improper prior is singular",
    "at this boundary, so no proper posterior mode exists here -- n = 2 observations is likely",
    "too few relative to p = 2. Consider using more data or switching to the proper prior",
    "(supply beta, eta, kappa, mu0)."), fixed = TRUE)
  f <- posterior_fixture(5, 3, alpha = 5, seed = 1)
  expect_error(mode_alphaEM(5, 3, f$xbar, f$ldetxbarg, NULL, 0.5, 1e22, 1), paste0(
    "^Posterior mode \\(proper prior\\) converged to the truncation boundary alpha = \\(p-1\\)/2 = ",
    "1\\.0000 \\(alpha - bound = [0-9.e+-]+\\) rather than an interior point, indicating the ",
    "truncation is binding\\. This usually means the prior and data are in strong conflict, or ",
    "n = 5 is too small relative to p = 3\\. Consider revisiting the prior \\(beta, eta\\) or ",
    "gathering more data\\.$"))
})

test_that("the trace has one line per EM iteration, and only when asked", {
  f <- fixtures[[1]]
  expect_silent(mode_alphaEM(f$n, f$p, f$xbar, f$ldetxbarg))
  trace <- capture.output(invisible(mode_alphaEM(f$n, f$p, f$xbar, f$ldetxbarg, verbose = TRUE)))
  expect_match(trace, "^em_iter=[0-9]+  a=[0-9.e+-]+  bounds=\\[[0-9.e+-]+, [0-9.e+-]+\\]$")
  expect_identical(sub("  a=.*", "", trace), paste0("em_iter=", seq_along(trace) - 1))
  # tol >= 999 runs no iteration and returns the starting value
  start <- mode_alphaEM(2, 2, diag(2), -0.5, tol = 1000)
  expect_identical(start[1], 1.75)
})

test_that("integer products of n and p do not overflow for large n", {
  # n p = 2^32 does not fit a 32-bit int
  n <- 2^30
  expect_equal(lfafun_improper(5, n, 4L, diag(4), -1e-9), lfa_improper_ref(5, n, 4, diag(4), -1e-9),
               tolerance = 1e-10)
})
