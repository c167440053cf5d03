# Many groups: statistics tables, fits from statistics, and the batch.

test_that("fits from the statistics draw what fits from the data draw", {
  X <- sample_cube(20, 3, df = 8, Sigma = diag(3) / 8, seed = 1)
  stats <- wishart_stats(X)
  for (prior in list(list(), list(kappa = 2, beta = 1, mu0 = diag(3) * 0.9))) {
    set.seed(5)
    raw <- do.call(scatter_shape, c(list(X, 300), prior))
    set.seed(5)
    from_stats <- do.call(scatter_shape_from_stats,
                          c(list(20, stats$xbar, stats$ldetxbarg, 300), prior))
    expect_identical(from_stats$results, raw$results)
    expect_identical(from_stats$statistics$xbar, raw$statistics$xbar)
  }
  small <- wishart_stats(X * 1e-4)
  expect_warning(scatter_shape_from_stats(20, small$xbar, small$ldetxbarg, 10, kappa = 1,
                                          mu0 = "identity"),
                 class = "scattershape_prior_scale_warning")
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
  # an empty shard (a page or a subject with no groups) changes nothing
  first <- wishart_group_stats(X[, , 1:15], group[1:15])
  second <- wishart_group_stats(X[, , 16:40], group[16:40])
  expect_identical(combine_group_stats(whole[0, ], first, second), parts)
  expect_identical(nrow(combine_group_stats(whole[0, ], whole[0, ])), 0L)
  g <- gamma_group_stats(c(1, 2, 3, 4), c(1, 1, 2, 2))
  expect_identical(combine_group_stats(g[0, ], g, g[0, ]), combine_group_stats(g))
})

test_that("the one pass gives each group's statistics and each observation's log-determinant", {
  X <- sample_cube(30, 3, seed = 8)
  group <- rep(c("b", "a", "c"), 10)
  table <- wishart_group_stats(X, group)
  expect_identical(table$group, c("a", "b", "c"))
  expect_identical(table$n, c(10L, 10L, 10L))
  for (g in table$group) {
    reference <- wishart_stats(X[, , group == g])
    expect_equal(table$xbar[[which(table$group == g)]], reference$xbar, tolerance = 1e-14)
    expect_equal(table$ldetxbarg[table$group == g], reference$ldetxbarg, tolerance = 1e-13)
  }
  expect_equal(scattershape:::observation_log_dets(X),
               apply(X, 3, function(m) as.numeric(determinant(m)$modulus)), tolerance = 1e-13)
  x <- rgamma(20, 3)
  g <- gamma_group_stats(x, rep(1:2, 10))
  expect_equal(g$xbar, as.vector(tapply(x, rep(1:2, 10), mean)), tolerance = 1e-15)
  expect_equal(g$ldetxbarg, as.vector(tapply(log(x), rep(1:2, 10), mean)), tolerance = 1e-15)
})

test_that("a bad group becomes its status, named and explained, and never stops the table", {
  X <- sample_cube(40, 2, seed = 5)
  group <- rep(c("nan", "asym", "indef", "singular", "same", "fine"), length.out = 40)
  at <- function(g, k) which(group == g)[k]
  X[1, 1, at("nan", 2)] <- NA
  X[1, 2, at("asym", 3)] <- X[1, 2, at("asym", 3)] + 1e-3
  X[, , at("indef", 1)] <- diag(c(1, -1))
  X[, , at("singular", 4)] <- matrix(1, 2, 2)
  for (k in which(group == "same")) X[, , k] <- diag(2)
  table <- wishart_group_stats(X, group)
  status <- setNames(table$status, table$group)
  expect_identical(status[c("nan", "asym", "indef", "fine")], c(
    nan = "observation 2 of the group is not finite (NA, NaN or infinite entries)",
    asym = "observation 3 of the group is not symmetric beyond rounding; if the asymmetry is rounding, symmetrise each matrix: (m + t(m)) / 2",
    indef = "observation 1 of the group is not positive definite (it has a negative eigenvalue); every observation must be a symmetric positive definite matrix",
    fine = "ok"))
  expect_identical(status[["singular"]], paste(
    "observation 4 of the group is numerically singular (smallest pivot 0 relative to its",
    "diagonal; numerical rank 1 of 2; variable 2 is (nearly) a linear combination of variable 1):",
    "it cannot be factorised in double precision. Possible causes: too few underlying",
    "observations (a covariance matrix of k observations has rank at most k - 1), a collinear",
    "variable, or a shape near its lower bound (p - 1)/2"))
  expect_identical(status[["same"]], "all 6 observations of the group are identical, which leaves the shape without information: check for a data-loading error (the same observation repeated)")
  expect_true(all(is.na(table$ldetxbarg[table$status != "ok"])))
  rows <- fit_groups(table, nsamp = 50)
  # The batch keeps the table's sentence as its message, under a short code.
  expect_identical(rows$message, ifelse(table$status == "ok", "", table$status))
  codes <- c(asym = "not symmetric", fine = "ok", indef = "not positive definite",
             nan = "not finite", same = "identical", singular = "singular")
  expect_identical(rows$status, unname(codes[rows$group]))
  expect_false(is.na(rows$alpha_mean[rows$group == "fine"]))
  # the gamma model: zeros, NA and identical values, as in R's own data
  sprays <- fit_groups(InsectSprays$count, InsectSprays$spray, nsamp = 50)
  expect_identical(sprays$status[sprays$group %in% c("A", "B", "F")], rep("ok", 3))
  zeros <- which(InsectSprays$count[InsectSprays$spray == "C"] == 0)
  expect_identical(sprays$message[sprays$group == "C"], sprintf(
    "observations %s and %d of the group are not positive numbers; the gamma model takes finite positive numbers",
    paste(utils::head(zeros, -1), collapse = ", "), zeros[length(zeros)]))
  expect_identical(sprays$status[sprays$group == "C"], "not positive")
  ozone <- gamma_group_stats(airquality$Ozone, airquality$Month)
  missing <- which(is.na(airquality$Ozone[airquality$Month == 5]))
  expect_identical(ozone$status[1], sprintf(
    "observations %s and %d of the group are not finite (NA, NaN or infinite entries)",
    paste(utils::head(missing, -1), collapse = ", "), missing[length(missing)]))
  expect_error(gamma_inference(rep(2, 10)), "all 10 observations of `x` are identical", fixed = TRUE)
  expect_error(wishart_group_stats(X, replace(group, c(3, 9), NA)),
               "`group` is NA for 2 observations: give every observation a group, or drop those observations.",
               fixed = TRUE)
})

test_that("positive definiteness is judged on the correlation scale", {
  base <- sample_cube(10, 3, seed = 12)
  rescale <- function(X, d) array(apply(X, 3, function(m) diag(d) %*% m %*% diag(d)), dim(X))
  for (d in list(c(1e-6, 1, 1e6), c(1e3, 1, 1e-3))) {
    X <- rescale(base, d)
    set.seed(1)
    scaled <- scatter_shape(X, 20)
    set.seed(1)
    expect_equal(scaled$results$ahat, scatter_shape(base, 20)$results$ahat, tolerance = 1e-7)
    singular <- base
    singular[, , 2] <- tcrossprod(c(1, 2, 3)) + tcrossprod(c(0, 1, 1))
    expect_error(scatter_shape(rescale(singular, d), 20), "observation 2 of `X` is numerically singular",
                 fixed = TRUE)
  }
})

test_that("tables refuse statistics that no sample can give, naming the group", {
  I <- diag(2)
  cases <- list(
    error_case("group \"b\": `n` must be a whole number >= 1.",
               c("a", "b"), c(10, 12.9), list(I, I), c(-0.1, -0.1)),
    error_case("groups \"a\", \"b\": `n` must be a whole number >= 1.",
               c("a", "b"), c(-5, NA), list(I, I), c(-0.1, -0.1)),
    error_case("group \"b\": the mean matrix `xbar` is not positive definite.",
               c("a", "b"), c(5, 5), list(I, diag(c(1, -1))), c(-0.1, -0.1)),
    error_case("`xbar` must be a list of numeric p x p matrices, a p x p x G array, or a numeric vector (gamma model).",
               "a", 5, list(matrix("1", 2, 2)), -0.1),
    error_case("group \"a\": the mean log-determinant exceeds the log-determinant of the mean, which no sample can give: check how the statistics were computed.",
               "a", 5, list(I), 0.5),
    error_case("group \"a\": the mean log exceeds the log of the mean, which no sample can give: check how the statistics were computed.",
               "a", 5, 2, log(2) + 0.01)
  )
  expect_errors_exactly(group_stats_table, cases)
  expect_error(scatter_shape_from_stats(12.9, I, -0.1), "n must be a whole number (got 12.9)",
               fixed = TRUE)
  expect_error(scatter_shape_from_stats(10, I, 0.5, kappa = 1, beta = 1, mu0 = "identity"),
               "the mean log-determinant exceeds the log-determinant of the mean", fixed = TRUE)
  expect_error(gamma_inference_from_stats(10, 2, 1, kappa = 1, mu0 = 1),
               "the mean log exceeds the log of the mean", fixed = TRUE)
  w <- wishart_group_stats(sample_cube(6, 2, seed = 1), rep(1:2, 3))
  expect_error(combine_group_stats(w, gamma_group_stats(c(1, 2, 3), c(1, 1, 2))),
               "the tables are of different models or dimensions (wishart 2, gamma 1)", fixed = TRUE)
  expect_error(combine_group_stats(w, wishart_group_stats(sample_cube(4, 3), rep(1:2, 2))),
               "(wishart 2, wishart 3)", fixed = TRUE)
  expect_error(combine_group_stats(), "give at least one table of statistics to combine.",
               fixed = TRUE)
  X <- sample_cube(6, 2, seed = 2)
  X[1, 1, 5] <- NaN
  merged <- combine_group_stats(wishart_group_stats(X[, , 1:3], rep("a", 3)),
                                wishart_group_stats(X[, , 4:6], rep("a", 3)))
  expect_identical(merged$status, "observation 2 of the group is not finite (NA, NaN or infinite entries)")
  expect_identical(merged$n, 6L)
})

batch_data <- function() {
  set.seed(11)
  list(X = stats::rWishart(120, 8, diag(3) / 8), group = rep(sprintf("g%02d", 1:12), each = 10))
}

test_that("a batch gives one row per group with the posterior of each, and a failed group does not stop it", {
  d <- batch_data()
  set.seed(3)
  table <- fit_groups(d$X, d$group, nsamp = 200, keep = "fits")
  expect_identical(table$group, unique(d$group))
  expect_named(table, c("group", "n", "p", "ahat", "alpha_mean", "alpha_sd", "alpha_q2.5",
                        "alpha_q50", "alpha_q97.5", "empirical_acpt_rate",
                        "theoretical_acpt_rate", "mu_mean", "mu_q2.5", "mu_q50", "mu_q97.5",
                        "status", "message", "fit"))
  expect_true(all(table$status == "ok"))
  draws <- table$fit[[2]]$results
  expect_equal(table$alpha_mean[2], mean(draws$alpha_samples), tolerance = 1e-15)
  expect_equal(table$alpha_sd[2], sd(draws$alpha_samples), tolerance = 1e-12)
  expect_equal(c(table$alpha_q2.5[2], table$alpha_q50[2], table$alpha_q97.5[2]),
               unname(quantile(draws$alpha_samples, c(0.025, 0.5, 0.975))), tolerance = 1e-15)
  # The exact mean of mu given alpha, averaged over the alpha draws (n = 10,
  # p = 3, improper prior).
  alpha <- draws$alpha_samples
  expect_equal(table$mu_mean[[2]], table$fit[[2]]$statistics$muhat * mean(10 * alpha / (10 * alpha - 2)),
               tolerance = 1e-14, ignore_attr = TRUE)
  set.seed(3)
  summary_only <- fit_groups(d$X, d$group, nsamp = 200)
  plain <- function(t) {
    t <- as.data.frame(t)
    attributes(t) <- attributes(t)[c("names", "row.names", "class")]
    t
  }
  expect_identical(plain(summary_only), plain(table)[names(summary_only)])
  set.seed(4)
  direct <- fit_groups(d$X, d$group, nsamp = 200, proposal = "direct", keep = "fits")
  expect_identical(attr(direct$fit[[1]], "proposal"), "direct")
  expect_equal(direct$alpha_mean[3], mean(direct$fit[[3]]$results$alpha_samples), tolerance = 1e-15)
  set.seed(4)
  expect_identical(plain(fit_groups(d$X, d$group, nsamp = 200, proposal = "direct", chunk_size = 5)),
                   plain(direct)[names(summary_only)])
  mixed <- list(fine = d$X[, , 1:10], failing = d$X[, , 11:20])
  rows <- fit_groups(mixed, nsamp = 50, tol = 1e-12, max_em_iter = 1L)
  expect_match(rows$message, "^mode_alphaEM \\(improper prior\\) failed to converge")
  expect_identical(rows$status, rep("no convergence", 2))
  expect_true(all(is.na(rows$alpha_mean)))
  x <- rgamma(60, 2)
  gamma_rows <- fit_groups(x, rep(1:3, 20), nsamp = 100)
  expect_identical(gamma_rows$p, rep(1L, 3))
  expect_type(gamma_rows$mu_mean, "double")
  expect_error(fit_groups(d$X, d$group, kapa = 1),
               "unknown setting: kapa; the settings of the wishart model are mu0, beta, eta, kappa, tol, max_em_iter, max_nr_iter, proposal.",
               fixed = TRUE)
  expect_error(fit_groups(d$X, d$group, tol = -1), "tol must be > 0 (got -1.000000)", fixed = TRUE)
  empty <- fit_groups(wishart_group_stats(d$X, d$group)[0, ])
  expect_identical(nrow(empty), 0L)
  expect_named(empty, names(summary_only))
})

test_that("every plan and number of workers gives the same batch", {
  skip_on_cran()
  skip_if_not_installed("future")
  d <- batch_data()
  stats <- wishart_group_stats(d$X, d$group)
  old_plan <- future::plan()
  on.exit(future::plan(old_plan), add = TRUE)
  run <- function(chunk_size = NULL) {
    set.seed(3)
    fit_groups(stats, nsamp = 200, chunk_size = chunk_size)
  }
  future::plan(future::sequential)
  reference <- run()
  expect_identical(run(chunk_size = 5), reference)
  future::plan(future::multisession, workers = 2)
  expect_identical(run(), reference)
  expect_identical(run(chunk_size = 1), reference)
  cluster <- parallel::makePSOCKcluster(2)
  on.exit(parallel::stopCluster(cluster), add = TRUE)
  future::plan(future::cluster, workers = cluster)
  expect_identical(run(), reference)
})

test_that("only a chunk's own rows travel to its worker", {
  skip_on_cran()
  d <- batch_data()
  stats <- wishart_group_stats(d$X, d$group)
  old <- options(future.globals.maxSize = as.numeric(object.size(stats)) / 2)
  on.exit(options(old), add = TRUE)
  old_plan <- future::plan(future::sequential)
  on.exit(future::plan(old_plan), add = TRUE)
  expect_error(future::value(future::future(nrow(stats))), "exceeds the maximum allowed size")
  set.seed(3)
  small <- fit_groups(stats, nsamp = 50, chunk_size = 2)
  expect_true(all(small$status == "ok"))
})

test_that("a node of a cluster object that dies loses nothing: its chunks are refitted here", {
  skip_on_cran()
  skip_on_os("windows")
  d <- batch_data()
  stats <- wishart_group_stats(d$X, d$group)[1:8, ]
  cluster <- parallel::makePSOCKcluster(2)
  # one node is dead by the end: stop the others quietly
  on.exit(try(suppressWarnings(parallel::stopCluster(cluster)), silent = TRUE), add = TRUE)
  old_plan <- future::plan(future::cluster, workers = cluster)
  on.exit(future::plan(old_plan), add = TRUE)
  victim <- parallel::clusterCall(cluster, Sys.getpid)[[1]]
  set.seed(3)
  future::plan(future::sequential)
  reference <- fit_groups(stats, nsamp = 50, chunk_size = 2)
  future::plan(future::cluster, workers = cluster)
  tools::pskill(victim, tools::SIGKILL)
  Sys.sleep(0.5)
  set.seed(3)
  expect_warning(survived <- fit_groups(stats, nsamp = 50, chunk_size = 2),
                 "cluster object you made, which cannot be repaired here")
  expect_identical(survived$status, rep("ok", 8))
  expect_identical(survived$alpha_mean, reference$alpha_mean)
  expect_gt(length(attr(survived, "refitted")), 0)
})
