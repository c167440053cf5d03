# The posterior of alpha close to its lower bound (p - 1)/2: the mode is
# fitted wherever the log posterior turns, and the cover shaped for the
# bound keeps the draws exact and the acceptance rate high.

digammap_r <- function(a, p) sum(digamma(a - (seq_len(p) - 1) / 2))

# Improper-prior statistics (xbar = I) whose posterior mode is bound + t0.
near_bound_case <- function(n, p, t0) {
  b <- (p - 1) / 2
  rate <- n * digammap_r(n * (b + t0), p) - n * digammap_r(b + t0, p) - n * p * log(n) - 1 / t0
  list(n = n, p = p, b = b, t0 = t0, xbar = diag(p), ldetxbarg = -rate / n,
       lambda = rate)
}

near_bound_draws <- function(case, nsamp, proposal = "inversion", seed = 11) {
  m <- mode_alphaEM(case$n, case$p, case$xbar, case$ldetxbarg)
  nu_star <- 1 + m[1] * case$lambda
  set.seed(seed)
  s <- rejection_sampler(m[1], m[2], case$lambda, nu_star, case$p, case$n, case$xbar,
                         case$ldetxbarg, nsamp = nsamp, proposal = proposal)
  c(s, list(mode = m))
}

# The exact posterior CDF of t = alpha - bound at the given points, by
# integrate() in t (where the digits are), from the log posterior in R terms.
exact_cdf_in_t <- function(case, mxlfa, t) {
  f <- function(u) exp(vapply(case$b + u, function(a) {
    lfafun_improper(a, case$n, case$p, case$xbar, case$ldetxbarg)
  }, numeric(1)) - mxlfa)
  x <- sort(t)
  ends <- c(0, x)
  pieces <- vapply(seq_along(x), function(i) {
    integrate(f, ends[i], ends[i + 1], rel.tol = 1e-10)$value
  }, numeric(1))
  below <- cumsum(pieces)
  total <- below[length(below)] + integrate(f, x[length(x)], Inf, rel.tol = 1e-10)$value
  approxfun(x, below / total, yleft = 0, yright = 1, ties = "ordered")
}

test_that("a proper posterior hugging the bound is fitted: its mode, not a fixed distance, decides", {
  # The density vanishes like (alpha - b)^(n - 1) at the bound, so these
  # modes are interior, however close.
  for (case in list(near_bound_case(5000, 3, 1e-4), near_bound_case(2, 2, 5e-6),
                    near_bound_case(40, 6, 1e-7))) {
    m <- mode_alphaEM(case$n, case$p, case$xbar, case$ldetxbarg)
    expect_equal(m[1] - case$b, case$t0, tolerance = 1e-6)
    expect_equal(m[2], lfafun_improper(m[1], case$n, case$p, case$xbar, case$ldetxbarg))
  }
  # The former example of a boundary mode under the improper prior: n = 2,
  # mode 5e-6 above the bound.
  expect_equal(mode_alphaEM(2, 2, diag(2), -1e5)[1] - 0.5, 5e-6, tolerance = 1e-4)
  fit <- scatter_shape_from_stats(5000, diag(3), near_bound_case(5000, 3, 1e-4)$ldetxbarg, 200L)
  expect_true(all(fit$results$alpha_samples > 1))
  # A mode that double precision cannot tell from the bound is still refused.
  expect_error(mode_alphaEM(2, 2, diag(2), -1e20),
               "^Posterior mode \\(improper prior\\) converged to the domain boundary")
})

test_that("near the bound the draws of alpha follow the exact posterior, both proposal generators", {
  case <- near_bound_case(5000, 3, 1e-4)
  for (proposal in c("inversion", "direct")) {
    s <- near_bound_draws(case, 3000L, proposal)
    t <- s$alpha_sample - case$b
    expect_gt(ks.test(t, exact_cdf_in_t(case, s$mode[2], t))$p.value, 1e-3, label = proposal)
    # mu given alpha: v' mu^-1 v (2 alpha n) / v' xbar^-1 v is chi-square
    # with 2 alpha n degrees of freedom, whatever alpha
    v <- seq_len(case$p) - 0.5
    quadratic <- apply(s$mu_sample, 3, function(mu) sum(v * solve(mu, v)))
    df <- 2 * s$alpha_sample * case$n
    expect_gt(ks.test(pchisq(quadratic * df / sum(v * v), df), "punif")$p.value, 1e-3)
  }
  small <- near_bound_case(3, 2, 1e-4)
  s <- near_bound_draws(small, 3000L, "direct", seed = 3)
  t <- s$alpha_sample - small$b
  expect_gt(ks.test(t, exact_cdf_in_t(small, s$mode[2], t))$p.value, 1e-3)
})

test_that("near the bound the acceptance rate stays above one half, p = 2 to 12", {
  for (p in c(2, 3, 6, 12)) {
    for (n in c(3, 50, 5000)) {
      case <- near_bound_case(n, p, 1e-4)
      s <- near_bound_draws(case, 2000L)
      label <- sprintf("p = %d, n = %d", p, n)
      expect_gt(s$theoretical_acpt_rate, 0.5, label = label)
      expect_lte(s$theoretical_acpt_rate, 1)
      # proposals per draw are geometric: the empirical rate within a few
      # standard errors of the theoretical one
      rate <- s$theoretical_acpt_rate
      expect_lt(abs(s$empirical_acpt_rate - rate), 5 * sqrt(rate * (1 - rate) / 2000),
                label = label)
    }
  }
})

test_that("the theoretical rate of the cover in t is I g(that), by an independent integral", {
  case <- near_bound_case(50, 4, 1e-4)
  s <- near_bound_draws(case, 1L)
  that <- s$mode[1] - case$b
  e0 <- case$n - 1
  f <- function(u) exp(vapply(case$b + u, function(a) {
    lfafun_improper(a, case$n, case$p, case$xbar, case$ldetxbarg)
  }, numeric(1)) - s$mode[2])
  I <- integrate(f, 0, that, rel.tol = 1e-10)$value +
    integrate(f, that, 20 * that, rel.tol = 1e-10)$value +
    integrate(f, 20 * that, Inf, rel.tol = 1e-10)$value
  expect_equal(s$theoretical_acpt_rate, I * dgamma(that, e0 + 1, e0 / that), tolerance = 1e-6)
})
