# What a user meets at the R level: the shapes of data accepted, the
# messages for the usual mistakes, names, failures as errors, and the
# posterior ecosystem.

test_that("a list of matrices is the same sample as the array", {
  X <- sample_cube(12, 2, seed = 3)
  set.seed(1)
  from_array <- scatter_shape(X, 50)
  set.seed(1)
  from_list <- scatter_shape(lapply(seq_len(12), function(i) X[, , i]), 50)
  expect_identical(from_list$results, from_array$results)
})

test_that("the usual mistakes get messages that say what to do", {
  X <- sample_cube(6, 3, seed = 2)
  bad_symmetry <- X
  bad_symmetry[1, 2, 4] <- bad_symmetry[1, 2, 4] + 1e-6
  minus_identity <- X
  minus_identity[, , 2] <- -diag(3)
  rank_deficient <- X
  set.seed(9)
  for (i in c(3, 5)) rank_deficient[, , i] <- crossprod(matrix(rnorm(6), 2))  # two returns, three assets
  with_nan <- X
  with_nan[2, 2, 6] <- NaN
  cases <- list(
    list(X = data.frame(a = 1:3, b = 4:6),
         message = "`X` is a data frame; pass a p x p x n array or a list of p x p matrices. For per-group covariance matrices of the rows of a data frame `df` with grouping column `g`: simplify2array(lapply(split(df[, columns], df$g), cov))."),
    list(X = diag(3),
         message = "`X` is a single matrix; pass a sample of n >= 2 matrices as a p x p x n array or a list of p x p matrices."),
    list(X = array(1:4 + 0.5, c(1, 1, 4)),
         message = "the observations in `X` are 1 x 1: positive numbers follow the gamma model; use gamma_inference(as.numeric(X))."),
    list(X = bad_symmetry,
         message = "observation 4 of `X` is not symmetric beyond rounding; if the asymmetry is rounding, symmetrise each matrix: (m + t(m)) / 2."),
    list(X = minus_identity,
         message = "observation 2 of `X` is not positive definite (it has a negative eigenvalue); every observation must be a symmetric positive definite matrix."),
    list(X = rank_deficient,
         message = "observations 3 and 5 of `X` are numerically singular (observation 3: smallest pivot"),
    list(X = with_nan, message = "observation 6 of `X` is not finite (NA, NaN or infinite entries)."),
    list(X = list(diag(2), "a"),
         message = "`X` is a list whose elements are not all numeric matrices (element 2)")
  )
  for (case in cases) {
    expect_error(scatter_shape(case$X, 10), case$message, fixed = TRUE)
  }
  expect_error(gamma_inference(precip, 50, 2), "only the data and the number of draws can be given by position",
               fixed = TRUE)
  expect_error(scatter_shape(X, 10, mu0 = diag(3)),
               "a prior mean `mu0` needs its weight: add `kappa`", fixed = TRUE)
  expect_error(gamma_inference(precip, mu0 = 30), "a prior mean `mu0` needs its weight", fixed = TRUE)
  expect_error(gamma_inference(c(1, -2, 3)),
               "observation 2 of `x` is not a positive number; the gamma model takes finite positive numbers.",
               fixed = TRUE)
  expect_error(scatter_shape(X, 10, kapa = 2), "unknown argument: kapa.", fixed = TRUE)
})

test_that("a number after the data is the number of draws", {
  set.seed(1)
  fit <- gamma_inference(precip, 500)
  expect_length(fit$results$alpha_samples, 500)
  expect_identical(attr(fit, "prior")$improper, TRUE)
})

test_that("a failed computation is a classed error, or the native warning and list on request", {
  X <- sample_cube(20, 3, seed = 4)
  err <- tryCatch(scatter_shape(X, tol = 1e-12, max_em_iter = 1L), error = identity)
  expect_s3_class(err, c("scattershape_error", "error", "condition"), exact = TRUE)
  expect_match(conditionMessage(err), "^mode_alphaEM \\(improper prior\\) failed to converge")
  expect_warning(failed <- gamma_inference(c(1, 2), on_failure = "list"), "no interior stationary point")
  expect_named(failed, "error")
})

test_that("row and column names of the observations carry through", {
  returns <- diff(log(EuStockMarkets))[1:200, ]
  weeks <- split(as.data.frame(returns), rep(1:40, each = 5))
  X <- simplify2array(lapply(weeks, function(w) crossprod(as.matrix(w))))
  set.seed(2)
  fit <- scatter_shape(X, 200)
  expect_identical(dimnames(fit$results$mu_samples)[1:2], list(colnames(returns), colnames(returns)))
  expect_identical(rownames(fit$statistics$xbar), colnames(returns))
  expect_true("mu[DAX,SMI]" %in% colnames(as.matrix(fit)))
  expect_true("mu[DAX,SMI]" %in% rownames(summary(fit)$table))
  expect_output(print(fit), "DAX")
})

test_that("the log posteriors take a grid of alpha", {
  s <- wishart_stats(sample_cube(10, 2, seed = 5))
  grid <- c(1, 2.5, 4)
  expect_identical(lfafun_improper(grid, 10, 2, s$xbar, s$ldetxbarg),
                   vapply(grid, function(a) lfafun_improper(a, 10, 2, s$xbar, s$ldetxbarg), 0))
  ldet_muhat <- ldet((10 * s$xbar + diag(2)) / 11)
  expect_identical(lfafun_proper(grid, 10, 2, ldet_muhat, s$ldetxbarg, 0, 1, 1, 1)[2],
                   lfafun_proper(2.5, 10, 2, ldet_muhat, s$ldetxbarg, 0, 1, 1, 1))
  expect_identical(lfafun_gamma(grid, 10, 1.5, 0.2)[3], lfafun_gamma(4, 10, 1.5, 0.2))
})

test_that("fits convert to posterior draws objects and plot with bayesplot", {
  skip_if_not_installed("posterior")
  set.seed(3)
  X <- sample_cube(15, 2, seed = 6)
  dimnames(X) <- list(c("a", "b"), c("a", "b"), NULL)
  fit <- scatter_shape(X, 100)
  df <- posterior::as_draws_df(fit)
  expect_identical(posterior::variables(df), c("alpha", "mu[a,a]", "mu[a,b]", "mu[b,b]"))
  expect_identical(posterior::ndraws(df), 100L)
  rv <- posterior::as_draws_rvars(fit)
  expect_identical(dim(rv$mu), c(2L, 2L))
  expect_equal(unname(posterior::draws_of(rv$mu)[, 1, 2]), fit$results$mu_samples[1, 2, ])
  expect_identical(dim(posterior::as_draws_array(fit)), c(100L, 1L, 4L))
  skip_if_not_installed("bayesplot")
  expect_s3_class(bayesplot::mcmc_hist(fit, pars = "alpha"), "ggplot")
})

test_that("help pages render without raw markdown, and the package cites properly", {
  db <- tools::Rd_db("scattershape")
  skip_if(length(db) == 0, "help pages not installed")
  text <- vapply(db, function(rd) paste(utils::capture.output(tools::Rd2txt(rd, fragment = FALSE)),
                                        collapse = "\n"), character(1))
  expect_false(any(grepl("`", text, fixed = TRUE)))
  expect_false(any(grepl("[fit-methods]", text, fixed = TRUE)))
  expect_false(any(grepl("betaetaalpha", text, fixed = TRUE)))
  expect_match(text[["fit-methods.Rd"]], "95% interval", fixed = TRUE)
  cite <- format(utils::citation("scattershape"), style = "text")
  expect_match(cite, "scattershape developers (2026)", fixed = TRUE)
  expect_false(grepl("????", cite, fixed = TRUE))
})
