# Where the time of one scatter_shape call goes (p = 3, n = 50, nsamp = 10000),
# each stage timed in this process and reported as a share of the whole.
library(scattershape)

# The best of `reps` rounds, each round calling f often enough to last about
# a fifth of a second, so that the clock's resolution does not decide a ratio.
best_time <- function(f, reps = 5, round_seconds = 0.2) {
  once <- system.time(f())[["elapsed"]]
  calls <- max(1L, as.integer(ceiling(round_seconds / max(once, 1e-3))))
  min(replicate(reps, system.time(for (i in seq_len(calls)) f())[["elapsed"]])) / calls
}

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
cat(sprintf("  mode finder                     %.5f s  (%.3f of total)\n", mode_time, mode_time / total))
cat(sprintf("  sampler incl. quadrature        %.5f s  (%.3f of total)\n", sampler, sampler / total))
cat(sprintf("  quadrature (sampler, nsamp = 1) %.5f s  (%.3f of total)\n", sampler_one, sampler_one / total))
cat("Reference runs in R, for scale (each includes R's own call overhead):\n")
cat(sprintf("  proposals by qgamma, vectorised %.5f s  (%.3f of total)\n", proposal, proposal / total))
cat(sprintf("  log posterior, one R call each  %.5f s  (%.3f of total)\n", log_post, log_post / total))
cat(sprintf("  Wishart draws for mu (rwishart) %.5f s  (%.3f of total)\n", mu_draw, mu_draw / total))

# A large single fit: scatter_shape() checks the observations and computes
# their statistics in one native pass, then fits from the statistics. Its
# time against the two bare .Calls it makes (target: at most 1.15 times)
# and against the raw native driver, which recomputes the statistics with
# an LU log-determinant per observation (target: at least 3 times faster).
set.seed(2)
p <- 4
n <- 1e5
nsamp <- 1000L
X <- stats::rWishart(n, 12, diag(p) / 12)
pass_call <- function() .Call(scattershape:::`_scattershape_wishart_group_pass`, X, NULL, 1L, FALSE)
bare <- best_time(function() {
  pass <- pass_call()
  xbar <- pass$xbar
  dim(xbar) <- c(p, p)
  .Call(scattershape:::`_scattershape_scatter_shape_stats`, pass$n, xbar, pass$ldetxbarg, NULL,
        0, 1, 0, nsamp, 1e-8, FALSE, 1000L, 100L)
})
s_big <- wishart_stats(X)
stats_only <- best_time(function() {
  .Call(scattershape:::`_scattershape_scatter_shape_stats`, n, s_big$xbar, s_big$ldetxbarg, NULL,
        0, 1, 0, nsamp, 1e-8, FALSE, 1000L, 100L)
}, 10)
raw <- best_time(function() {
  .Call(scattershape:::`_scattershape_scatter_shape`, X, NULL, 0, 1, 0, nsamp, 1e-8, FALSE,
        1000L, 100L)
})
user <- best_time(function() scatter_shape(X, nsamp))
cat(sprintf("\nscatter_shape(), p = %d, n = %g, nsamp = %d: %.4f s\n", p, n, nsamp, user))
cat(sprintf("  against the bare .Calls (check pass + fit from statistics, %.4f s): %.3f (target <= 1.15)\n",
            bare, user / bare))
cat(sprintf("  the fit from statistics alone: %.4f s\n", stats_only))
cat(sprintf("  raw native driver %.4f s: scatter_shape() is %.2f times faster (target >= 3)\n",
            raw, raw / user))

# Draws of mu at larger p: the draws are independent, so ESS per CPU-second
# is draws per CPU-second. Timed here and, when SCATTERSHAPE_REFERENCE_LIB
# names a library holding an earlier build, in a child process on that build.
mu_rate_code <- '
suppressMessages(library(scattershape))
cpu <- function(f) { t <- system.time(f()); t[["user.self"]] + t[["sys.self"]] }
for (p in c(4L, 10L)) {
  n <- 200L; nsamp <- 200000L
  set.seed(3)
  X <- stats::rWishart(n, p + 6, diag(p) / (p + 6))
  s <- wishart_stats(X)
  best <- min(replicate(3, cpu(function() scatter_shape_from_stats(n, s$xbar, s$ldetxbarg, nsamp, proposal = "direct"))))
  cat(sprintf("%d %.6f\\n", p, nsamp / best))
}'
mu_rates <- function(lib = NULL) {
  env <- if (is.null(lib)) character(0) else paste0("R_LIBS=", lib)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(mu_rate_code)),
                 stdout = TRUE, env = env)
  values <- do.call(rbind, lapply(strsplit(out, " "), as.numeric))
  stats::setNames(values[, 2], values[, 1])
}
now <- mu_rates(if (nzchar(Sys.getenv("R_LIBS"))) Sys.getenv("R_LIBS"))
cat("\nDraws (= ESS) per CPU-second of scatter_shape_from_stats(), direct proposals, n = 200, nsamp = 200000\n")
cat(sprintf("  p = 4: %.0f   p = 10: %.0f   (p = 10 / p = 4: %.3f)\n", now[["4"]], now[["10"]],
            now[["10"]] / now[["4"]]))
reference <- Sys.getenv("SCATTERSHAPE_REFERENCE_LIB")
if (nzchar(reference)) {
  before <- mu_rates(reference)
  cat(sprintf("  earlier build (%s): p = 4: %.0f   p = 10: %.0f\n", reference, before[["4"]],
              before[["10"]]))
  cat(sprintf("  this build / earlier: p = 4: %.3f   p = 10: %.3f\n", now[["4"]] / before[["4"]],
              now[["10"]] / before[["10"]]))
}
