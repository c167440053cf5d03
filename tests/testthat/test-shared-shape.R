# The shared-shape model against references that share none of its code:
# the marginal likelihood of a sample given alpha written here from the
# Wishart and gamma densities (the mean integrated out by hand), and
# stats::integrate over alpha.

lgammap_ref <- function(a, p) p * (p - 1) / 4 * log(pi) + sum(lgamma(a - (seq_len(p) - 1) / 2))

# ln p(X | alpha), mu integrated out: X_i ~ Wishart(2 alpha, mu / (2 alpha)),
# mu^-1 ~ Wishart(2 kappa alpha, (2 kappa alpha mu0)^-1), or the flat prior
# |mu^-1|^-(p+1)/2 when kappa = 0.
wishart_term_ref <- function(X, mu0, kappa) {
  p <- dim(X)[1]
  n <- dim(X)[3]
  ld <- mean(apply(X, 3, function(m) determinant(m)$modulus))
  S <- apply(X, 1:2, sum) + kappa * mu0
  ldS <- determinant(S)$modulus
  ld0 <- determinant(mu0)$modulus
  function(a) {
    data <- n * ((a - (p + 1) / 2) * ld + a * p * log(a) - lgammap_ref(a, p))
    if (kappa == 0) return(data + lgammap_ref(n * a, p) - n * a * (p * log(a) + ldS))
    m <- n + kappa
    data + kappa * a * p * log(kappa * a) + kappa * a * ld0 - lgammap_ref(kappa * a, p) +
      lgammap_ref(m * a, p) - m * a * (p * log(a) + ldS)
  }
}

# The same for gamma data: x_i ~ Gamma(alpha, rate alpha / mu),
# 1/mu ~ Gamma(kappa alpha, rate kappa alpha mu0), or flat in log mu.
gamma_term_ref <- function(x, mu0, kappa) {
  n <- length(x)
  S <- sum(x) + kappa * mu0
  function(a) {
    data <- n * a * log(a) - n * lgamma(a) + (a - 1) * sum(log(x))
    if (kappa == 0) return(data + lgamma(n * a) - n * a * log(a * S))
    m <- n + kappa
    data + kappa * a * log(kappa * a * mu0) - lgamma(kappa * a) + lgamma(m * a) -
      m * a * log(a * S)
  }
}

# ln prior(alpha): (alpha - b) ~ Gamma(beta, rate beta eta), or 1 / (alpha - b).
prior_ref <- function(beta, eta, b) {
  if (beta == 0) return(function(a) -log(a - b))
  function(a) stats::dgamma(a - b, beta, beta * eta, log = TRUE)
}

# log of the integral of exp(log_f) over alpha > b, with the normalised
# density and CDF; log_f is the sum of the terms and the prior.
posterior_ref <- function(log_f, b) {
  f <- function(a) vapply(a, log_f, 0)
  top <- stats::optimize(f, c(b + 1e-6, b + 200), maximum = TRUE, tol = 1e-10)
  g <- function(a) exp(f(a) - top$objective)
  whole <- stats::integrate(g, b, top$maximum, rel.tol = 1e-11)$value +
    stats::integrate(g, top$maximum, Inf, rel.tol = 1e-11)$value
  cdf <- function(x) {
    if (x <= top$maximum) return(stats::integrate(g, b, x, rel.tol = 1e-11)$value / whole)
    1 - stats::integrate(g, x, Inf, rel.tol = 1e-11)$value / whole
  }
  list(log_integral = top$objective + log(whole), density = function(x) g(x) / whole,
       cdf = cdf, mode = top$maximum)
}

shared_cases <- function() {
  set.seed(11)
  wishart <- list(a = stats::rWishart(12, 9, diag(2) / 9),
                  b = stats::rWishart(8, 9, matrix(c(2, 0.5, 0.5, 1), 2) / 9),
                  c = stats::rWishart(15, 9, diag(c(3, 0.5)) / 9))
  gamma <- list(a = rgamma(10, 4, 2), b = rgamma(14, 4, 0.5), c = rgamma(7, 4, 1))
  list(
    list(name = "Wishart, proper prior", samples = wishart, p = 2,
         prior = list(mu0 = diag(2), beta = 2, eta = 0.3, kappa = 1.5)),
    list(name = "Wishart, improper prior", samples = wishart[1:2], p = 2,
         prior = list(mu0 = NULL, beta = 0, eta = 1, kappa = 0)),
    list(name = "gamma, proper prior", samples = gamma, p = 1,
         prior = list(mu0 = 2, beta = 1.5, eta = 0.4, kappa = 2)),
    list(name = "gamma, improper prior", samples = gamma[2:3], p = 1,
         prior = list(mu0 = NULL, beta = 0, eta = 1, kappa = 0)))
}

case_terms <- function(case) {
  mu0 <- case$prior$mu0 %||% (if (case$p == 1) 1 else diag(2))
  lapply(case$samples, if (case$p == 1) {
    function(x) gamma_term_ref(x, mu0, case$prior$kappa)
  } else {
    function(x) wishart_term_ref(x, mu0, case$prior$kappa)
  })
}

case_fit <- function(case, nsamp) {
  do.call(shared_shape, c(list(case$samples, nsamp), case$prior[!vapply(case$prior, is.null, NA)]))
}

`%||%` <- function(a, b) if (is.null(a)) b else a

test_that("with one sample the shared fit is the single fit, draw for draw", {
  set.seed(3)
  X <- stats::rWishart(15, 7, diag(3) / 7)
  x <- rgamma(25, 3, 1)
  cases <- list(
    list(shared = function() shared_shape(list(only = X), 300),
         single = function() scatter_shape(X, 300)),
    list(shared = function() shared_shape(list(only = X), 300, mu0 = diag(3), kappa = 2, beta = 1),
         single = function() scatter_shape(X, 300, mu0 = diag(3), kappa = 2, beta = 1)),
    list(shared = function() shared_shape(list(only = x), 300, mu0 = 3, kappa = 1, beta = 2),
         single = function() gamma_inference(x, 300, mu0 = 3, kappa = 1, beta = 2)))
  for (case in cases) {
    set.seed(42)
    shared <- case$shared()
    set.seed(42)
    single <- case$single()
    expect_identical(shared$results$alpha_samples, single$results$alpha_samples)
    expect_identical(unname(shared$results$mu_samples$only), unname(single$results$mu_samples))
    expect_identical(shared$results$ahat, single$results$ahat)
  }
})

test_that("the shared alpha's posterior density and CDF match an independent quadrature", {
  for (case in shared_cases()) {
    terms <- case_terms(case)
    b <- (case$p - 1) / 2
    lp <- prior_ref(case$prior$beta, case$prior$eta, b)
    ref <- posterior_ref(function(a) lp(a) + sum(vapply(terms, function(t) t(a), 0)), b)
    fit <- case_fit(case, 10)
    points <- ref$mode * c(0.6, 0.85, 1, 1.2, 1.6)
    got <- scattershape:::shared_alpha_posterior(fit, points)
    expect_equal(got$cdf, vapply(points, ref$cdf, 0), tolerance = 1e-6, info = case$name)
    expect_equal(got$density, ref$density(points), tolerance = 1e-6, info = case$name)
    expect_equal(fit$results$ahat, ref$mode, tolerance = 1e-5, info = case$name)
  }
})

test_that("draws of the shared alpha follow the reference CDF", {
  for (case in shared_cases()[c(1, 3)]) {
    terms <- case_terms(case)
    b <- (case$p - 1) / 2
    lp <- prior_ref(case$prior$beta, case$prior$eta, b)
    ref <- posterior_ref(function(a) lp(a) + sum(vapply(terms, function(t) t(a), 0)), b)
    set.seed(7)
    fit <- case_fit(case, 2000)
    grid <- seq(b + 1e-3, ref$mode * 4, length.out = 300)
    cdf <- stats::approxfun(grid, vapply(grid, ref$cdf, 0), yleft = 0, yright = 1)
    expect_gt(suppressWarnings(stats::ks.test(fit$results$alpha_samples, cdf))$p.value, 1e-3)
    expect_equal(vapply(fit$results$mu_samples, function(m) dim(as.array(m))[length(dim(as.array(m)))], 0),
                 c(a = 2000, b = 2000, c = 2000), info = case$name)
  }
})

test_that("a shared alpha hugging its bound is drawn exactly, at a high acceptance rate", {
  # Two samples (p = 3, n = 50, xbar = I) whose statistics put each one's
  # own mode 1e-4 above the bound b = 1; the improper prior.
  p <- 3
  n <- 50
  b <- 1
  t0 <- 1e-4
  digammap_ref <- function(a) sum(digamma(a - (seq_len(p) - 1) / 2))
  ld <- -(n * digammap_ref(n * (b + t0)) - n * digammap_ref(b + t0) - n * p * log(n) - 1 / t0) / n
  table <- group_stats_table(c("a", "b"), c(n, n), list(diag(p), diag(p)), c(ld, ld))
  set.seed(5)
  fit <- shared_shape(table, 3000)
  expect_gt(fit$results$theoretical_acpt_rate, 0.5)
  expect_gt(fit$results$empirical_acpt_rate, 0.5)
  # The reference in t = alpha - b, where the digits are: each sample's term
  # with its mean integrated out (sum of the observations n I), and 1 / t.
  term <- function(a) {
    n * ((a - (p + 1) / 2) * ld + a * p * log(a) - lgammap_ref(a, p)) + lgammap_ref(n * a, p) -
      n * a * (p * log(a) + p * log(n))
  }
  log_f <- function(t) -log(t) + 2 * term(b + t)
  top <- stats::optimize(log_f, c(1e-7, 1e-2), maximum = TRUE, tol = 1e-14)
  expect_equal(fit$results$ahat - b, top$maximum, tolerance = 1e-4)
  f <- function(u) exp(vapply(u, log_f, 0) - top$objective)
  t <- sort(fit$results$alpha_samples - b)
  ends <- c(0, t)
  below <- cumsum(vapply(seq_along(t), function(i) {
    stats::integrate(f, ends[i], ends[i + 1], rel.tol = 1e-10)$value
  }, 0))
  total <- below[length(below)] + stats::integrate(f, t[length(t)], Inf, rel.tol = 1e-10)$value
  cdf <- stats::approxfun(t, below / total, yleft = 0, yright = 1, ties = "ordered")
  expect_gt(stats::ks.test(t, cdf)$p.value, 1e-3)
})

test_that("the three log marginal likelihoods match independent quadrature", {
  for (case in shared_cases()[c(1, 3)]) {
    terms <- case_terms(case)
    b <- (case$p - 1) / 2
    lp <- prior_ref(case$prior$beta, case$prior$eta, b)
    ml <- function(ts) posterior_ref(function(a) lp(a) + sum(vapply(ts, function(t) t(a), 0)), b)$log_integral
    pooled <- if (case$p == 1) {
      gamma_term_ref(unlist(case$samples), case$prior$mu0, case$prior$kappa)
    } else {
      all <- unlist(case$samples, use.names = FALSE)
      wishart_term_ref(array(all, c(2, 2, length(all) / 4)), case$prior$mu0, case$prior$kappa)
    }
    expected <- c(same = ml(list(pooled)), shape = ml(terms),
                  free = sum(vapply(terms, function(t) ml(list(t)), 0)))
    got <- do.call(compare_samples, c(list(case$samples), case$prior, list(nsamp = 0)))
    expect_equal(got$log_ml, expected, tolerance = 1e-6, info = case$name)
    expect_equal(logml(case_fit(case, 10)), expected[["shape"]], tolerance = 1e-6, info = case$name)
    expect_equal(sum(got$posterior_probs), 1)
    expect_null(got$ratios)
  }
})

test_that("the general path with one sample gives the single fit's marginal likelihood", {
  set.seed(8)
  X <- stats::rWishart(12, 7, diag(2))
  x <- rgamma(15, 3)
  cases <- list(
    list(fit = scatter_shape(X, 10, mu0 = diag(2), kappa = 2, beta = 1.5, eta = 0.3),
         routine = "_scattershape_shared_logml_wishart",
         prior = list(mu0 = diag(2), beta = 1.5, eta = 0.3, kappa = 2)),
    list(fit = gamma_inference(x, 10, mu0 = 2, kappa = 1, beta = 2, eta = 0.5),
         routine = "_scattershape_shared_logml_gamma",
         prior = list(mu0 = 2, beta = 2, eta = 0.5, kappa = 1)))
  for (case in cases) {
    s <- case$fit$statistics
    xbar <- if (is.matrix(s$xbar)) array(s$xbar, c(dim(s$xbar), 1)) else s$xbar
    got <- .Call(getFromNamespace(case$routine, "scattershape"), nobs(case$fit), xbar,
                 s$log_det_geometric_mean, case$prior)
    expect_equal(got, logml(case$fit), tolerance = 1e-9)
  }
})

test_that("simulated data favour a shared shape when there is one, separate shapes when not", {
  # A shared shape is favoured by an Occam factor alone (log Bayes factors
  # of 1 to 2 at n = 50), shapes 3 and 8 by the data (about 15 to 25).
  set.seed(1)
  mean_a <- diag(2)
  mean_b <- matrix(c(3, 1, 1, 2), 2)
  draw <- function(n, alpha, mu) stats::rWishart(n, 2 * alpha, mu / (2 * alpha))
  cases <- list(
    list(samples = list(a = draw(50, 5, mean_a), b = draw(50, 5, mean_b)), best = "shape"),
    list(samples = list(a = draw(50, 3, mean_a), b = draw(50, 8, mean_b)), best = "free"),
    list(samples = list(a = rgamma(50, 4, 4), b = rgamma(50, 4, 1)), best = "shape"),
    list(samples = list(a = rgamma(50, 3, 3), b = rgamma(50, 8, 2)), best = "free"))
  for (case in cases) {
    wishart <- is.array(case$samples[[1]])
    prior <- if (wishart) list(mu0 = 2 * diag(2), kappa = 1) else list(mu0 = 2, kappa = 1)
    got <- do.call(compare_samples, c(list(case$samples, beta = 1, eta = 0.2, nsamp = 200), prior))
    expect_equal(names(which.max(got$posterior_probs)), case$best)
    expect_equal(dim(got$ratios), c(200L, 1L))
  }
})

test_that("a faulty sample is named in the error", {
  set.seed(5)
  good <- stats::rWishart(6, 5, diag(2))
  bad <- good
  bad[1, 2, 3] <- NA
  same <- array(diag(2), c(2, 2, 4))
  x <- rgamma(8, 2)
  cases <- list(
    list(call = function() shared_shape(list(a = good, b = bad), 10),
         message = 'sample "b": observation 3 of the sample is not finite (NA, NaN or infinite entries).'),
    list(call = function() shared_shape(list(a = good, b = same), 10),
         message = 'sample "b": all 4 observations of the sample are identical, which leaves the shape without information: check for a data-loading error (the same observation repeated).'),
    list(call = function() shared_shape(list(a = x, b = 3), 10),
         message = 'sample "b" holds 1 observation; at least 2 are needed.'),
    list(call = function() shared_shape(group_stats_table(c("a", "b"), c(5, 5), c(1, 1), c(-0.1, 0)), 10),
         message = 'sample "b": its observations are all identical, which leaves the shape without information.'),
    list(call = function() compare_samples(list(a = x, b = x + 1)),
         message = paste0("compare_samples() needs a proper prior on alpha (beta > 0 and eta > 0) and on each mean ",
                          "(kappa > 0, with mu0 on the data's scale): the hypotheses differ in their numbers of shapes and ",
                          "means, and an improper prior's arbitrary constant would decide the Bayes factors ",
                          "(got beta = 0, eta = 1, kappa = 0).")),
    list(call = function() logml(shared_shape(list(a = x, b = x + 1), 10)),
         message = "the marginal likelihood is defined only under a proper prior: fit with beta > 0, eta > 0 and kappa > 0 (the improper prior's normalising constant does not exist)."))
  for (case in cases) expect_error(case$call(), case$message, fixed = TRUE)
})

test_that("a shared fit converts to draws with one column per mean entry and sample", {
  set.seed(9)
  fit <- shared_shape(list(a = stats::rWishart(10, 6, diag(2)), b = stats::rWishart(12, 6, diag(2))), 50)
  expect_equal(colnames(as.matrix(fit)),
               c("alpha", "mu[a,1,1]", "mu[a,1,2]", "mu[a,2,2]", "mu[b,1,1]", "mu[b,1,2]", "mu[b,2,2]"))
  expect_output(print(fit), "2 samples \\(a: n = 10, b: n = 12\\), 50 posterior draws")
  expect_equal(nrow(summary(fit)), 7)
  rv <- posterior::as_draws_rvars(fit)
  expect_identical(unname(posterior::draws_of(rv$alpha)[, 1]), fit$results$alpha_samples)
  expect_identical(unname(posterior::draws_of(rv$mu)[, "b", 1, 2]), fit$results$mu_samples$b[1, 2, ])
  gfit <- shared_shape(list(u = rgamma(8, 2), v = rgamma(9, 3)), 30)
  expect_identical(unname(posterior::draws_of(posterior::as_draws_rvars(gfit)$mu)[, 2]),
                   gfit$results$mu_samples$v)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_null(plot(fit))
})
