# shared_shape() for K samples against the K single fits it replaces, timed
# in this process: the ratio is the shared fit's time over the sum of the
# single fits' times, each drawing nsamp alphas and, per alpha, the means
# of its samples (K per shared draw, one per single draw).
args <- commandArgs(TRUE)
if (length(args) > 0) library(scattershape, lib.loc = args[1]) else library(scattershape)

best_time <- function(f, reps = 3) min(replicate(reps, system.time(f())[["elapsed"]]))

nsamp <- 20000L
set.seed(1)
cat(sprintf("shared_shape() against K single fits, nsamp = %d, n = 20 per sample\n", nsamp))
for (model in c("wishart", "gamma")) {
  for (K in c(2L, 10L, 100L)) {
    samples <- lapply(seq_len(K), function(k) {
      if (model == "wishart") stats::rWishart(20, 12, diag(3) * k / 12) else rgamma(20, 4, 4 / k)
    })
    names(samples) <- paste0("s", seq_len(K))
    shared <- best_time(function() shared_shape(samples, nsamp))
    single <- best_time(function() {
      for (x in samples) if (model == "wishart") scatter_shape(x, nsamp) else gamma_inference(x, nsamp)
    })
    cat(sprintf("  %-7s K = %3d: shared %.3f s, %d single fits %.3f s, ratio %.2f\n", model, K,
                shared, K, single, shared / single))
  }
}
