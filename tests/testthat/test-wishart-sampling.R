# A plain R version of the Bartlett construction, drawing in the same order.
bartlett_reference <- function(n, p, nu, Sigma) {
  L <- t(chol(Sigma))
  out <- array(0, c(p, p, n))
  for (j in seq_len(n)) {
    A <- matrix(0, p, p)
    for (i in seq_len(p)) {
      A[i, i] <- sqrt(rchisq(1, nu - i + 1))
      for (k in seq_len(i - 1)) A[i, k] <- rnorm(1)
    }
    M <- L %*% A
    out[, , j] <- M %*% t(M)
  }
  out
}

Sigma3 <- matrix(c(2, 0.5, 0.3, 0.5, 1, -0.2, 0.3, -0.2, 1.5), 3)

test_that("rwishart follows the Bartlett construction in R's random-number order", {
  for (case in list(list(n = 2, p = 2, nu = 3.5, Sigma = diag(2)),
                    list(n = 5, p = 3, nu = 2.000001, Sigma = Sigma3))) {
    set.seed(42)
    ours <- rwishart(case$n, case$p, case$nu, case$Sigma)
    set.seed(42)
    expect_equal(ours, bartlett_reference(case$n, case$p, case$nu, case$Sigma), tolerance = 1e-12)
    expect_identical(dim(ours), as.integer(c(case$p, case$p, case$n)))
  }
})

test_that("rwishart draws what stats::rWishart draws from the same seed", {
  set.seed(8)
  ours <- rwishart(50, 3, 4.5, Sigma3)
  set.seed(8)
  expect_equal(ours, stats::rWishart(50, 4.5, Sigma3), tolerance = 1e-12)
})

test_that("rwishart's sample mean approaches nu * Sigma", {
  set.seed(3)
  W <- rwishart(20000, 3, 4.5, Sigma3)
  # entry-wise sd of the mean is sqrt(nu (s_ij^2 + s_ii s_jj) / N), below 0.05 here
  expect_lt(max(abs(apply(W, c(1, 2), mean) - 4.5 * Sigma3)), 0.2)
  expect_true(all(apply(W, 3, isSymmetric)))
})

test_that("rwishart checks its arguments in order", {
  # one draw is the R function's: the native routine keeps its message
  expect_error(.Call(scattershape:::`_scattershape_rwishart`, 1L, 2L, 3, diag(2)), n_message(1),
               fixed = TRUE)
  expect_identical(dim(rwishart(1, 2, 3, diag(2))), c(2L, 2L, 1L))
  expect_errors_exactly(rwishart, list(
    error_case(p_message(1), 0, 1, NaN, matrix(NaN)),
    error_case("nu must be finite (got inf)", 2, 2, Inf, matrix(NaN)),
    error_case("Sigma contains non-finite (NaN/Inf) entries", 2, 2, 3, matrix(NA_real_, 3, 3)),
    error_case("Sigma must be 2 x 2, got 3 x 3", 2, 2, 3, diag(3)),
    error_case("nu must be larger than p - 1", 2, 2, 1, diag(2)),
    error_case("Sigma must be positive definite", 2, 2, 3, diag(c(1, -1)))
  ))
  expect_silent(rwishart(2, 2, 1 + 1e-9, diag(2)))
})

# Simulated sample with its mode, covering density and exact posterior CDF.
sampler_fixture <- function(n, p, alpha, seed, mu0 = NULL, beta = 0, eta = 1, kappa = 0) {
  X <- sample_cube(n, p, df = 2 * alpha, Sigma = diag(p) / (2 * alpha), seed = seed)
  s <- wishart_stats(X)
  mode <- mode_alphaEM(n, p, s$xbar, s$ldetxbarg, mu0, beta, eta, kappa)
  improper <- is.null(mu0) && beta == 0 && eta == 1 && kappa == 0
  prior_mean <- if (is.null(mu0)) diag(p) else mu0
  muhat <- if (improper) s$xbar else (n * s$xbar + kappa * prior_mean) / (n + kappa)
  ldet_mu0 <- if (improper) 0 else ldet(prior_mean)
  lambda <- n * (ldet(muhat) - s$ldetxbarg) + beta * eta + kappa * (ldet(muhat) - ldet_mu0)
  log_f <- if (improper) {
    function(a) lfafun_improper(a, n, p, s$xbar, s$ldetxbarg)
  } else {
    function(a) lfafun_proper(a, n, p, ldet(muhat), s$ldetxbarg, ldet_mu0, beta, eta, kappa)
  }
  b <- (p - 1) / 2
  grid <- seq(b, mode[1] + 40 / sqrt(lambda) + 20, length.out = 20001)
  density <- exp(vapply(grid, log_f, numeric(1)) - mode[2])
  mass <- c(0, cumsum((density[-1] + density[-length(grid)]) / 2 * diff(grid)))
  list(n = n, p = p, X = X, s = s, mode = mode, lambda = lambda, mu0 = mu0, beta = beta,
       eta = eta, kappa = kappa, mass = mass[length(mass)],
       cdf = approxfun(grid, mass / mass[length(mass)], yleft = 0, yright = 1))
}

sample_from <- function(f, nsamp) {
  rejection_sampler(f$mode[1], f$mode[2], f$lambda, 1 + f$mode[1] * f$lambda, f$p, f$n,
                    f$s$xbar, f$s$ldetxbarg, f$mu0, f$beta, f$eta, f$kappa, nsamp)
}

test_that("the sampler draws alpha from its exact marginal posterior", {
  for (f in list(sampler_fixture(8, 2, alpha = 2, seed = 11),
                 sampler_fixture(30, 4, alpha = 5, seed = 12, mu0 = diag(4), beta = 2,
                                 eta = 0.3, kappa = 2),
                 sampler_fixture(10, 3, alpha = 1.5, seed = 13, beta = 0.5, eta = 1,
                                 kappa = 1))) {
    set.seed(2024)
    draws <- sample_from(f, 3000)
    expect_named(draws, c("alpha_sample", "mu_sample", "empirical_acpt_rate",
                          "theoretical_acpt_rate"))
    expect_gt(suppressWarnings(ks.test(draws$alpha_sample, f$cdf)$p.value), 1e-4)
    # The theoretical rate is I g_T(ahat), with I the integral of exp(log f - mxlfa).
    b <- (f$p - 1) / 2
    nu_star <- 1 + f$mode[1] * f$lambda
    g_T <- dgamma(f$mode[1], nu_star, f$lambda) / pgamma(b, nu_star, f$lambda, lower.tail = FALSE)
    expect_equal(draws$theoretical_acpt_rate, f$mass * g_T, tolerance = 1e-4)
    # proposals per draw are geometric: the rate is within a few standard errors
    rate <- draws$theoretical_acpt_rate
    expect_lt(abs(draws$empirical_acpt_rate - rate), 5 * sqrt(rate * (1 - rate) / 3000) + 1e-3)
  }
})

test_that("mu is drawn from its conditional posterior and every draw is SPD", {
  f <- sampler_fixture(20, 3, alpha = 4, seed = 14)
  set.seed(7)
  draws <- sample_from(f, 4000)
  mu <- draws$mu_sample
  expect_identical(dim(mu), c(3L, 3L, 4000L))
  expect_true(all(apply(mu, 3, function(m) isSymmetric(m) && all(eigen(m)$values > 0))))
  # given alpha, mu^-1 is Wishart(2 alpha n, (2 alpha n xbar)^-1): its mean is xbar^-1
  precision <- apply(mu, 3, solve)
  expect_equal(matrix(rowMeans(precision), 3), solve(f$s$xbar), tolerance = 0.03)
})

test_that("sampling is reproducible and the theoretical rate does not depend on the seed", {
  f <- sampler_fixture(12, 2, alpha = 3, seed = 15)
  set.seed(99)
  first <- sample_from(f, 50)
  set.seed(99)
  second <- sample_from(f, 50)
  set.seed(100)
  third <- sample_from(f, 50)
  expect_identical(first, second)
  expect_false(identical(first$alpha_sample, third$alpha_sample))
  expect_identical(first$theoretical_acpt_rate, third$theoretical_acpt_rate)
})

test_that("a proposal of zero density costs one uniform, and the draw cap stops the loop", {
  # All covering mass lies below the support: every proposal is alpha = Inf.
  set.seed(5)
  expect_error(rejection_sampler(1, 0, 1e6, 2, 2, 5, diag(2), -1, NULL, 0, 1, 0, 1L),
               "rejection_sample_unified: exceeded 100000 draws — check that the covering bound M is valid",
               fixed = TRUE)
  after_failure <- runif(1)
  set.seed(5)
  expect_identical(after_failure, runif(100001)[100001])
})

test_that("rejection_sampler checks its arguments in order", {
  ok <- list(ahat = 2, mxlfa = -1, lambda = 5, nu_star = 11, p = 2, n = 5, xbar = diag(2),
             ldetxbarg = -0.1, mu0 = NULL, beta = 0, eta = 1, kappa = 0, nsamp = 10L)
  with <- function(message, ...) list(args = utils::modifyList(ok, list(...)), message = message)
  cases <- list(
    with(p_message(1), p = 1, n = 1),
    with(n_message(1), n = 1, nsamp = 0),
    with("nsamp must be >= 1 (got 0)", nsamp = 0, ahat = NaN),
    with("ahat must be finite (got nan)", ahat = NaN, mxlfa = NaN),
    with("mxlfa must be finite (got -inf)", mxlfa = -Inf),
    with("nu_star must be finite (got nan)", nu_star = NaN, lambda = -1),
    with("lambda must be > 0 (got -1.000000)", lambda = -1, nu_star = 0),
    with("nu_star must be > 0 (got 0.000000)", nu_star = 0),
    with("ahat must be > (p-1)/2 = 0.5000 (got 0.500000)", ahat = 0.5),
    with("xbar must be 2 x 2, got 3 x 3", xbar = diag(3)),
    with("ldetxbarg must be finite (got nan)", ldetxbarg = NaN),
    with("kappa must be >= 1 for proper prior (got 0.500000)", kappa = 0.5),
    with("kappa must be >= 1 for proper prior (got 0.000000)", mu0 = diag(2)),
    with("mu0 must be positive definite", mu0 = -diag(2), kappa = 1)
  )
  cases[[4]]$args["mu0"] <- list(NULL)
  expect_errors_exactly(rejection_sampler, cases)
})

test_that("scatter_shape returns the full result for both priors", {
  X <- sample_cube(25, 3, df = 8, Sigma = diag(3) / 8, seed = 21)
  s <- wishart_stats(X)
  set.seed(1)
  fit <- scatter_shape(X, nsamp = 200)
  expect_driver_layout(fit)
  expect_identical(fit$statistics$xbar, s$xbar)
  expect_identical(fit$statistics$muhat, s$xbar)
  # the check pass's Cholesky log-determinants: equal to LU's to rounding,
  # which the mode finder's tolerance carries into ahat
  expect_equal(fit$statistics$log_det_geometric_mean, s$ldetxbarg, tolerance = 1e-14)
  expect_equal(fit$results$ahat, mode_alphaEM(25, 3, s$xbar, s$ldetxbarg)[1], tolerance = 1e-8)
  expect_equal(fit$statistics$cover_rate, 25 * (ldet(s$xbar) - s$ldetxbarg))
  expect_equal(fit$statistics$cover_shape - 1, fit$statistics$cover_rate * fit$results$ahat)
  expect_gte(fit$statistics$elapsed_seconds, 0)
  expect_identical(dim(fit$results$mu_samples), c(3L, 3L, 200L))

  set.seed(1)
  again <- scatter_shape(X, nsamp = 200)
  expect_identical(again$results, fit$results)

  proper <- scatter_shape(X, kappa = 2, mu0 = "identity", nsamp = 20)
  expect_equal(proper$statistics$muhat, (25 * s$xbar + 2 * diag(3)) / 27)
  expect_equal(proper$results$ahat,
               mode_alphaEM(25, 3, s$xbar, s$ldetxbarg, NULL, 0, 1, 2)[1])
})

test_that("scatter_shape turns failures of the computation into a warning and an error list", {
  X <- sample_cube(25, 3, seed = 22)
  message <- "mode_alphaEM (improper prior) failed to converge within max_em_iter = 1 iterations"
  expect_warning(failed <- scatter_shape(X, tol = 1e-12, max_em_iter = 1L, on_failure = "list"), message,
                 fixed = TRUE)
  expect_named(failed, "error")
  expect_true(startsWith(failed$error, message))

  expect_errors_exactly(native_scatter_shape, list(
    error_case(p_message(1), array(1, c(1, 3, 5))),
    error_case("X slices must be square: got 3 x 2", array(1, c(3, 2, 5))),
    error_case(n_message(1), array(diag(2), c(2, 2, 1))),
    error_case("nsamp must be >= 1 (got 0)", X, nsamp = 0),
    error_case("tol must be > 0 (got 0.000000)", X, tol = 0),
    error_case("tol must be finite (got nan)", X, tol = NaN),
    error_case("max_em_iter must be >= 1 (got 0)", X, max_em_iter = 0),
    error_case("max_nr_iter must be >= 1 (got 0)", X, max_nr_iter = 0),
    error_case("kappa must be >= 1 for proper prior (got 0.000000)", X, mu0 = diag(3))
  ))
})

test_that("rwishart's log-determinant has the Wishart law's mean, also for p - 1 < nu < p", {
  # E[ln det W] = p ln 2 + ln det Sigma + sum_{i=1}^p digamma((nu - i + 1) / 2). With
  # nu - p + 1 much below 0.5, R's chi-square generator can return an exact 0.
  for (case in list(list(p = 3, nu = 2.5), list(p = 3, nu = 7), list(p = 5, nu = 4.6))) {
    Sigma <- diag(case$p) + 0.2
    set.seed(17)
    W <- rwishart(20000, case$p, case$nu, Sigma)
    log_dets <- apply(W, 3, function(w) as.numeric(determinant(w)$modulus))
    expected <- case$p * log(2) + as.numeric(determinant(Sigma)$modulus) +
      sum(digamma((case$nu - seq_len(case$p) + 1) / 2))
    expect_lt(abs(mean(log_dets) - expected), 6 * sd(log_dets) / sqrt(20000))
  }
})

test_that("draws are those of version 0.1.0: alpha exactly, mu to 1e-12", {
  # Recorded with version 0.1.0, which inverted the scale and each Wishart
  # draw per accepted alpha; the factor of the fixed scale matrix is now
  # computed once per call. The native drivers reproduce them; the R
  # functions fit from the statistics of their check pass (the
  # log-determinants by Cholesky), which moves the draws at rounding level.
  recorded <- readRDS(test_path("fixtures", "draws-0.1.0.rds"))
  for (case in recorded$wishart) {
    prior <- modifyList(list(mu0 = NULL, beta = 0, eta = 1, kappa = 0), case$prior)
    set.seed(7)
    raw <- do.call(native_scatter_shape, c(list(case$X), prior, nsamp = 60L))
    expect_identical(raw$results$alpha_samples, case$alpha)
    expect_lt(max(abs(raw$results$mu_samples - case$mu) / abs(case$mu)), 1e-12)
    expect_equal(raw$results$theoretical_acpt_rate, case$rate, tolerance = 1e-6)
    # a proper prior recorded without mu0 was centred on the identity, now asked for by name
    given <- case$prior
    if (is.null(given$mu0) && isTRUE(given$kappa > 0)) given$mu0 <- "identity"
    set.seed(7)
    fit <- do.call(scatter_shape, c(list(case$X), given, nsamp = 60L))
    expect_equal(fit$results$alpha_samples, case$alpha, tolerance = 1e-8)
    expect_lt(max(abs(fit$results$mu_samples - case$mu) / abs(case$mu)), 1e-8)
  }
  x <- recorded$gamma$x
  set.seed(9)
  improper <- native_gamma_inference(x, nsamp = 200L)
  set.seed(9)
  proper <- native_gamma_inference(x, mu0 = 3, beta = 2, eta = 1, kappa = 2, nsamp = 200L)
  expect_identical(improper$results[c("alpha_samples", "mu_samples")], recorded$gamma$improper)
  expect_identical(proper$results[c("alpha_samples", "mu_samples")], recorded$gamma$proper)
  set.seed(9)
  improper <- gamma_inference(x, nsamp = 200L)
  expect_equal(unclass(improper)$results[c("alpha_samples", "mu_samples")],
               recorded$gamma$improper, tolerance = 1e-8)
})

# The exact marginal posterior CDF of alpha at the given points, from
# integrate() of exp(log f - mxlfa) between consecutive sorted points.
exact_cdf_at <- function(log_f, mxlfa, lower, points) {
  f <- function(a) exp(vapply(a, log_f, numeric(1)) - mxlfa)
  x <- sort(points)
  ends <- c(lower, x)
  pieces <- vapply(seq_along(x), function(i) {
    integrate(f, ends[i], ends[i + 1], rel.tol = 1e-10)$value
  }, numeric(1))
  below <- cumsum(pieces)
  total <- below[length(below)] + integrate(f, x[length(x)], Inf, rel.tol = 1e-10)$value
  approxfun(x, below / total, yleft = 0, yright = 1, ties = "ordered")
}

# Improper-prior statistics xbar = I with mean log-determinant -d: the
# smaller d, the larger and more concentrated the shape.
direct_case <- function(label, n, p, d) {
  xbar <- diag(p)
  mode <- mode_alphaEM(n, p, xbar, -d)
  lambda <- n * d
  nu_star <- 1 + mode[1] * lambda
  list(label = label, n = n, p = p, xbar = xbar, ldetxbarg = -d, mode = mode, lambda = lambda,
       nu_star = nu_star, P0 = pgamma((p - 1) / 2, nu_star, lambda),
       log_f = function(a) lfafun_improper(a, n, p, xbar, -d))
}

direct_cases <- list(direct_case("concentrated", n = 400, p = 3, d = 0.02),
                     direct_case("diffuse", n = 3, p = 2, d = 1),
                     # With more of the cover's mass below the bound (d = 16: P0 = 0.36)
                     # the sampler proposes alpha - (p - 1)/2 from its own cover instead.
                     direct_case("cover mass below the bound", n = 3, p = 5, d = 4))

test_that("direct proposals draw alpha from its exact marginal posterior and mu given alpha", {
  expect_gte(direct_cases[[3]]$P0, 0.08)
  for (case in direct_cases) {
    set.seed(31)
    draws <- with(case, rejection_sampler(mode[1], mode[2], lambda, nu_star, p, n, xbar, ldetxbarg,
                                          nsamp = 4000L, proposal = "direct"))
    cdf <- with(case, exact_cdf_at(log_f, mode[2], (p - 1) / 2, draws$alpha_sample))
    expect_gt(ks.test(draws$alpha_sample, cdf)$p.value, 1e-3, label = case$label)
    # Given alpha, mu^-1 is Wishart(2 alpha n, (2 alpha n xbar)^-1), so
    # v' mu^-1 v (2 alpha n) / v' xbar^-1 v is chi-square with 2 alpha n
    # degrees of freedom, whatever alpha: its probability transform is uniform.
    v <- seq_len(case$p) - 0.5
    quadratic <- apply(draws$mu_sample, 3, function(mu) sum(v * solve(mu, v)))
    df <- 2 * draws$alpha_sample * case$n
    u <- pchisq(quadratic * df / sum(v * solve(case$xbar, v)), df)
    expect_gt(ks.test(u, "punif")$p.value, 1e-3, label = case$label)
  }
})

test_that("direct rates are per raw proposal: (1 - P0) times those of inversion", {
  for (case in direct_cases) {
    run <- function(proposal) {
      set.seed(5)
      with(case, rejection_sampler(mode[1], mode[2], lambda, nu_star, p, n, xbar, ldetxbarg,
                                   nsamp = 3000L, proposal = proposal))
    }
    direct <- run("direct")
    inversion <- run("inversion")
    expect_equal(direct$theoretical_acpt_rate, (1 - case$P0) * inversion$theoretical_acpt_rate,
                 tolerance = 1e-14, label = case$label)
    rate <- with(case, (1 - P0) * reference_rate(log_f, mode[1], mode[2], lambda, nu_star,
                                                 (p - 1) / 2, truncated = TRUE))
    expect_equal(direct$theoretical_acpt_rate, rate, tolerance = 1e-6, label = case$label)
    # proposals per draw are geometric: the rate is within a few standard errors
    expect_lt(abs(direct$empirical_acpt_rate - rate), 5 * sqrt(rate * (1 - rate) / 3000),
              label = case$label)
  }
})

test_that("the proposal generator is chosen by name: the default unchanged, direct reproducible", {
  X <- sample_cube(25, 3, df = 8, Sigma = diag(3) / 8, seed = 21)
  # the statistics scatter_shape() fits from: those of its check pass
  pass <- scattershape:::observation_pass(X)
  s <- list(xbar = pass$xbar[, , 1], ldetxbarg = pass$ldetxbarg)
  run <- function(f, ...) {
    set.seed(3)
    f(...)
  }
  default <- run(scatter_shape, X, 100L)
  inversion <- run(scatter_shape, X, 100L, proposal = "inversion")
  direct <- run(scatter_shape, X, 100L, proposal = "direct")
  expect_identical(inversion$results, default$results)
  expect_identical(run(scatter_shape, X, 100L, proposal = "direct")$results, direct$results)
  expect_identical(run(scatter_shape_from_stats, 25, s$xbar, s$ldetxbarg, 100L,
                       proposal = "direct")$results, direct$results)
  expect_false(any(direct$results$alpha_samples %in% default$results$alpha_samples))
  expect_identical(direct$results$ahat, default$results$ahat)
  expect_identical(lapply(list(default, inversion, direct), attr, "proposal"),
                   list("inversion", "inversion", "direct"))
})

test_that("a proposal other than the two is an error naming them", {
  X <- sample_cube(10, 2, seed = 23)
  s <- wishart_stats(X)
  entry_points <- list(
    scatter_shape = function(proposal) scatter_shape(X, 10L, proposal = proposal),
    from_stats = function(proposal) scatter_shape_from_stats(10, s$xbar, s$ldetxbarg, 10L,
                                                             proposal = proposal),
    sampler = function(proposal) rejection_sampler(2, -1, 5, 11, 2, 5, diag(2), -0.1,
                                                   proposal = proposal))
  cases <- list(list("Direct", '"Direct"'), list(NA, "NA"), list(1, "1"),
                list(c("direct", "inversion"), 'c("direct", "inversion")'))
  for (f in entry_points) {
    for (case in cases) {
      expect_error(f(case[[1]]), sprintf('`proposal` must be "inversion" or "direct", not %s.',
                                         case[[2]]), fixed = TRUE)
    }
  }
})

test_that("discarded direct proposals count towards the draw cap", {
  # All covering mass lies below the support: every direct proposal is discarded.
  set.seed(5)
  expect_error(rejection_sampler(1, 0, 1e6, 2, 2, 5, diag(2), -1, NULL, 0, 1, 0, 1L,
                                 proposal = "direct"),
               "rejection_sample_unified: exceeded 100000 draws — check that the covering bound M is valid",
               fixed = TRUE)
})

test_that("a direct proposal is one Gamma draw, then one uniform when it lies above the bound", {
  # The first accepted alpha and the number of raw proposals behind it, in R
  # from the same seed: rgamma for each proposal, a discard at or below the
  # bound, the acceptance test against the cover's ratio at the mode.
  case <- direct_cases[[3]]
  first_accepted <- function() {
    b <- (case$p - 1) / 2
    ahat <- case$mode[1]
    proposals <- 0
    repeat {
      proposals <- proposals + 1
      alpha <- rgamma(1, case$nu_star, case$lambda)
      if (alpha <= b) next
      r <- case$log_f(alpha) - case$mode[2] +
        (case$nu_star - 1) * (log(ahat) - log(alpha)) - case$lambda * (ahat - alpha)
      if (r > log(runif(1))) return(c(alpha = alpha, rate = 1 / proposals))
    }
  }
  for (seed in 1:20) {
    set.seed(seed)
    draw <- with(case, rejection_sampler(mode[1], mode[2], lambda, nu_star, p, n, xbar, ldetxbarg,
                                         nsamp = 1L, proposal = "direct"))
    set.seed(seed)
    expected <- first_accepted()
    expect_equal(c(alpha = draw$alpha_sample, rate = draw$empirical_acpt_rate), expected,
                 tolerance = 1e-14)
  }
})
