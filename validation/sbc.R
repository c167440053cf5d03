# Simulation-based calibration of both models under their proper priors, the Wishart
# model with both proposal generators of its sampler
# (Talts, Betancourt, Simpson, Vehtari and Gelman, 2018). Run from the project
# root with `make validate`. For each setting it prints the chi-square
# p-value of the uniformity of the ranks of every quantity, and writes a rank
# histogram per setting to a PNG in the current folder.
library(scattershape)
library(future)
source(file.path("tests", "testthat", "helper-sbc.R"))

N <- as.integer(Sys.getenv("SBC_REPLICATIONS", "10000"))  # replications per setting
M <- 99L                                                  # posterior draws: ranks 0..99
J <- 20L                                                  # bins of 5 ranks, 100 expected per bin
workers <- as.integer(Sys.getenv("SBC_WORKERS", "2"))  # any number: the results do not depend on it

# The Wishart settings run with both proposal generators of the sampler.
wishart_p2_n10 <- function(proposal) {
  function() sbc_wishart_ranks(2, 10, M, beta = 3, eta = 0.5, kappa = 2, proposal = proposal)
}
wishart_p4_n40 <- function(proposal) {
  function() sbc_wishart_ranks(4, 40, M, beta = 4, eta = 0.3, kappa = 3,
                               mu0 = diag(c(1, 2, 0.5, 1)) + 0.2, proposal = proposal)
}
settings <- list(
  list(name = "wishart_p2_n10", run = wishart_p2_n10("inversion")),
  list(name = "wishart_p2_n10_direct", run = wishart_p2_n10("direct")),
  list(name = "wishart_p4_n40", run = wishart_p4_n40("inversion")),
  list(name = "wishart_p4_n40_direct", run = wishart_p4_n40("direct")),
  list(name = "gamma_n10", run = function() sbc_gamma_ranks(10, M, beta = 3, eta = 0.5, kappa = 2, mu0 = 1.5)),
  list(name = "gamma_n200", run = function() sbc_gamma_ranks(200, M, beta = 2, eta = 0.2, kappa = 1, mu0 = 4))
)

# One L'Ecuyer stream per replication, from future's parallel-safe seeding:
# the ranks are the same whatever the plan and the number of workers.
plan(multisession, workers = workers)
set.seed(20261216)
all_p <- numeric(0)
for (setting in settings) {
  started <- Sys.time()
  ranks <- future.apply::future_lapply(seq_len(N), function(i) setting$run(), future.seed = TRUE,
                                       future.packages = "scattershape",
                                       future.globals = c("setting", "M", "sbc_wishart_ranks",
                                                          "sbc_gamma_ranks"))
  ranks <- do.call(rbind, ranks)
  p_values <- vapply(colnames(ranks), function(q) rank_uniformity(ranks[, q], M, J), numeric(1))
  all_p <- c(all_p, p_values)
  cat(sprintf("\n%s: %d of %d replications completed, %.1f s\n", setting$name, nrow(ranks), N,
              as.numeric(difftime(Sys.time(), started, units = "secs"))))
  print(round(p_values, 4))

  file <- paste0("sbc_", setting$name, ".png")
  grDevices::png(file, width = 300 * min(ncol(ranks), 4), height = 260 * ceiling(ncol(ranks) / 4))
  graphics::par(mfrow = c(ceiling(ncol(ranks) / 4), min(ncol(ranks), 4)))
  for (q in colnames(ranks)) {
    graphics::hist(ranks[, q], breaks = seq(0, M + 1, length.out = J + 1) - 0.5, col = "grey80",
                   border = "white", main = sprintf("%s  (p = %.3f)", q, p_values[[q]]), xlab = "rank")
    graphics::abline(h = nrow(ranks) / J, col = "firebrick", lty = 2)
  }
  invisible(grDevices::dev.off())
  cat("rank histograms:", file, "\n")
}
cat(sprintf("\nsmallest p-value %.4f over %d quantities\n", min(all_p), length(all_p)))
