# Shared by test-edges.R and validation/edges.R.

# The theoretical acceptance rate recomputed with base R's integrate(), on
# ranges split at the mode and measured in units of the cover's spread.
reference_rate <- function(log_f, ahat, mxlfa, lambda, nu_star, lower, truncated) {
  spread <- sqrt(nu_star) / lambda
  f <- function(a) exp(vapply(a, log_f, numeric(1)) - mxlfa)
  left <- integrate(f, max(lower, ahat - 40 * spread), ahat, rel.tol = 1e-8)$value
  right <- integrate(f, ahat, ahat + 80 * spread, rel.tol = 1e-8, subdivisions = 1000L)$value
  log_tail <- if (truncated) pgamma(lower, nu_star, lambda, lower.tail = FALSE, log.p = TRUE) else 0
  exp(dgamma(ahat, nu_star, lambda, log = TRUE) - log_tail + log(left + right))
}
