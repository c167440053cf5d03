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
