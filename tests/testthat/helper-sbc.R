# Simulation-based calibration (Talts et al., 2018): draw the parameters from
# the prior, data given them, posterior draws given the data, and record the
# rank of each true value among its draws. A correct sampler gives uniform
# ranks. Shared by the light check in the test suite and validation/sbc.R.

# The ranks of alpha and of each distinct entry of mu (i <= j) in one
# replication, the sampler proposing as `proposal` says.
sbc_wishart_ranks <- function(p, n, M, beta, eta, kappa, mu0 = diag(p), proposal = "inversion") {
  b <- (p - 1) / 2
  alpha <- b + stats::rgamma(1, shape = beta, rate = beta * eta)
  precision_scale <- solve(2 * kappa * alpha * mu0)
  mu <- solve(rwishart(2, p, 2 * kappa * alpha, precision_scale)[, , 1])
  mu <- (mu + t(mu)) / 2
  X <- rwishart(n, p, 2 * alpha, mu / (2 * alpha))
  # A sample the input checks refuse (alpha so near the bound that an
  # observation is numerically singular) ends the replication as a failed fit does.
  fit <- tryCatch(
    suppressWarnings(scatter_shape(X, M, mu0 = mu0, beta = beta, eta = eta, kappa = kappa,
                                   proposal = proposal, on_failure = "list")),
    error = function(e) list(error = conditionMessage(e)))
  if (!is.null(fit$error)) return(NULL)
  upper <- upper.tri(diag(p), diag = TRUE)
  mu_draws <- matrix(fit$results$mu_samples, p * p)[which(upper), , drop = FALSE]
  c(alpha = sum(fit$results$alpha_samples < alpha),
    stats::setNames(rowSums(mu_draws < mu[upper]),
                    sprintf("mu[%d,%d]", row(diag(p))[upper], col(diag(p))[upper])))
}

sbc_gamma_ranks <- function(n, M, beta, eta, kappa, mu0) {
  alpha <- stats::rgamma(1, shape = beta, rate = beta * eta)
  mu <- 1 / stats::rgamma(1, shape = kappa * alpha, rate = kappa * alpha * mu0)
  x <- stats::rgamma(n, shape = alpha, rate = alpha / mu)
  fit <- suppressWarnings(gamma_inference(x, M, mu0 = mu0, beta = beta, eta = eta, kappa = kappa, on_failure = "list"))
  if (!is.null(fit$error)) return(NULL)
  c(alpha = sum(fit$results$alpha_samples < alpha), mu = sum(fit$results$mu_samples < mu))
}

# Chi-square p-value of the ranks' uniformity over J bins (ranks 0..M, J divides M + 1).
rank_uniformity <- function(ranks, M, J) {
  bins <- factor(ranks %/% ((M + 1) / J), levels = seq_len(J) - 1)
  stats::chisq.test(table(bins), p = rep(1 / J, J))$p.value
}
