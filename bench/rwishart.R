# rwishart against stats::rWishart, in one process: ratio < 1 means ours is faster.
library(scattershape)

best_time <- function(f, reps = 5) min(replicate(reps, system.time(f())[["elapsed"]]))

n <- 100000
cat(sprintf("%-4s %10s %10s %8s\n", "p", "ours (s)", "base (s)", "ratio"))
for (p in c(2, 3, 5, 10)) {
  Sigma <- diag(p) + 0.3
  nu <- p + 2
  ours <- best_time(function() rwishart(n, p, nu, Sigma))
  base <- best_time(function() stats::rWishart(n, nu, Sigma))
  cat(sprintf("%-4d %10.4f %10.4f %8.3f\n", p, ours, base, ours / base))
}
