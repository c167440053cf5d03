fits <- local({
  set.seed(31)
  X <- stats::rWishart(20, 8, diag(3) / 8)
  x <- rgamma(50, shape = 3)
  list(wishart = scatter_shape(X, nsamp = 300), wishart_proper = scatter_shape(X, kappa = 2, nsamp = 50),
       gamma = gamma_inference(x, nsamp = 300))
})

test_that("fits keep the driver's list and gain a class; error lists do not", {
  expect_s3_class(fits$wishart, c("scattershape_wishart", "scattershape_fit"), exact = TRUE)
  expect_s3_class(fits$gamma, c("scattershape_gamma", "scattershape_fit"), exact = TRUE)
  expect_named(fits$wishart, c("results", "statistics"))
  X <- sample_cube(20, 3, seed = 4)
  failed <- suppressWarnings(scatter_shape(X, tol = 1e-12, max_em_iter = 1L, on_failure = "list"))
  expect_identical(class(failed), "list")
})

test_that("as.matrix has one row per draw: alpha and the distinct entries of mu", {
  draws <- as.matrix(fits$wishart)
  expect_identical(colnames(draws), c("alpha", "mu[1,1]", "mu[1,2]", "mu[1,3]", "mu[2,2]",
                                      "mu[2,3]", "mu[3,3]"))
  expect_identical(dim(draws), c(300L, 7L))
  expect_identical(draws[, "alpha"], fits$wishart$results$alpha_samples)
  expect_identical(draws[, "mu[2,3]"], fits$wishart$results$mu_samples[2, 3, ])
  expect_identical(colnames(as.data.frame(fits$gamma)), c("alpha", "mu"))
  skip_if_not_installed("coda")
  expect_s3_class(coda::as.mcmc(fits$gamma), "mcmc")
})

test_that("summary tabulates the draws", {
  table <- summary(fits$wishart)$table
  draws <- as.matrix(fits$wishart)
  expect_identical(rownames(table), colnames(draws))
  expect_equal(table[, "mean"], colMeans(draws))
  expect_equal(table[, "sd"], apply(draws, 2, sd))
  expect_equal(table[, "q97.5"], apply(draws, 2, quantile, 0.975, names = FALSE))
  expect_equal(table[, "median"], apply(draws, 2, median))
  expect_equal(table[, "mad"], apply(draws, 2, mad))
  # independent draws: the Monte Carlo error of the mean is sd / sqrt(draws)
  expect_equal(table[, "mcse_mean"], apply(draws, 2, sd) / sqrt(300))
  expect_output(print(summary(fits$wishart)), "300 independent draws (effective sample size 300)",
                fixed = TRUE)
})

test_that("print, summary and plot run for every model and prior", {
  for (fit in fits) {
    lines <- capture.output(print(fit))
    expect_lt(length(lines), 25)
    expect_output(print(summary(fit)), "alpha")
    path <- tempfile(fileext = ".png")
    grDevices::png(path)
    expect_silent(plot(fit))
    grDevices::dev.off()
    unlink(path)
  }
  expect_output(print(fits$wishart_proper), "proper \\(beta = 0, eta = 1, kappa = 2, mu0 = identity\\)")
})

test_that("print and summary say when the draws come from direct proposals, and only then", {
  set.seed(32)
  X <- stats::rWishart(20, 8, diag(3) / 8)
  direct <- scatter_shape(X, nsamp = 50, proposal = "direct")
  line <- "Proposals: direct (untruncated Gamma draws, those at or below (p-1)/2 counted as rejections)"
  for (shown in list(capture.output(print(direct)), capture.output(print(summary(direct))))) {
    expect_identical(sum(shown == line), 1L)
  }
  for (fit in fits) {
    expect_false(any(grepl("Proposals", c(capture.output(print(fit)),
                                          capture.output(print(summary(fit)))))))
  }
})
