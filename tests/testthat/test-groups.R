# Many groups: statistics tables, fits from statistics, and the batch.

test_that("fits from the statistics draw what fits from the data draw", {
  X <- sample_cube(20, 3, df = 8, Sigma = diag(3) / 8, seed = 1)
  stats <- wishart_group_stats(list(only = X))
  for (prior in list(list(), list(kappa = 2, beta = 1, mu0 = diag(3) * 0.9))) {
    set.seed(5)
    raw <- do.call(scatter_shape, c(list(X, 300), prior))
    set.seed(5)
    from_stats <- do.call(scatter_shape_from_stats,
                          c(list(stats$n, stats$xbar[[1]], stats$ldetxbarg, 300), prior))
    expect_identical(from_stats$results, raw$results)
    expect_identical(from_stats$statistics$xbar, raw$statistics$xbar)
  }
  set.seed(2)
  x <- rgamma(40, 2)
  g <- gamma_group_stats(list(only = x))
  for (prior in list(list(), list(kappa = 1, mu0 = 3))) {
    set.seed(6)
    raw <- do.call(gamma_inference, c(list(x, 300), prior))
    set.seed(6)
    from_stats <- do.call(gamma_inference_from_stats, c(list(g$n, g$xbar, g$ldetxbarg, 300), prior))
    expect_identical(from_stats$results, raw$results)
  }
})

test_that("statistics of chunks merge into the statistics of the whole", {
  X <- sample_cube(40, 2, seed = 3)
  group <- rep(c("a", "b"), 20)
  whole <- wishart_group_stats(X, group)
  parts <- combine_group_stats(wishart_group_stats(X[, , 1:15], group[1:15]),
                               wishart_group_stats(X[, , 16:40], group[16:40]))
  expect_identical(parts$n, whole$n)
  expect_equal(parts$xbar, whole$xbar, tolerance = 1e-14)
  expect_equal(parts$ldetxbarg, whole$ldetxbarg, tolerance = 1e-14)
  # a table built from sums, as a database query returns them
  sums <- lapply(split(seq_len(40), group), function(i) apply(X[, , i], c(1, 2), sum))
  built <- group_stats_table(c("a", "b"), c(20, 20), lapply(sums, function(s) s / 20),
                             whole$ldetxbarg)
  expect_equal(built$xbar, whole$xbar, tolerance = 1e-14, ignore_attr = TRUE)
})

batch_data <- function() {
  set.seed(11)
  list(X = stats::rWishart(120, 8, diag(3) / 8), group = rep(sprintf("g%02d", 1:12), each = 10))
}

test_that("a batch gives one row per group, and a failed group does not stop it", {
  d <- batch_data()
  set.seed(3)
  table <- fit_groups(d$X, d$group, nsamp = 200, keep = "fits")
  expect_identical(table$group, unique(d$group))
  expect_named(table, c("group", "n", "p", "ahat", "alpha_mean", "alpha_sd", "alpha_q2.5",
                        "alpha_q97.5", "empirical_acpt_rate", "theoretical_acpt_rate", "status",
                        "fit"))
  expect_true(all(table$status == "ok"))
  expect_equal(table$alpha_mean[2], mean(table$fit[[2]]$results$alpha_samples))
  mixed <- list(fine = d$X[, , 1:10], failing = d$X[, , 11:20])
  rows <- fit_groups(mixed, nsamp = 50, tol = 1e-12, max_em_iter = 1L)
  expect_match(rows$status, "^mode_alphaEM \\(improper prior\\) failed to converge")
  expect_true(all(is.na(rows$alpha_mean)))
  x <- rgamma(60, 2)
  gamma_rows <- fit_groups(x, rep(1:3, 20), nsamp = 100)
  expect_identical(gamma_rows$p, rep(1L, 3))
})

test_that("every plan and number of workers gives the same batch", {
  skip_on_cran()
  skip_if_not_installed("future")
  d <- batch_data()
  stats <- wishart_group_stats(d$X, d$group)
  old_plan <- future::plan()
  on.exit(future::plan(old_plan), add = TRUE)
  run <- function() {
    set.seed(3)
    fit_groups(stats, nsamp = 200)
  }
  future::plan(future::sequential)
  reference <- run()
  future::plan(future::multisession, workers = 2)
  expect_identical(run(), reference)
  cluster <- parallel::makePSOCKcluster(2)
  on.exit(parallel::stopCluster(cluster), add = TRUE)
  future::plan(future::cluster, workers = cluster)
  expect_identical(run(), reference)
})
