# Shared helpers for the test files.

# Calls f(args) for each row of a list of cases and expects the exact message.
expect_errors_exactly <- function(f, cases) {
  for (case in cases) {
    expect_error(do.call(f, case$args), case$message, fixed = TRUE,
                 label = paste(deparse(case$args, width.cutoff = 200L), collapse = ""))
  }
}

error_case <- function(message, ...) list(args = list(...), message = message)

# A cube of n random p x p observations drawn from base R's generator.
sample_cube <- function(n, p, df = p + 3, Sigma = diag(p), seed = 1) {
  set.seed(seed)
  stats::rWishart(n, df, Sigma)
}

p_message <- function(p) {
  sprintf("p must be >= 2 (got %d); p = 1 is not a supported use case for this model", p)
}
n_message <- function(n) sprintf("n must be >= 2 (got %d); need at least two observations", n)

# The two drivers' result lists: names and order.
expect_driver_layout <- function(fit) {
  expect_named(fit, c("results", "statistics"))
  expect_named(fit$results, c("alpha_samples", "mu_samples", "ahat", "theoretical_acpt_rate",
                              "empirical_acpt_rate"))
  expect_named(fit$statistics, c("xbar", "muhat", "log_det_geometric_mean", "cover_shape",
                                 "cover_rate", "elapsed_seconds"))
}

# The drivers' native routines with the R functions' defaults, for the
# native messages and the warning-and-list failure path.
native_scatter_shape <- function(X, mu0 = NULL, beta = 0, eta = 1, kappa = 0, nsamp = 4000L,
                                 tol = 1e-8, verbose = FALSE, max_em_iter = 1000L,
                                 max_nr_iter = 100L) {
  .Call(scattershape:::`_scattershape_scatter_shape`, X, mu0, beta, eta, kappa, nsamp, tol,
        verbose, max_em_iter, max_nr_iter)
}
native_gamma_inference <- function(x, mu0 = 1, beta = 0, eta = 1, kappa = 0, nsamp = 4000L,
                                   tol = 1e-8, verbose = FALSE, max_em_iter = 1000L) {
  .Call(scattershape:::`_scattershape_gamma_inference`, x, mu0, beta, eta, kappa, nsamp, tol,
        verbose, max_em_iter)
}
