test_that("wishart_hello prints its line and returns the integer 0", {
  expect_output(value <- wishart_hello(),
                "^scattershape: compiled code loaded successfully\\.$")
  expect_identical(value, 0L)
})

# The registered routine itself, as a direct caller reaches it.
native <- function(routine) {
  symbol <- getNativeSymbolInfo(paste0("_scattershape_", routine), "scattershape")
  function(...) .Call(symbol, ...)
}

test_that("the first fourteen routines convert arguments with Rcpp's own messages", {
  expect_errors_exactly(native("lgammap_export"), list(
    error_case("Expecting a single value: [extent=2].", c(1, 2), 2),
    error_case("Not compatible with requested type: [type=character; target=double].", "a", 2)
  ))
  expect_error(native("ldet")(c(1, 2, 3, 4)), "Not a matrix.", fixed = TRUE)
  expect_error(native("wishart_stats")(diag(2)),
               "Error converting object to arma::Cube<T>:\nInput array must have exactly 3 dimensions.\n",
               fixed = TRUE)
  expect_identical(ldet(diag(2L)), 0)  # integer matrices are coerced
})

test_that("the R functions name the argument of the wrong kind, and what was given", {
  X <- sample_cube(6, 2)
  cases <- list(
    list(quote(lgammap(c(1, 2), 2)), "`a` must be a single number (got a numeric vector of length 2)"),
    list(quote(lgammap("a", 2)), "`a` must be a single number (got a string)"),
    list(quote(ldet(c(1, 2, 3, 4))), "`A` must be a numeric matrix (got a numeric vector of length 4)"),
    list(quote(wishart_stats(diag(2))), "`X` must be a p x p x n numeric array (got a 2 x 2 numeric matrix)"),
    list(quote(lfafun_improper(3, c(5L, 6L), 2L, diag(2), 0)),
         "`n` must be a single whole number (got an integer vector of length 2)"),
    list(quote(lfafun_improper(3, 5L, 2L, 1:4, 0)),
         "`xbar` must be a 2 x 2 numeric matrix (got an integer vector of length 4)"),
    list(quote(mode_alphaEM(10, 2.5, diag(2), 0)), "p must be a whole number (got 2.5)"),
    list(quote(mode_alphaEM(10, 2, diag(2), 0, mu0 = 1, kappa = 1)),
         "`mu0` must be NULL or a 2 x 2 numeric matrix (got a number)"),
    list(quote(mode_alphaEM(10, 2, diag(2), 0, verbose = "yes")),
         "`verbose` must be TRUE or FALSE (got a string)"),
    list(quote(rejection_sampler("a", 1, 1, 1, 2L, 5L, diag(2), 0)),
         "`ahat` must be a single number (got a string)"),
    list(quote(lfafun_gamma(2, 10, 2, 0.5, mu0 = list(1))),
         "`mu0` must be a single number (got a list of length 1)"),
    list(quote(mode_alphaEM_gamma(10, 2, 0.5, max_em_iter = 1:2)),
         "`max_em_iter` must be a single whole number (got an integer vector of length 2)"),
    list(quote(rejection_sampler_gamma(10, 2, 0.5, 2, -5, nsamp = 2.5)),
         "nsamp must be a whole number (got 2.5)"),
    list(quote(scatter_shape(X, mu0 = 1, kappa = 1)),
         "`mu0` must be NULL or a 2 x 2 numeric matrix (got a number)"),
    list(quote(scatter_shape(X, tol = "small")), "`tol` must be a single number (got a string)"),
    list(quote(gamma_inference(precip, mu0 = c(1, 2), kappa = 1)),
         "`mu0` must be a single number (got a numeric vector of length 2)"),
    list(quote(gamma_inference(precip, verbose = 1)), "`verbose` must be TRUE or FALSE (got a number)"),
    list(quote(rwishart(3, 2, 5, 1:4)),
         "`Sigma` must be a 2 x 2 numeric matrix (got an integer vector of length 4)"),
    list(quote(rwishart(10, 5, diag(2))),
         "rwishart() takes (n, p, nu, Sigma), where stats::rWishart() takes (n, df, Sigma): for this call write rwishart(10, 2, 5, Sigma).")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, label = deparse(case[[1]]))
  }
  # A missing value of the right kind is the native routine's to refuse.
  expect_error(mode_alphaEM_gamma(10, 2, 0.5, verbose = NA), "verbose must be TRUE or FALSE (got NA)",
               fixed = TRUE)
})

test_that("the newer routines name the argument and what they expected in every conversion", {
  xbar <- diag(3)
  cases <- list(
    list("scatter_shape_stats", list(10, 2, 0.5, NULL, 0, 1, 0, 10L, 1e-8, FALSE, 100L, 50L),
         "`xbar` must be a numeric matrix (got a number)"),
    list("scatter_shape_stats", list(10, xbar, 0.5, 1, 0, 1, 1, 10L, 1e-8, FALSE, 100L, 50L),
         "`mu0` must be NULL or a 3 x 3 numeric matrix (got a number)"),
    list("scatter_shape_stats", list(10.5, xbar, 0.5, NULL, 0, 1, 0, 10L, 1e-8, FALSE, 100L, 50L),
         "n must be a whole number (got 10.5)"),
    list("scatter_shape_stats", list(10, xbar, 0.5, NULL, 0, 1, 0, 10L, c(1, 2), FALSE, 100L, 50L),
         "`tol` must be a single number (got a numeric vector of length 2)"),
    list("gamma_inference_stats", list(10, 2, 0.5, c(1, 2), 0, 1, 1, 10L, 1e-8, FALSE, 100L),
         "`mu0` must be a single number (got a numeric vector of length 2)"),
    list("gamma_inference_stats", list(10, 2, 0.5, 1, 0, 1, 0, 10L, 1e-8, "no", 100L),
         "`verbose` must be TRUE or FALSE (got a string)"),
    list("dwishart_log", list(diag(2), 3, diag(2)),
         "`X` must be a p x p x n numeric array (got a 2 x 2 numeric matrix)"),
    list("dwishart_log", list(array(diag(2), c(2, 2, 1)), "3", diag(2)),
         "`nu` must be a numeric vector (got a string)"),
    list("dwishart_log", list(array(diag(2), c(2, 2, 1)), 3, 1),
         "`Sigma` must be a 2 x 2 numeric matrix (got a number)"),
    list("log_lik_wishart", list(list(3), array(diag(2), c(2, 2, 1)), array(diag(2), c(2, 2, 1))),
         "`alpha` must be a numeric vector (got a list of length 1)"),
    list("log_lik_wishart", list(3, array(diag(2), c(2, 2, 1)), diag(2)),
         "`X` must be a 2 x 2 x n numeric array (got a 2 x 2 numeric matrix)"),
    list("predictive_wishart", list(3, diag(2), 1L),
         "`mu` must be a p x p x n numeric array (got a 2 x 2 numeric matrix)"),
    list("predictive_wishart", list(3, array(diag(2), c(2, 2, 1)), NULL),
         "`n` must be a single whole number (got NULL)"),
    list("logml_wishart", list(10, xbar, 0.5, diag(2)[1, ], 1, 1, 1),
         "`mu0` must be NULL or a 3 x 3 numeric matrix (got a numeric vector of length 2)"),
    list("log_lik_gamma", list(2, 1, factor("a")), "`x` must be a numeric vector (got a factor)"),
    list("logml_gamma", list(10, 2, 0.5, 1, 1, 1, TRUE),
         "`kappa` must be a single number (got a logical value)")
  )
  for (case in cases) {
    expect_error(do.call(native(case[[1]]), case[[2]]), case[[3]], fixed = TRUE,
                 label = case[[1]])
  }
})

test_that("errors inside a routine arrive as R errors with the routine's message", {
  err <- tryCatch(lgammap(0.5, 3), error = identity)
  expect_s3_class(err, "error")
  expect_identical(conditionMessage(err), "a must be > (p-1)/2")
})

test_that("only the registered routines are reachable from R", {
  dll <- getLoadedDLLs()[["scattershape"]]
  expect_false(dll[["dynamicLookup"]])
  routines <- getDLLRegisteredRoutines(dll)$.Call
  arities <- vapply(routines, function(r) r$numParameters, integer(1))
  expected <- c(wishart_hello = 0L, rwishart = 4L, lgammap_export = 2L, ldet = 1L,
                wishart_stats = 1L, lfafun_improper = 5L, lfafun_proper = 9L,
                mode_alphaEM = 12L, rejection_sampler = 13L, scatter_shape = 10L,
                lfafun_gamma = 8L, mode_alphaEM_gamma = 10L,
                rejection_sampler_gamma = 10L, gamma_inference = 9L, scatter_shape_stats = 12L,
                gamma_inference_stats = 11L, dwishart_log = 3L, log_lik_wishart = 3L,
                predictive_wishart = 3L, spd_statistic = 4L, logml_wishart = 7L, log_lik_gamma = 3L,
                logml_gamma = 7L,
                wishart_group_pass = 4L, gamma_group_pass = 3L, wishart_table_check = 3L,
                gamma_table_check = 3L, matrices_of_cube = 2L, fit_wishart_chunk = 14L,
                fit_gamma_chunk = 12L,
                rejection_sampler_direct = 13L, scatter_shape_direct = 10L,
                scatter_shape_stats_direct = 12L,
                prior_start_wishart = 3L, prior_objective_wishart = 5L,
                prior_start_gamma = 3L, prior_objective_gamma = 5L,
                prior_curvature_wishart = 4L, prior_curvature_gamma = 4L,
                mu_posterior_mean = 3L, streams_for_labels = 2L, streams_for_keys = 2L,
                shared_shape_wishart = 5L, shared_shape_gamma = 5L, shared_logml_wishart = 4L,
                shared_logml_gamma = 4L, compare_samples_wishart = 4L,
                compare_samples_gamma = 4L, shared_alpha_posterior_wishart = 5L,
                shared_alpha_posterior_gamma = 5L)
  registered <- stats::setNames(arities, sub("^_scattershape_", "", names(arities)))
  expect_true(all(names(registered) %in% names(expected)))
  expect_length(registered, length(expected))
  expect_identical(registered, expected[names(registered)])
  expect_error(.Call("lgammap", 3, 2, PACKAGE = "scattershape"))
})
