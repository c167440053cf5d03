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
