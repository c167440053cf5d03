# Empirical Bayes: the prior learnt from many groups.

wishart_truth <- list(mu0 = matrix(c(2, 0.6, 0.3, 0.6, 1, 0.2, 0.3, 0.2, 0.5), 3, 3,
                                   dimnames = list(c("a", "b", "c"), c("a", "b", "c"))),
                      kappa = 6, beta = 8, eta = 1 / 3)
gamma_truth <- list(mu0 = 2.5, kappa = 4, beta = 6, eta = 0.25)

# Distance between the estimate and the truth in standard errors, on the
# scale the standard errors are given.
z_scores <- function(prior, truth) {
  c(log_kappa_minus_1 = log(prior$kappa - 1) - log(truth$kappa - 1),
    log_beta = log(prior$beta) - log(truth$beta),
    log_eta = log(prior$eta) - log(truth$eta)) / prior$se
}

test_that("the hyper-parameters of a simulated population are recovered within a few standard errors", {
  cases <- list(
    wishart = list(sim = simulate_wishart_population, groups = 1000L, truth = wishart_truth),
    gamma = list(sim = simulate_gamma_population, groups = 1000L, truth = gamma_truth))
  for (case in cases) {
    population <- do.call(case$sim, c(list(case$groups), case$truth, seed = 7))
    prior <- learn_prior(population$stats)
    expect_s3_class(prior, "scattershape_prior")
    expect_true(prior$converged)
    expect_identical(prior$boundary, character(0))
    expect_identical(prior$groups_used, case$groups)
    expect_named(prior$se, c("log_kappa_minus_1", "log_beta", "log_eta"))
    expect_true(all(is.finite(prior$se) & prior$se > 0))
    expect_true(all(abs(z_scores(prior, case$truth)) < 4), label = paste(z_scores(prior, case$truth), collapse = " "))
    expect_lt(norm(as.matrix(prior$mu0 - case$truth$mu0), "F") / norm(as.matrix(case$truth$mu0), "F"), 0.1)
    expect_identical(dimnames(prior$mu0), dimnames(case$truth$mu0))
  }
})

test_that("the maximised objective is the sum of logml() of each group's fit under the learnt prior", {
  population <- simulate_wishart_population(12, wishart_truth$mu0, 6, 8, 1 / 3, seed = 3)
  gammas <- simulate_gamma_population(12, 2.5, 4, 6, 0.25, seed = 3)
  for (s in list(population$stats, gammas$stats)) {
    prior <- learn_prior(s)
    fit_one <- if (attr(s, "model") == "wishart") scatter_shape_from_stats else gamma_inference_from_stats
    each <- vapply(seq_len(nrow(s)), function(g) {
      logml(fit_one(s$n[g], s$xbar[[g]], s$ldetxbarg[g], 10, mu0 = prior$mu0, kappa = prior$kappa,
                    beta = prior$beta, eta = prior$eta))
    }, 0)
    expect_equal(prior$log_ml, sum(each), tolerance = 1e-12)
  }
})

test_that("the native gradient is the derivative of the native objective", {
  population <- simulate_wishart_population(30, wishart_truth$mu0, 6, 8, 1 / 3, seed = 5)
  gammas <- simulate_gamma_population(30, 2.5, 4, 6, 0.25, seed = 5)
  s <- population$stats
  wishart <- list(routine = scattershape:::`_scattershape_prior_objective_wishart`,
                  theta = c(0.3, 0.2, 0.1, -0.2, 0.1, -0.5, 1.5, 2, -1),
                  xbar = simplify2array(s$xbar), stats = s)
  g <- gammas$stats
  gamma <- list(routine = scattershape:::`_scattershape_prior_objective_gamma`,
                theta = c(0.8, 1, 1.7, -1.3), xbar = g$xbar, stats = g)
  for (case in list(wishart, gamma)) {
    f <- function(theta) .Call(case$routine, theta, as.numeric(case$stats$n), case$xbar,
                               case$stats$ldetxbarg, FALSE)$value
    analytic <- .Call(case$routine, case$theta, as.numeric(case$stats$n), case$xbar,
                      case$stats$ldetxbarg, TRUE)
    h <- 1e-5
    numeric <- vapply(seq_along(case$theta), function(k) {
      e <- replace(numeric(length(case$theta)), k, h)
      (f(case$theta + e) - f(case$theta - e)) / (2 * h)
    }, 0)
    expect_equal(analytic$value, f(case$theta))
    expect_equal(analytic$gradient, numeric, tolerance = 1e-5)
  }
})

test_that("groups whose status is not ok, or with one observation, are left out and counted", {
  s <- simulate_gamma_population(60, 2.5, 4, 6, 0.25, seed = 9)$stats
  s$status <- rep("ok", nrow(s))
  s$status[c(2, 5)] <- "observation 3 is not finite"
  s$n[7] <- 1L
  prior <- learn_prior(s)
  expect_identical(prior$groups_used, 57L)
  expect_identical(prior$groups_left_out, c(status = 2L, too_small = 1L))
  kept <- s[-c(2, 5, 7), ]
  kept$status <- NULL
  expect_equal(learn_prior(kept)$log_ml, prior$log_ml)
  out <- capture.output(print(prior))
  expect_match(out, "Left out: 2 group(s) with a status other than \"ok\", 1 with fewer than two observations.",
               fixed = TRUE, all = FALSE)
  expect_match(out, "mu0 weighs as much as", all = FALSE)
  expect_match(out, "the typical alpha is", all = FALSE)
})

test_that("a maximum that cannot be told from an edge of the parameter space is reported", {
  set.seed(3)
  n <- sample(5:20, 300, replace = TRUE)
  x <- lapply(n, function(k) rgamma(k, 3, rate = 3 / 2))  # one alpha and one mu for all groups
  shared <- group_stats_table(seq_along(n), n, vapply(x, mean, 0), vapply(x, function(v) mean(log(v)), 0))
  prior <- learn_prior(shared)
  expect_true("kappa_to_infinity" %in% prior$boundary)
  expect_match(capture.output(print(prior)),
               "The maximum is on, or cannot be told from, the boundary: kappa runs to, or cannot be told from, its far edge 8100",
               fixed = TRUE, all = FALSE)
})

test_that("learn_prior refuses what it cannot learn from", {
  s <- simulate_gamma_population(5, 2.5, 4, 6, 0.25, seed = 2)$stats
  s$status <- "bad"
  cases <- list(
    list(stats = data.frame(n = 1), message = "`stats` must be a table of sufficient statistics (from wishart_group_stats(), gamma_group_stats() or group_stats_table())."),
    list(stats = s, message = "no group can inform the prior: 5 group(s) with a status other than \"ok\", 0 with fewer than two observations."))
  for (case in cases) {
    expect_error(learn_prior(case$stats), case$message, fixed = TRUE)
  }
})

test_that("fit_groups() fits every group under a learnt prior, or learns it first", {
  s <- simulate_gamma_population(40, 2.5, 4, 6, 0.25, seed = 4)$stats
  prior <- learn_prior(s)
  set.seed(8)
  pooled <- fit_groups(s, nsamp = 50, prior = prior)
  set.seed(8)
  by_hand <- fit_groups(s, nsamp = 50, mu0 = prior$mu0, kappa = prior$kappa, beta = prior$beta,
                        eta = prior$eta)
  set.seed(8)
  learnt_now <- fit_groups(s, nsamp = 50, prior = "learn")
  expect_s3_class(pooled, "scattershape_groups")
  expect_identical(attr(pooled, "prior"), prior)
  expect_identical(as.data.frame(unclass(pooled))[names(by_hand)], as.data.frame(unclass(by_hand)))
  expect_identical(learnt_now, pooled)
  expect_match(capture.output(print(pooled))[1],
               "^Groups fitted under the prior learnt from 40 group\\(s\\): kappa = ")
  W <- simulate_wishart_population(5, wishart_truth$mu0, 6, 8, 1 / 3, seed = 1)$stats
  cases <- list(
    list(args = list(prior = "lern"), message = "`prior` must be a prior from learn_prior(), or \"learn\" to learn it from these groups."),
    list(args = list(prior = prior, kappa = 2), message = "give the prior either as `prior` or as settings, not both (got `prior` and kappa)."),
    list(args = list(prior = prior, data = W), message = "`prior` was learnt for the gamma model with p = 1; these groups are for the wishart model with p = 3."))
  for (case in cases) {
    args <- list(data = s, nsamp = 10)
    args[names(case$args)] <- case$args
    expect_error(do.call(fit_groups, args), case$message, fixed = TRUE)
  }
})

# Gamma groups from base R, as a statistics table.
gamma_groups <- function(n, draw) {
  x <- lapply(n, draw)
  group_stats_table(seq_along(n), n, vapply(x, mean, 0), vapply(x, function(v) mean(log(v)), 0))
}

test_that("learn_prior converges on small shapes, tiny values, groups at the edge of the support and unbalanced sizes", {
  set.seed(1)
  sizes <- sample(3:30, 150, TRUE)
  cases <- list(
    shape_0.1 = list(n = sizes, draw = function(k) pmax(rgamma(k, 0.1, rate = 0.05), 1e-11)),
    shapes_0.1_to_1 = list(n = sizes, draw = function(k) {
      a <- runif(1, 0.1, 1)
      pmax(rgamma(k, a, rate = a / rgamma(1, 3, 3)), 1e-11)
    }),
    values_near_1e_11 = list(n = sizes, draw = function(k) {
      a <- runif(1, 0.1, 1)
      pmax(rgamma(k, a, rate = a / 1e-9), 1e-11)
    }),
    nearly_constant_groups = list(n = rep(2:4, 40), draw = function(k) rgamma(1, 5, 5) * (1 + 1e-9 * rnorm(k))),
    unbalanced = list(n = c(3000, rep(2, 100), rep(3, 50)), draw = function(k) {
      a <- rgamma(1, 4, 2)
      rgamma(k, a, rate = a / rgamma(1, 5, 5))
    }))
  for (name in names(cases)) {
    set.seed(2)
    s <- gamma_groups(cases[[name]]$n, cases[[name]]$draw)
    prior <- expect_silent(learn_prior(s))
    expect_true(prior$converged, label = name)
    expect_identical(prior$advice, character(0))
    expect_true(is.finite(prior$log_ml), label = name)
  }
})

test_that("a search that does not converge says why in words, naming the edges it ran to", {
  set.seed(6)
  n <- sample(2:30, 200, TRUE)
  # every third group constant to 12 digits (a huge shape), the others of shape 0.3
  x <- lapply(seq_along(n), function(i) {
    if (i %% 3 == 0) 1.5 * (1 + 1e-12 * seq_len(n[i])) else pmax(rgamma(n[i], 0.3, rate = 0.3), 1e-11)
  })
  s <- group_stats_table(seq_along(n), n, vapply(x, mean, 0), vapply(x, function(v) mean(log(v)), 0))
  expect_warning(prior <- learn_prior(s), "^learn_prior did not converge: (kappa|beta|eta) ran to ")
  expect_false(prior$converged)
  expect_match(prior$advice, "The estimates are where the search stopped (the optimiser said: ", fixed = TRUE)
  expect_match(capture.output(print(prior)), "^learn_prior did not converge: ", all = FALSE)
  expect_no_match(prior$advice, "NA/NaN")
})

test_that("a group that cannot be computed is named by the objective", {
  s <- simulate_gamma_population(5, 2.5, 4, 6, 0.25, seed = 2)$stats
  out <- .Call(scattershape:::`_scattershape_prior_objective_gamma`, c(0, 0, 0, 700),
               as.numeric(s$n), s$xbar, s$ldetxbarg, TRUE)
  expect_identical(out$value, -Inf)
  expect_identical(out$failure, "group 1: its gradient is not finite")
  expect_true(all(is.nan(out$gradient)))
  fine <- .Call(scattershape:::`_scattershape_prior_objective_gamma`, c(0, 0, 0, 0),
                as.numeric(s$n), s$xbar, s$ldetxbarg, TRUE)
  expect_null(fine$failure)
})
