# A single fit reads its data once (the check pass computes the statistics
# the fit runs from) and keeps the caller's data, never a copy.

test_that("scatter_shape() and gamma_inference() never copy data that are already double", {
  skip_if_not(capabilities("profmem"))
  X <- sample_cube(40, 3, seed = 2)
  x <- rgamma(50, 3)
  for (case in list(list(data = X, fit = function(d) scatter_shape(d, 20L)),
                    list(data = x, fit = function(d) gamma_inference(d, 20L)))) {
    data <- case$data
    address <- tracemem(data)
    copies <- capture.output(fit <- case$fit(data))
    untracemem(data)
    expect_false(any(grepl("tracemem", copies)))
    # the fit keeps the caller's object itself
    expect_identical(tracemem(attr(fit, "data")), address)
    untracemem(data)
  }
})

test_that("the R drivers fit from the statistics of the check pass", {
  X <- sample_cube(30, 3, seed = 4)
  pass <- scattershape:::observation_pass(X)
  set.seed(2)
  fit <- scatter_shape(X, 100L, kappa = 2, mu0 = "identity")
  set.seed(2)
  from_stats <- scatter_shape_from_stats(30, pass$xbar[, , 1], pass$ldetxbarg, 100L, kappa = 2,
                                         mu0 = "identity")
  expect_identical(fit$results[c("alpha_samples", "mu_samples")],
                   from_stats$results[c("alpha_samples", "mu_samples")])
  # the statistics agree with the LU route of wishart_stats() to rounding
  s <- wishart_stats(X)
  expect_equal(pass$ldetxbarg, s$ldetxbarg, tolerance = 1e-13)
  expect_equal(pass$xbar[, , 1], s$xbar, tolerance = 1e-15)
  x <- rgamma(40, 2)
  set.seed(3)
  g <- gamma_inference(x, 100L)
  set.seed(3)
  gamma_pass <- scattershape:::positive_number_pass(x)
  g_stats <- gamma_inference_from_stats(40, gamma_pass$xbar, gamma_pass$ldetxbarg, 100L)
  expect_identical(g$results[c("alpha_samples", "mu_samples")],
                   g_stats$results[c("alpha_samples", "mu_samples")])
  # what methods read from the fit still works
  expect_named(fit, c("results", "statistics"))
  expect_named(fit$results, c("alpha_samples", "mu_samples", "ahat", "theoretical_acpt_rate",
                              "empirical_acpt_rate"))
  expect_identical(attr(fit, "data"), X)
  expect_equal(dim(log_lik(fit)), c(100L, 30L))
})
