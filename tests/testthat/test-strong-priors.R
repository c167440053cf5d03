# Strong priors on the gamma shape: a posterior of alpha so narrow that the
# mode must be found to the rounding of the sampler's cover test.

# The posterior CDF of alpha at the given points, by integrate() of
# exp(log f - log f(mode)) over a grid wide enough to hold all the mass.
posterior_cdf_gamma <- function(x, mu0, kappa, beta, eta, mode) {
  n <- length(x)
  log_f <- function(a) vapply(a, lfafun_gamma, 0, n = n, xbar = mean(x), ldetxbarg = mean(log(x)),
                              beta = beta, eta = eta, kappa = kappa, mu0 = mu0)
  f <- function(a) exp(log_f(a) - mode[2])
  width <- 12 * mode[1] / sqrt(beta)
  cuts <- seq(max(mode[1] - width, 1e-12), mode[1] + width, length.out = 201)
  mass <- c(0, cumsum(vapply(seq_len(200), function(i) {
    integrate(f, cuts[i], cuts[i + 1], rel.tol = 1e-10)$value
  }, 0)))
  stats::approxfun(cuts, mass / mass[201], yleft = 0, yright = 1)
}

test_that("fits under priors with beta up to 1e7 succeed and their draws follow the posterior", {
  cases <- list(
    list(beta = 1e5, eta = 0.25, kappa = 10, seed = 8),
    list(beta = 1.2e6, eta = 0.25, kappa = 10, seed = 3),
    list(beta = 1e7, eta = 0.25, kappa = 0.5, seed = 8),
    list(beta = 1e7, eta = 4, kappa = 1e4, seed = 15))
  for (case in cases) {
    # 30 samples each, the issue's 38-of-100 failures came from seeds like these
    for (seed in 1:30) {
      set.seed(seed)
      x <- rgamma(8, 4, 2)
      fit <- gamma_inference(x, 20, mu0 = 2, kappa = case$kappa, beta = case$beta, eta = case$eta)
      expect_length(fit$results$alpha_samples, 20)
    }
    set.seed(case$seed)
    x <- rgamma(8, 4, 2)
    set.seed(1)
    fit <- gamma_inference(x, 2000, mu0 = 2, kappa = case$kappa, beta = case$beta, eta = case$eta)
    mode <- mode_alphaEM_gamma(8, mean(x), mean(log(x)), case$beta, case$eta, case$kappa, 2)
    cdf <- posterior_cdf_gamma(x, 2, case$kappa, case$beta, case$eta, mode)
    expect_gt(suppressWarnings(stats::ks.test(fit$results$alpha_samples, cdf))$p.value, 1e-3)
  }
})

test_that("a prior learnt at beta's far edge fits every group", {
  set.seed(7)
  n <- sample(5:20, 300, TRUE)
  x <- unlist(lapply(n, function(k) rgamma(k, 3, rate = 3 / rgamma(1, 10, 10))))  # one alpha
  s <- gamma_group_stats(x, group = rep(seq_along(n), n))
  set.seed(2)
  tab <- suppressWarnings(fit_groups(s, nsamp = 50, prior = "learn"))
  expect_true("beta_to_infinity" %in% attr(tab, "prior")$boundary)
  expect_identical(unique(tab$status), "ok")
})
