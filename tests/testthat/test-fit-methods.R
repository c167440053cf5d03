fits <- local({
  set.seed(31)
  X <- stats::rWishart(20, 8, diag(3) / 8)
  x <- rgamma(50, shape = 3)
  list(wishart = scatter_shape(X, nsamp = 300), wishart_proper = scatter_shape(X, kappa = 2, mu0 = "identity", nsamp = 50),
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
  expect_output(print(fits$wishart_proper),
                "Prior: alpha improper (beta = 0); mu centred on mu0 = the identity, kappa = 2 pseudo-observations",
                fixed = TRUE)
  expect_output(print(summary(fits$wishart)), "Prior: improper (the default: beta = 0, eta = 1, kappa = 0)",
                fixed = TRUE)
})

test_that("the prior is listed setting by setting, given or default, with what it means", {
  set.seed(2)
  X <- sample_cube(15, 2)
  cases <- list(
    list(fit = fits$wishart_proper, value = c("0", "1", "2", "identity"),
         source = c("default", "default", "given", "given"), alpha = "alpha: improper (beta = 0)"),
    list(fit = scatter_shape(X, 50, kappa = 1, mu0 = diag(2), beta = 2, eta = 0.5),
         value = c("2", "0.5", "1", "<2 x 2 matrix>"), source = rep("given", 4),
         alpha = "alpha: proper, alpha - 0.5 ~ Gamma(shape 2, rate 1)"),
    # eta = 0 leaves x^(beta - 1), whose integral is infinite: accepted, and said so
    list(fit = scatter_shape(X, 50, kappa = 1, beta = 2, eta = 0, mu0 = "identity"),
         value = c("2", "0", "1", "identity"), source = c("given", "given", "given", "given"),
         alpha = "alpha: improper (eta = 0)"),
    list(fit = gamma_inference(precip, 50, mu0 = 30, kappa = 1),
         value = c("0", "1", "1", "30"), source = c("default", "default", "given", "given"),
         alpha = "alpha: improper (beta = 0)")
  )
  for (case in cases) {
    table <- prior_summary(case$fit)
    expect_s3_class(table, "scattershape_prior_summary")
    expect_identical(table$parameter, c("beta", "eta", "kappa", "mu0"))
    expect_identical(table$value, case$value)
    expect_identical(table$source, case$source)
    expect_identical(attr(table, "alpha"), case$alpha)
    expect_true(all(nzchar(table$meaning)))
    expect_output(print(case$fit), sub("alpha: ", "Prior: alpha ", case$alpha), fixed = TRUE)
  }
  expect_output(print(prior_summary(fits$gamma)), "Prior: improper", fixed = TRUE)
  expect_error(logml(cases[[3]]$fit), "fit with beta > 0, eta > 0 and kappa >= 1", fixed = TRUE)
  skip_if_not_installed("rstantools")
  expect_identical(prior_summary, rstantools::prior_summary)
  expect_identical(rstantools::prior_summary(fits$gamma), prior_summary(fits$gamma))
})

test_that("a prior centred on the identity by mu0 = \"identity\" warns when far from the data's scale", {
  set.seed(5)
  small <- stats::rWishart(30, 8, diag(2) * 1e-4 / 8)  # mean log-eigenvalue ln(1e-4) = -9.2
  near <- stats::rWishart(30, 8, diag(2) * 50 / 8)      # ln(50) = 3.9 < ln(100)
  expect_warning(scatter_shape(small, 50, kappa = 1, mu0 = "identity"),
                 class = "scattershape_prior_scale_warning")
  expect_warning(scatter_shape(small, 50, kappa = 1, mu0 = "identity"),
                 "the mean log-eigenvalue of the sample mean is -9.", fixed = TRUE)
  expect_warning(gamma_inference(rgamma(30, 2, 1e3), 50, kappa = 1, mu0 = "identity"),
                 class = "scattershape_prior_scale_warning")
  quiet <- list(quote(scatter_shape(small, 50, kappa = 1, mu0 = diag(2) * 1e-4)),
                quote(scatter_shape(small, 50)),
                quote(scatter_shape(near, 50, kappa = 1, mu0 = "identity")),
                quote(gamma_inference(rgamma(30, 2, 1e3), 50, kappa = 1, mu0 = 2e-3)))
  for (call in quiet) expect_no_warning(eval(call))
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
