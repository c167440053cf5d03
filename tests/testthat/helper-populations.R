# Populations of groups drawn from the proper prior with known hyper-parameters,
# reduced to statistics tables by base R (determinant, rowMeans), independent
# of the package's own statistics code. Also sourced by validation/ and bench/.

# n Wishart draws with df degrees of freedom and scale Sigma: stats::rWishart,
# which needs df >= p; below that (df > p - 1) Bartlett's construction.
draw_wishart <- function(n, df, Sigma) {
  p <- nrow(Sigma)
  if (df >= p) return(stats::rWishart(n, df, Sigma))
  L <- t(chol(Sigma))
  out <- array(0, c(p, p, n))
  for (i in seq_len(n)) {
    A <- diag(sqrt(stats::rchisq(p, df - seq_len(p) + 1)), p)
    A[lower.tri(A)] <- stats::rnorm(p * (p - 1) / 2)
    LA <- L %*% A
    out[, , i] <- tcrossprod(LA)
  }
  out
}

# alpha - (p-1)/2 ~ Gamma(beta, rate beta eta); mu^-1 ~ Wishart with 2 kappa
# alpha degrees of freedom and mean mu0^-1; X_i ~ Wishart with 2 alpha degrees
# of freedom and mean mu. Group sizes are drawn from `sizes`.
simulate_wishart_population <- function(groups, mu0, kappa, beta, eta, sizes = 3:30, seed = 1) {
  set.seed(seed)
  p <- nrow(mu0)
  b <- (p - 1) / 2
  mu0_inverse <- solve(mu0)
  n <- sample(sizes, groups, replace = TRUE)
  alpha <- b + stats::rgamma(groups, beta, rate = beta * eta)
  mu <- vector("list", groups)
  xbar <- vector("list", groups)
  ldetxbarg <- numeric(groups)
  for (g in seq_len(groups)) {
    df_mu <- 2 * kappa * alpha[g]
    mu[[g]] <- solve(draw_wishart(1, df_mu, mu0_inverse / df_mu)[, , 1])
    X <- draw_wishart(n[g], 2 * alpha[g], mu[[g]] / (2 * alpha[g]))
    xbar[[g]] <- matrix(rowMeans(X, dims = 2), p, p, dimnames = dimnames(mu0))
    ldetxbarg[g] <- mean(apply(X, 3, function(x) determinant(x)$modulus))
  }
  list(stats = group_stats_table(sprintf("g%04d", seq_len(groups)), n, xbar, ldetxbarg),
       alpha = alpha, mu = mu)
}

# alpha ~ Gamma(beta, rate beta eta); 1/mu ~ Gamma(kappa alpha, rate kappa alpha mu0);
# x_i ~ Gamma(alpha, rate alpha / mu).
simulate_gamma_population <- function(groups, mu0, kappa, beta, eta, sizes = 3:30, seed = 1) {
  set.seed(seed)
  n <- sample(sizes, groups, replace = TRUE)
  alpha <- stats::rgamma(groups, beta, rate = beta * eta)
  mu <- 1 / stats::rgamma(groups, kappa * alpha, rate = kappa * alpha * mu0)
  x <- lapply(seq_len(groups), function(g) stats::rgamma(n[g], alpha[g], rate = alpha[g] / mu[g]))
  list(stats = group_stats_table(sprintf("g%04d", seq_len(groups)), n,
                                 vapply(x, mean, 0), vapply(x, function(v) mean(log(v)), 0)),
       alpha = alpha, mu = mu)
}
