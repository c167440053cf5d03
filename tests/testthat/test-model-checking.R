# The Wishart density, predictive draws, the pointwise log-likelihood and
# the exact marginal likelihood, each against an independent computation.

# The Wishart log density written out with base R's determinant(), solve()
# and lgamma().
wishart_log_density <- function(X, nu, Sigma) {
  p <- nrow(Sigma)
  log_gamma_p <- p * (p - 1) / 4 * log(pi) + sum(lgamma(nu / 2 - (seq_len(p) - 1) / 2))
  (nu - p - 1) / 2 * as.numeric(determinant(X)$modulus) - sum(diag(solve(Sigma, X))) / 2 -
    nu * p / 2 * log(2) - nu / 2 * as.numeric(determinant(Sigma)$modulus) - log_gamma_p
}

test_that("dwishart is the Wishart density, and the gamma density for p = 1", {
  Sigma <- matrix(c(2, 0.4, 0.1, 0.4, 1, -0.3, 0.1, -0.3, 1.5), 3)
  set.seed(4)
  W <- stats::rWishart(5, 6, Sigma)
  for (nu in c(2.3, 6, 11.5)) {
    expected <- apply(W, 3, wishart_log_density, nu = nu, Sigma = Sigma)
    expect_equal(dwishart(W, nu, Sigma, log = TRUE), expected, tolerance = 1e-12)
  }
  expect_equal(dwishart(W[, , 2], 6, Sigma), exp(wishart_log_density(W[, , 2], 6, Sigma)),
               tolerance = 1e-12)
  x <- c(0.3, 2, 7)
  expect_equal(dwishart(array(x, c(1, 1, 3)), 5, matrix(0.7)), dgamma(x, shape = 2.5, scale = 1.4),
               tolerance = 1e-12)
  expect_identical(dwishart(-diag(3), 6, Sigma), 0)
  expect_error(dwishart(W, 1.5, Sigma), "nu must be larger than p - 1", fixed = TRUE)
  # recycled over nu as R's densities are over their parameters
  nus <- c(2.3, 6, 11.5, 4)
  expect_equal(dwishart(W[, , 1], nus, Sigma, log = TRUE),
               vapply(nus, function(nu) wishart_log_density(W[, , 1], nu, Sigma), 0), tolerance = 1e-12)
  expect_equal(dwishart(W[, , 1:4], nus, Sigma, log = TRUE),
               mapply(function(i, nu) wishart_log_density(W[, , i], nu, Sigma), 1:4, nus),
               tolerance = 1e-12)
  expect_length(dwishart(W, numeric(0), Sigma), 0)
  # symmetric to rounding: the density of the symmetrised matrix, without a console warning
  nearly <- W[, , 1]
  nearly[1, 3] <- nearly[1, 3] * (1 + 1e-11)
  expect_silent(value <- dwishart(nearly, 6, Sigma, log = TRUE))
  expect_equal(value, wishart_log_density((nearly + t(nearly)) / 2, 6, Sigma), tolerance = 1e-12)
  # A density: its integral over 2 x 2 matrices is 1 (numerically, in the
  # Cholesky coordinates x11 = a^2, x12 = a b, x22 = b^2 + c^2, Jacobian 4 a^2 c).
  integrand <- function(a, b, c) {
    dwishart(array(rbind(a^2, a * b, a * b, b^2 + c^2), c(2, 2, length(a))), 3.5, diag(c(1, 2))) *
      4 * a^2 * c
  }
  grid <- seq(0.01, 6, length.out = 60)
  b_grid <- seq(-6, 6, length.out = 80)
  cells <- expand.grid(a = grid, b = b_grid, c = grid)
  total <- sum(integrand(cells$a, cells$b, cells$c)) * diff(grid)[1]^2 * diff(b_grid)[1]
  expect_equal(total, 1, tolerance = 0.02)
})

fit_fixture <- local({
  set.seed(21)
  X <- stats::rWishart(12, 7, diag(2) / 7)
  x <- rgamma(25, 3, 1.5)
  list(X = X, x = x, wishart = scatter_shape(X, 400), gamma = gamma_inference(x, 400))
})

test_that("simulate gives nsim replicated data sets, each from one draw, as stats' methods do", {
  fit <- fit_fixture$wishart
  set.seed(11)
  state <- .Random.seed
  first <- simulate(fit, nsim = 3, seed = 7)
  expect_identical(.Random.seed, state)  # the caller's stream is restored
  expect_identical(simulate(fit, nsim = 3, seed = 7), first)
  expect_identical(dim(first), c(2L, 2L, 12L, 3L))
  expect_identical(dimnames(first)[[4]], c("sim_1", "sim_2", "sim_3"))
  expect_equal(as.vector(attr(first, "seed")), 7)
  # data set k comes from draw k: over many data sets of one draw, their
  # mean is that draw's mu
  one <- scattershape:::replicate_data(structure(fit, n = 4000L), 2)
  expect_equal(apply(one[, , , 2], c(1, 2), mean), fit$results$mu_samples[, , 2], tolerance = 0.05)
  g <- fit_fixture$gamma
  y <- simulate(g, nsim = 2, seed = 3)
  expect_identical(names(y), c("sim_1", "sim_2"))
  set.seed(3)
  alpha <- rep(g$results$alpha_samples[1:2], each = 25)
  expected <- rgamma(50, alpha, alpha / rep(g$results$mu_samples[1:2], each = 25))
  expect_identical(unname(unlist(y)), expected)
  for (nsim in list(2.5, 0, 401, "2", c(1, 2))) {
    expect_error(simulate(fit, nsim = nsim), "`nsim` must be a whole number between 1 and 400",
                 fixed = TRUE)
  }
})

test_that("posterior_predict has one draw per row, the draws simulate() makes", {
  fit <- fit_fixture$wishart
  yrep <- posterior_predict(fit, ndraws = 5, seed = 2)
  expect_identical(dim(yrep), c(5L, 2L, 2L, 12L))
  expect_identical(unname(yrep), unname(aperm(unclass(simulate(fit, 5, seed = 2)), c(4, 1, 2, 3))))
  expect_identical(dim(posterior_predict(fit_fixture$gamma)), c(400L, 25L))
  expect_error(posterior_predict(fit, ndraws = 0), "`ndraws` must be a whole number between 1 and 400",
               fixed = TRUE)
  skip_if_not_installed("rstantools")
  expect_identical(posterior_predict, rstantools::posterior_predict)
  expect_identical(log_lik, rstantools::log_lik)
})

test_that("log_lik is the log density of each observation under each draw", {
  fit <- fit_fixture$wishart
  ll <- log_lik(fit)
  expect_identical(dim(ll), c(400L, 12L))
  for (s in c(1, 250)) {
    alpha <- fit$results$alpha_samples[s]
    mu <- fit$results$mu_samples[, , s]
    expected <- apply(fit_fixture$X, 3, wishart_log_density, nu = 2 * alpha, Sigma = mu / (2 * alpha))
    expect_equal(ll[s, ], expected, tolerance = 1e-10)
  }
  g <- fit_fixture$gamma
  expect_equal(log_lik(g)[9, ], dgamma(fit_fixture$x, g$results$alpha_samples[9],
                                       g$results$alpha_samples[9] / g$results$mu_samples[9],
                                       log = TRUE), tolerance = 1e-12)
  expect_identical(nobs(fit), 12L)
  skip_if_not_installed("loo")
  result <- suppressWarnings(loo::loo(ll, r_eff = rep(1, nobs(fit))))
  expect_s3_class(result, "loo")
  expect_true(is.finite(result$estimates["elpd_loo", "Estimate"]))
  expect_identical(suppressWarnings(loo::loo(fit))$estimates, result$estimates)
  skip_if_not_installed("posterior")
  expect_identical(posterior::ndraws(fit), 400L)
  expect_identical(posterior::variables(fit), colnames(as.matrix(fit)))
})

test_that("the model-checking routines refuse what is outside the model", {
  fit <- fit_fixture$wishart
  alpha <- fit$results$alpha_samples[1:2]
  mu <- fit$results$mu_samples[, , 1:2]
  X <- fit_fixture$X[, , 1:3]
  asymmetric <- X
  asymmetric[1, 2, 2] <- asymmetric[1, 2, 2] + 1e-6
  not_pd <- X
  not_pd[, , 3] <- matrix(c(1, 2, 2, 1), 2)
  native <- function(routine, ...) .Call(getNativeSymbolInfo(paste0("_scattershape_", routine), "scattershape"), ...)
  cases <- list(
    list(quote(native("log_lik_wishart", c(alpha[1], 0.4), mu, X)),
         "alpha[2] must be finite and > (p-1)/2 = 0.5 (got 0.400000)"),
    list(quote(native("log_lik_wishart", alpha, array(c(diag(2), 1, 2, 2, 1), c(2, 2, 2)), X)),
         "mu[, , 2] must be positive definite"),
    list(quote(native("log_lik_wishart", alpha[1], mu, X)),
         "alpha and mu must hold the same number of draws (got 1 and 2)"),
    list(quote(native("log_lik_wishart", alpha, mu, asymmetric)), "X[, , 2] must be symmetric"),
    list(quote(native("log_lik_wishart", alpha, mu, not_pd)), "X[, , 3] must be positive definite"),
    list(quote(native("predictive_wishart", alpha, mu, 0L)), "n must be >= 1 (got 0)"),
    list(quote(native("predictive_wishart", c(NaN, 2), mu, 1L)),
         "alpha[1] must be finite and > (p-1)/2 = 0.5 (got nan)"),
    list(quote(native("log_lik_gamma", 2, 1, c(1, 0))), "x[2] must be finite and > 0 (got 0.000000)"),
    list(quote(native("log_lik_gamma", c(2, -1), c(1, 1), 1)), "alpha[2] must be finite and > 0 (got -1.000000)"),
    list(quote(native("log_lik_gamma", 2, Inf, 1)), "mu[1] must be finite and > 0 (got inf)"),
    list(quote(dwishart(asymmetric, 3, diag(2))), "X[, , 2] must be symmetric"),
    list(quote(dwishart(diag(3), 5, diag(2))), "Sigma must be 3 x 3, got 2 x 2"),
    list(quote(dwishart(diag(2), c(3, 0.5), diag(2))), "nu must be larger than p - 1 = 1 (got 0.500000)")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, label = deparse(case[[1]])[1])
  }
})

test_that("the log marginal likelihood agrees with simple Monte Carlo over the prior", {
  set.seed(1)
  x <- rgamma(8, 2, 1)
  prior <- list(mu0 = 2, kappa = 1, beta = 2, eta = 0.5)
  exact <- logml(do.call(gamma_inference, c(list(x, 50), prior)))
  S <- 1e6
  alpha <- rgamma(S, prior$beta, prior$beta * prior$eta)
  precision <- rgamma(S, prior$kappa * alpha, prior$kappa * alpha * prior$mu0)
  ll <- rowSums(vapply(x, function(xi) dgamma(xi, alpha, alpha * precision, log = TRUE), numeric(S)))
  w <- exp(ll - max(ll))
  expect_lt(abs(exact - (max(ll) + log(mean(w)))), 4 * sd(w) / mean(w) / sqrt(S))

  # Wishart, p = 2, n = 3: mu^-1 from its Wishart prior by the Bartlett
  # construction, vectorised over the prior draws of alpha.
  set.seed(2)
  X <- stats::rWishart(3, 6, diag(2) / 6)
  prior <- list(mu0 = diag(2) * 1.2, kappa = 2, beta = 2, eta = 0.4)
  exact <- logml(do.call(scatter_shape, c(list(X, 50), prior)))
  S <- 4e5
  alpha <- 0.5 + rgamma(S, prior$beta, prior$beta * prior$eta)
  nu <- 2 * prior$kappa * alpha
  L <- t(chol(solve(prior$mu0)))
  a11 <- sqrt(rchisq(S, nu)); a22 <- sqrt(rchisq(S, nu - 1)); a21 <- rnorm(S)
  # Lambda = L A A^T L^T / nu, A = [a11 0; a21 a22]
  m11 <- L[1, 1] * a11; m21 <- L[2, 1] * a11 + L[2, 2] * a21; m22 <- L[2, 2] * a22
  l11 <- m11^2 / nu; l21 <- m11 * m21 / nu; l22 <- (m21^2 + m22^2) / nu
  log_det_lambda <- log(l11 * l22 - l21^2)
  ll <- 0
  for (i in 1:3) {
    Xi <- X[, , i]
    trace <- l11 * Xi[1, 1] + 2 * l21 * Xi[1, 2] + l22 * Xi[2, 2]
    # Wishart(2 alpha, mu / (2 alpha)) at X_i with mu = Lambda^-1, written out
    ll <- ll + (alpha - 1.5) * log(det(Xi)) - alpha * trace + alpha * log_det_lambda +
      2 * alpha * log(alpha) - (0.5 * log(pi) + lgamma(alpha) + lgamma(alpha - 0.5))
  }
  w <- exp(ll - max(ll))
  expect_lt(abs(exact - (max(ll) + log(mean(w)))), 4 * sd(w) / mean(w) / sqrt(S))
})

test_that("the marginal likelihood of an improper prior is refused", {
  expect_error(logml(fit_fixture$wishart), "the marginal likelihood is defined only under a proper prior",
               fixed = TRUE)
  fit <- gamma_inference(fit_fixture$x, 50, mu0 = 1, kappa = 1)  # beta = 0: alpha's prior is improper
  expect_error(logml(fit), "the marginal likelihood is defined only under a proper prior", fixed = TRUE)
})
