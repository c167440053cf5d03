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

# A call with nsamp = 1: the sampler alone is the quadrature and one draw;
# the whole driver adds the statistics and the mode. The native routine is
# timed through .Call, without the R layer's input checks.
set.seed(1)
X <- stats::rWishart(50, 13, diag(3) / 13)
s <- wishart_stats(X)
m <- mode_alphaEM(50, 3, s$xbar, s$ldetxbarg)
lambda <- 50 * (ldet(s$xbar) - s$ldetxbarg)
x <- rgamma(200, 2)
per_call <- function(f) best_time(function() for (i in 1:2000) f(), 7) / 2000 * 1e6
sampler_one <- per_call(function() rejection_sampler(m[1], m[2], lambda, 1 + m[1] * lambda, 3, 50,
                                                     s$xbar, s$ldetxbarg, nsamp = 1L))
driver_one <- per_call(function() .Call(scattershape:::`_scattershape_scatter_shape`, X, NULL, 0, 1,
                                        0, 1L, 1e-8, FALSE, 1000L, 100L))
gamma_one <- per_call(function() .Call(scattershape:::`_scattershape_gamma_inference`, x, 1, 0, 1, 0,
                                       1L, 1e-8, FALSE, 1000L))
r_one <- per_call(function() scatter_shape(X, nsamp = 1L))
cat(sprintf("nsamp = 1 (p = 3, n = 50): rejection_sampler %.0f us, native scatter_shape %.0f us, native gamma_inference (n = 200) %.0f us; scatter_shape() from R %.0f us\n",
            sampler_one, driver_one, gamma_one, r_one))
