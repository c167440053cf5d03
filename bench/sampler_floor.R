# The Wishart sampler per accepted draw against the floor of its random
# numbers, timed side by side in this process: one qgamma inversion of a
# uniform and one acceptance uniform per proposal, p chi-squares and
# p (p - 1) / 2 normals per accepted draw (base R's vectorised generators).
#   Rscript bench/sampler_floor.R [library]
args <- commandArgs(TRUE)
if (length(args) > 0) library(scattershape, lib.loc = args[1]) else library(scattershape)

best_time <- function(f, reps = 5) min(replicate(reps, system.time(f())[["elapsed"]]))

for (p in c(2, 4, 10, 30)) {
  n <- 50
  nsamp <- c(`2` = 2e5, `4` = 2e5, `10` = 5e4, `30` = 1e4)[[as.character(p)]]
  set.seed(1)
  X <- stats::rWishart(n, p + 10, diag(p) / (p + 10))
  s <- wishart_stats(X)
  m <- mode_alphaEM(n, p, s$xbar, s$ldetxbarg)
  lambda <- n * (ldet(s$xbar) - s$ldetxbarg)
  nu_star <- 1 + m[1] * lambda
  run <- function(k) rejection_sampler(m[1], m[2], lambda, nu_star, p, n, s$xbar, s$ldetxbarg,
                                       nsamp = k)
  rate <- run(nsamp)$empirical_acpt_rate
  proposals <- round(nsamp / rate)
  P0 <- pgamma((p - 1) / 2, nu_star, lambda)
  sampler <- best_time(function() run(nsamp))
  floor_time <- best_time(function() {
    qgamma(runif(proposals) * (1 - P0) + P0, nu_star, lambda)
    runif(proposals)
    rchisq(nsamp * p, 2 * n * m[1])
    rnorm(nsamp * p * (p - 1) / 2)
  })
  cat(sprintf("p = %2d: %.3f us per accepted draw, random-number floor %.3f us, ratio %.2f\n",
              p, 1e6 * sampler / nsamp, 1e6 * floor_time / nsamp, sampler / floor_time))
}

# A call with nsamp = 1 is the mode, the quadrature and one draw.
set.seed(1)
X <- stats::rWishart(50, 13, diag(3) / 13)
x <- rgamma(200, 2)
one <- best_time(function() for (i in 1:200) scatter_shape(X, nsamp = 1L), 3) / 200
one_gamma <- best_time(function() for (i in 1:200) gamma_inference(x, nsamp = 1L), 3) / 200
floor_one <- best_time(function() for (i in 1:200) wishart_stats(X), 3) / 200
cat(sprintf("nsamp = 1: scatter_shape %.1f us (%.2f times wishart_stats on the same data), gamma_inference %.1f us\n",
            1e6 * one, one / floor_one, 1e6 * one_gamma))
