# What a user of rstanarm, brms, posterior, bayesplot and loo expects of a
# fit: priors on the data's scale, variables matched by name, no argument
# swallowed, predictive checks for matrices and the usual methods.

test_that("a proper prior on mu needs mu0; with mu0 in the data's unit alpha does not depend on the unit", {
  message <- paste0(
    "a proper prior on mu (kappa > 0) needs `mu0`, the prior mean of mu: without it the prior ",
    "would be centred on 1, which is on no data's scale, so that alpha and mu would depend ",
    "on the unit the data were recorded in. Give `mu0` as your guess of mu (a positive number ",
    "in the data's unit, for example the mean of earlier data); mu0 = \"identity\" keeps the ",
    "prior centred on 1 as before; with no guess, learn the prior from many groups with ",
    "learn_prior() and pass it as `prior = `.")
  expect_error(gamma_inference(precip, 50, kappa = 1, beta = 1, eta = 0.2), message, fixed = TRUE)
  expect_error(scatter_shape(stats::rWishart(5, 4, diag(2)), 50, kappa = 1),
               "centred on the identity matrix, which is on no data's scale", fixed = TRUE)
  expect_error(gamma_inference_from_stats(20, 2, 0.5, 50, kappa = 1), message, fixed = TRUE)
  expect_error(fit_groups(rgamma(20, 2), group = rep(1:2, 10), nsamp = 50, kappa = 1), message,
               fixed = TRUE)
  expect_error(gamma_inference(precip, 50, kappa = 1, mu0 = "ones"),
               "`mu0` must be a positive number, or \"identity\" (got \"ones\").", fixed = TRUE)
  set.seed(3)
  X <- stats::rWishart(12, 6, diag(3) / 6)
  units <- list(
    list(fit = function(scale, mu0) gamma_inference(precip * scale, 300, kappa = 1, beta = 1,
                                                     eta = 0.2, mu0 = mu0 * scale),
         mu0 = mean(precip), scales = c(inch = 1, cm = 2.54, mm = 25.4)),
    list(fit = function(scale, mu0) scatter_shape(X * scale, 300, kappa = 2, beta = 1, eta = 0.3,
                                                  mu0 = mu0 * scale),
         mu0 = diag(3), scales = c(unit = 1, thirty = 30, thousandth = 1e-3)))
  for (case in units) {
    alphas <- vapply(case$scales, function(s) {
      set.seed(9)
      fit <- case$fit(s, case$mu0)
      c(fit$results$ahat, mean(fit$results$alpha_samples))
    }, numeric(2))
    expect_equal(alphas[, 2], alphas[, 1], tolerance = 1e-5)
    expect_equal(alphas[, 3], alphas[, 1], tolerance = 1e-5)
  }
  # mu0 = "identity" (or the identity itself) keeps the earlier prior, draw for draw
  set.seed(4)
  named <- scatter_shape(X, 100, kappa = 2, mu0 = "identity")
  set.seed(4)
  matrix_form <- scatter_shape(X, 100, kappa = 2, mu0 = diag(3))
  set.seed(4)
  native <- native_scatter_shape(X, kappa = 2, nsamp = 100L)
  expect_identical(named$results$alpha_samples, matrix_form$results$alpha_samples)
  # the R function fits from the check pass's statistics (Cholesky log-determinants)
  expect_equal(named$results$alpha_samples, native$results$alpha_samples, tolerance = 1e-8)
  expect_identical(prior_summary(named)$value[4], "identity")
})

test_that("a learnt prior as prior = equals its four settings, in every fit and in logml()", {
  set.seed(11)
  groups <- lapply(1:12, function(g) stats::rWishart(8, 2 * runif(1, 3, 6), diag(2) / 8))
  prior <- learn_prior(wishart_group_stats(groups))
  x <- rgamma(30, 2, 0.5)
  gprior <- learn_prior(gamma_group_stats(rgamma(120, rep(runif(12, 1, 4), each = 10)),
                                          group = rep(1:12, each = 10)))
  X <- groups[[1]]
  s <- wishart_stats(X)
  pairs <- list(
    list(function(...) scatter_shape(X, 100, ...), prior),
    list(function(...) scatter_shape_from_stats(8, s$xbar, s$ldetxbarg, 100, ...), prior),
    list(function(...) gamma_inference(x, 100, ...), gprior),
    list(function(...) gamma_inference_from_stats(30, mean(x), mean(log(x)), 100, ...), gprior))
  for (pair in pairs) {
    learnt <- pair[[2]]
    set.seed(5)
    by_prior <- pair[[1]](prior = learnt)
    set.seed(5)
    by_settings <- pair[[1]](mu0 = learnt$mu0, beta = learnt$beta, eta = learnt$eta,
                             kappa = learnt$kappa)
    expect_identical(by_prior$results, by_settings$results)
    expect_identical(logml(by_prior), logml(by_settings))
  }
  improper <- scatter_shape(X, 50)
  expect_identical(logml(improper, prior = prior), logml(scatter_shape(X, 50, prior = prior)))
  expect_error(scatter_shape(X, 50, prior = prior, kappa = 2),
               "give the prior either as `prior` or as settings, not both (got `prior` and kappa).",
               fixed = TRUE)
  expect_error(gamma_inference(x, 50, prior = prior),
               "`prior` was learnt for the wishart model with p = 2; these data are for the gamma model with p = 1.",
               fixed = TRUE)
  expect_error(scatter_shape(X, 50, prior = list(kappa = 2)),
               "`prior` must be a prior from learn_prior() (got a list of length 1).", fixed = TRUE)
})

test_that("variables are matched by name in lists of matrices and in mu0", {
  set.seed(2)
  rows <- lapply(1:6, function(i) iris[sample(150, 25), 1:3])
  ordered <- lapply(rows, cov)
  permuted <- ordered
  permuted[[3]] <- cov(rows[[3]][, c(2, 3, 1)])
  expect_message(fit <- scatter_shape(permuted, 50),
                 "the variables of element 3 of `X` (Sepal.Width, Petal.Length, Sepal.Length) are those of element 1 of `X` in another order; reordered to Sepal.Length, Sepal.Width, Petal.Length.",
                 fixed = TRUE)
  expect_equal(fit$statistics$xbar, scatter_shape(ordered, 50)$statistics$xbar)
  other <- ordered
  other[[4]] <- cov(iris[1:25, c(1, 2, 4)])
  expect_error(scatter_shape(other, 50),
               "the variables of element 4 of `X` (Sepal.Length, Sepal.Width, Petal.Width) are not those of element 1 of `X` (Sepal.Length, Sepal.Width, Petal.Length): Petal.Width not among those; Petal.Length missing.",
               fixed = TRUE)
  mu0 <- diag(c(1, 2, 3), 3)
  dimnames(mu0) <- rep(list(c("Sepal.Length", "Sepal.Width", "Petal.Length")), 2)
  reversed <- mu0[3:1, 3:1]
  set.seed(8)
  expect_message(by_name <- scatter_shape(ordered, 50, kappa = 2, mu0 = reversed),
                 "the variables of `mu0` (Petal.Length, Sepal.Width, Sepal.Length) are those of the observations in another order",
                 fixed = TRUE)
  set.seed(8)
  expect_identical(by_name$results, scatter_shape(ordered, 50, kappa = 2, mu0 = mu0)$results)
  # a batch matches mu0 to its groups' variables as a single fit does
  stats <- wishart_group_stats(simplify2array(ordered), rep(1:2, 3))
  expect_message(by_name <- fit_groups(stats, nsamp = 30, kappa = 2, mu0 = reversed, seed = 4),
                 "the variables of `mu0` (Petal.Length, Sepal.Width, Sepal.Length) are those of the observations in another order",
                 fixed = TRUE)
  expect_identical(by_name, fit_groups(stats, nsamp = 30, kappa = 2, mu0 = mu0, seed = 4))
  # without names nothing changes
  plain <- lapply(ordered, unname)
  expect_silent(scatter_shape(plain, 20, kappa = 2, mu0 = unname(reversed)))
})

test_that("no method swallows an argument; rstanarm's argument names are taken", {
  set.seed(6)
  X <- stats::rWishart(10, 6, diag(2) / 6)
  fit <- scatter_shape(X, 40)
  gfit <- gamma_inference(rgamma(20, 2), 40)
  calls <- list(
    quote(as.matrix(fit, foo = 1)), quote(as.data.frame(fit, foo = 1)), quote(as.array(fit, foo = 1)),
    quote(coef(fit, foo = 1)), quote(print(fit, foo = 1)), quote(summary(fit, foo = 1)),
    quote(print(summary(fit), foo = 1)), quote(simulate(fit, foo = 1)),
    quote(posterior_predict(fit, foo = 1)), quote(log_lik(fit, foo = 1)), quote(nobs(fit, foo = 1)),
    quote(prior_summary(fit, foo = 1)), quote(posterior_interval(fit, foo = 1)))
  for (call in calls) {
    expect_warning(utils::capture.output(eval(call)), "does not use the argument `foo`",
                   class = "scattershape_unused_arguments")
  }
  expect_identical(dim(posterior_predict(fit, draws = 7)), c(7L, 2L, 2L, 10L))
  expect_error(posterior_predict(fit, draws = 7, ndraws = 3),
               "give `ndraws` or its older name `draws`, not both.", fixed = TRUE)
  table <- summary(gfit, probs = c(0.1, 0.9))$table
  expect_identical(colnames(table), c("mean", "median", "sd", "mad", "q10", "q90", "mcse_mean"))
  expect_equal(table["alpha", "q10"], quantile(gfit$results$alpha_samples, 0.1, names = FALSE))
  expect_error(summary(gfit, probs = 2),
               "`probs` must be a vector of probabilities between 0 and 1 (got a number).", fixed = TRUE)
  expect_error(scatter_shape(X, 40, on_failure = "warn"),
               "`on_failure` must be one of \"error\", \"list\" (got \"warn\").", fixed = TRUE)
  expect_error(fit_groups(X, group = rep(1:2, 5), nsamp = 20, keep = TRUE),
               "`keep` must be one of \"summary\", \"fits\" (got a logical value).", fixed = TRUE)
  skip_if_not_installed("loo")
  expect_equal(suppressWarnings(loo::loo(gfit, r_eff = 1))$estimates,
               suppressWarnings(loo::loo(log_lik(gfit), r_eff = rep(1, 20)))$estimates)
  expect_error(loo::loo(gfit, r_eff = c(1, 2)),
               "`r_eff` must be a positive number or 20 positive numbers", fixed = TRUE)
})

test_that("statistics of single matrices, computed natively, match base R", {
  set.seed(7)
  X <- stats::rWishart(6, 5, diag(3))
  statistic <- function(stat, pair = c(1, 2)) scattershape:::spd_statistic(X, stat, pair)
  expect_error(.Call(scattershape:::`_scattershape_spd_statistic`, X, 5L, 1L, 2L),
               "statistic must be 1, 2, 3 or 4", fixed = TRUE)
  expect_equal(statistic("log_det"), apply(X, 3, function(x) determinant(x)$modulus[1]))
  expect_equal(statistic("trace"), apply(X, 3, function(x) sum(diag(x))))
  expect_equal(statistic("condition"),
               apply(X, 3, function(x) diff(range(log(eigen(x, symmetric = TRUE)$values)))))
  expect_equal(statistic("correlation", c(1, 3)), apply(X, 3, function(x) cov2cor(x)[1, 3]))
})

test_that("pp_check draws a predictive check for each statistic and both models", {
  skip_if_not_installed("bayesplot")
  set.seed(12)
  X <- stats::rWishart(15, 6, diag(3) / 6)
  dimnames(X) <- list(c("a", "b", "c"), c("a", "b", "c"), NULL)
  fit <- scatter_shape(X, 60)
  for (stat in c("log_det", "trace", "condition", "correlation")) {
    plot <- bayesplot::pp_check(fit, stat = stat, pair = c("a", "c"), ndraws = 10, seed = 1)
    expect_s3_class(plot, "ggplot")
  }
  expect_identical(plot$labels$x, "correlation of a and c in each matrix")
  expect_s3_class(bayesplot::pp_check(gamma_inference(rgamma(20, 2), 60), ndraws = 10), "ggplot")
  expect_s3_class(bayesplot::pp_check(fit, plotfun = "ecdf_overlay", ndraws = 5), "ggplot")
  expect_error(bayesplot::pp_check(fit, stat = "det"),
               "`stat` must be one of \"log_det\", \"trace\", \"condition\", \"correlation\" (got \"det\").",
               fixed = TRUE)
  expect_error(bayesplot::pp_check(fit, stat = "correlation", pair = c(2, 2)),
               "`pair` must name two different variables of the 3", fixed = TRUE)
  s <- wishart_stats(X)
  expect_error(bayesplot::pp_check(scatter_shape_from_stats(15, s$xbar, s$ldetxbarg, 20)),
               "this fit was made from statistics: a predictive check needs the observations",
               fixed = TRUE)
})

test_that("posterior_interval, waic, loo_compare, update, tidy, glance, rhat and ess_bulk", {
  set.seed(13)
  x <- rgamma(25, 3, 1.5)
  fit <- gamma_inference(x, 400)
  draws <- as.matrix(fit)
  interval <- posterior_interval(fit, prob = 0.8)
  expect_identical(colnames(interval), c("10%", "90%"))
  expect_equal(interval["mu", ], quantile(draws[, "mu"], c(0.1, 0.9)), ignore_attr = TRUE)
  set.seed(1)
  refit <- update(fit, mu0 = 2, kappa = 1, beta = 1, eta = 0.5)
  set.seed(1)
  fresh <- gamma_inference(x, 400, mu0 = 2, kappa = 1, beta = 1, eta = 0.5)
  expect_identical(refit$results, fresh$results)
  expect_identical(attr(refit, "prior"), attr(fresh, "prior"))
  expect_error(update(fit, 3), "give the arguments update() changes by name", fixed = TRUE)
  expect_error(residuals(fit), "every observation has the same expected value, mu", fixed = TRUE)
  skip_if_not_installed("generics")
  tidy <- generics::tidy(fit, conf.int = TRUE, conf.level = 0.8)
  expect_identical(tidy$term, c("alpha", "mu"))
  expect_equal(tidy$estimate, unname(colMeans(draws)))
  expect_equal(tidy$std.error, unname(apply(draws, 2, sd)))
  expect_equal(tidy$conf.low, unname(interval[, 1]))
  glance <- generics::glance(fresh)
  expect_identical(names(glance), c("nobs", "ndraws", "p", "alpha_mode", "prior", "logml",
                                    "acceptance_rate"))
  expect_identical(glance$logml, logml(fresh))
  expect_true(is.na(generics::glance(fit)$logml))
  skip_if_not_installed("loo")
  expect_equal(suppressWarnings(loo::waic(fit))$estimates,
               suppressWarnings(loo::waic(log_lik(fit)))$estimates)
  comparison <- suppressWarnings(loo::loo_compare(fit, refit))
  expect_setequal(rownames(comparison), c("fit", "refit"))
  expect_error(loo::loo_compare(fit, gamma_inference(x[-1], 20)),
               "the fits have different numbers of observations (25, 24)", fixed = TRUE)
  skip_if_not_installed("posterior")
  rhat <- posterior::rhat(fit)
  expect_named(rhat, c("alpha", "mu"))
  expect_equal(rhat[["alpha"]], posterior::rhat(matrix(draws[, "alpha"], ncol = 1)))
  expect_equal(posterior::ess_bulk(fit)[["mu"]], posterior::ess_bulk(matrix(draws[, "mu"], ncol = 1)))
})
