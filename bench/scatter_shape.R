# Where the time of one scatter_shape call goes (p = 3, n = 50, nsamp = 10000),
# each stage timed in this process and reported as a share of the whole.
library(scattershape)

best_time <- function(f, reps = 5) min(replicate(reps, system.time(f())[["elapsed"]]))

set.seed(1)
p <- 3
n <- 50
nsamp <- 10000
X <- stats::rWishart(n, 10, diag(p) / 10)
s <- wishart_stats(X)
mode <- mode_alphaEM(n, p, s$xbar, s$ldetxbarg)
lambda <- n * (ldet(s$xbar) - s$ldetxbarg)
nu_star <- 1 + mode[1] * lambda

fit <- scatter_shape(X, nsamp = nsamp)
proposals <- round(nsamp / fit$results$empirical_acpt_rate)

total <- best_time(function() scatter_shape(X, nsamp = nsamp))
sampler <- best_time(function() rejection_sampler(mode[1], mode[2], lambda, nu_star, p, n, s$xbar,
                                                  s$ldetxbarg, NULL, 0, 1, 0, nsamp))
sampler_one <- best_time(function() rejection_sampler(mode[1], mode[2], lambda, nu_star, p, n,
                                                      s$xbar, s$ldetxbarg, NULL, 0, 1, 0, 1L), 20)
mode_time <- best_time(function() mode_alphaEM(n, p, s$xbar, s$ldetxbarg), 20)
P0 <- pgamma((p - 1) / 2, nu_star, lambda)
proposal <- best_time(function() qgamma(runif(proposals) * (1 - P0) + P0, nu_star, lambda))
grid <- qgamma(runif(proposals) * (1 - P0) + P0, nu_star, lambda)
log_post <- best_time(function() for (a in grid) lfafun_improper(a, n, p, s$xbar, s$ldetxbarg), 2)
mu_draw <- best_time(function() rwishart(max(nsamp, 2), p, 2 * n * mode[1], solve(2 * n * mode[1] * s$xbar)))

cat(sprintf("scatter_shape, p = %d, n = %d, nsamp = %d: %.4f s, %.2f us per accepted sample\n",
            p, n, nsamp, total, 1e6 * total / nsamp))
cat(sprintf("  acceptance rate %.3f (%d proposals)\n", fit$results$empirical_acpt_rate, proposals))
cat(sprintf("  mode finder                     %.4f s  (%.3f of total)\n", mode_time, mode_time / total))
cat(sprintf("  sampler incl. quadrature        %.4f s  (%.3f of total)\n", sampler, sampler / total))
cat(sprintf("  quadrature (sampler, nsamp = 1) %.4f s  (%.3f of total)\n", sampler_one, sampler_one / total))
cat("Reference runs in R, for scale (each includes R's own call overhead):\n")
cat(sprintf("  proposals by qgamma, vectorised %.4f s  (%.3f of total)\n", proposal, proposal / total))
cat(sprintf("  log posterior, one R call each  %.4f s  (%.3f of total)\n", log_post, log_post / total))
cat(sprintf("  Wishart draws for mu (rwishart) %.4f s  (%.3f of total)\n", mu_draw, mu_draw / total))
