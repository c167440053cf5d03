# Requests too large for the address-space limit set by the parent: each must
# fail its routine's way and leave nothing allocated.
library(scattershape)
# process_memory_mb() from the test helpers, next to this folder.
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
source(file.path(dirname(script), "..", "helper-child.R"))
set.seed(1)
X <- stats::rWishart(30, 8, diag(2) / 8)
x <- rgamma(50, 2)
s <- wishart_stats(X)
m <- mode_alphaEM(30, 2, s$xbar, s$ldetxbarg)
lambda <- 30 * (ldet(s$xbar) - s$ldetxbarg)
invisible(scatter_shape(X, nsamp = 100))
invisible(gc())
before <- process_memory_mb()[["size"]]
sampler <- tryCatch(rejection_sampler(m[1], m[2], lambda, 1 + m[1] * lambda, 2, 30, s$xbar,
                                      s$ldetxbarg, nsamp = 110000000L),
                    error = function(e) paste("error:", conditionMessage(e)))
muffled <- function(expr) withCallingHandlers(expr, warning = function(w) {
  cat(sprintf("WARNING=%s\n", conditionMessage(w)))
  invokeRestart("muffleWarning")
})
wishart <- muffled(scatter_shape(X, nsamp = 1e8, on_failure = "list"))
gamma <- muffled(gamma_inference(x, nsamp = 250000000, on_failure = "list"))
invisible(gc())
cat(sprintf("SAMPLER=%s\n", sampler))
cat(sprintf("WISHART=%s\n", paste(names(wishart), collapse = ",")))
cat(sprintf("GAMMA=%s\n", paste(names(gamma), collapse = ",")))
cat(sprintf("GROWTH_MB=%.1f\n", process_memory_mb()[["size"]] - before))

# The pointwise log-likelihood of fits whose matrix cannot be held: every
# failed request releases what the routine had made before it.
big_gamma <- gamma_inference(rgamma(1e5, 2), nsamp = 6000)
big_wishart <- scatter_shape(stats::rWishart(1e5, 8, diag(2) / 8), nsamp = 6000)
failed_log_lik <- function(fit) tryCatch(log_lik(fit), error = conditionMessage)
cat(sprintf("LOG_LIK=%s\n", failed_log_lik(big_gamma)))
cat(sprintf("LOG_LIK_WISHART=%s\n", failed_log_lik(big_wishart)))
invisible(gc())
before <- process_memory_mb()[["size"]]
for (i in 1:30) {
  failed_log_lik(big_gamma)
  failed_log_lik(big_wishart)
}
invisible(gc())
cat(sprintf("LOG_LIK_GROWTH_MB=%.1f\n", process_memory_mb()[["size"]] - before))

# The group pass asked for more groups than memory holds: each failed call
# releases the index of its observations as it fails.
pass <- function(name) getNativeSymbolInfo(paste0("_scattershape_", name), "scattershape")
values <- rgamma(2e6, 2)
groups <- rep(1:2, 1e6)
cube <- array(diag(2), c(2, 2, 2e6))
failed_pass <- function() {
  c(tryCatch(.Call(pass("gamma_group_pass"), values, groups, 1100000000L), error = conditionMessage),
    tryCatch(.Call(pass("wishart_group_pass"), cube, groups, 1100000000L, FALSE),
             error = conditionMessage))
}
cat(sprintf("PASS=%s\n", paste(failed_pass(), collapse = " | ")))
invisible(gc())
before <- process_memory_mb()[["size"]]
for (i in 1:30) failed_pass()
invisible(gc())
cat(sprintf("PASS_GROWTH_MB=%.1f\n", process_memory_mb()[["size"]] - before))
