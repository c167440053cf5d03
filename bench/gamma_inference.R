# gamma_inference (n = 1000, nsamp = 1e6) against the floor of its own
# random-number work, timed in this process with base R's vectorised
# generators: rgamma for every proposal, runif for each, rgamma for each mu.
args <- commandArgs(TRUE)
if (length(args) > 0) library(scattershape, lib.loc = args[1]) else library(scattershape)

best_time <- function(f, reps = 5) min(replicate(reps, system.time(f())[["elapsed"]]))

set.seed(1)
x <- rgamma(1000, shape = 2.5, rate = 0.5)
nsamp <- 1000000
fit <- gamma_inference(x, nsamp = nsamp)
native <- function() .Call(scattershape:::`_scattershape_gamma_inference`, x, 1, 0, 1, 0, as.integer(nsamp), 1e-8, FALSE, 1000L)
proposals <- round(nsamp / fit$results$empirical_acpt_rate)
shape <- fit$statistics$cover_shape
rate <- fit$statistics$cover_rate

total <- best_time(native)
floor_time <- best_time(function() {
  rgamma(proposals, shape, rate)
  runif(proposals)
  rgamma(nsamp, 1000 * fit$results$ahat, 1000 * fit$results$ahat * mean(x))
})
cat(sprintf("gamma_inference, n = 1000, nsamp = %d: %.4f s, %.3f us per accepted sample\n",
            nsamp, total, 1e6 * total / nsamp))
cat(sprintf("  %d proposals (acceptance %.3f)\n", proposals, fit$results$empirical_acpt_rate))
cat(sprintf("  random-number floor %.4f s; ratio to the floor %.2f\n", floor_time, total / floor_time))
