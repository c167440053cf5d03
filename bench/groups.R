# Many groups: 2000 groups (p = 3, n = 20, 1000 draws each) fitted by
# fit_groups() sequentially and with 2 local workers, against the same fits
# as plain scatter_shape() calls in a loop; and peak memory of a batch of
# summaries as the number of draws per group grows.
#   Rscript bench/groups.R [library]
args <- commandArgs(TRUE)
if (length(args) > 0) library(scattershape, lib.loc = args[1]) else library(scattershape)
library(future)

groups <- 2000
set.seed(1)
X <- stats::rWishart(groups * 20, 8, diag(3) / 8)
group <- rep(seq_len(groups), each = 20)
samples <- lapply(split(seq_along(group), group), function(i) X[, , i])

seconds <- function(f) system.time(f())[["elapsed"]]
loop <- seconds(function() for (s in samples) scatter_shape(s, 1000))
plan(sequential)
one_worker <- seconds(function() fit_groups(samples, nsamp = 1000))
plan(multisession, workers = 2)
invisible(fit_groups(samples[1:4], nsamp = 10))  # start the workers
two <- seconds(function() fit_groups(samples, nsamp = 1000))
plan(sequential)
cat(sprintf("%d groups: loop of scatter_shape() %.1f s (%.0f groups/s); fit_groups sequential %.1f s (%.0f groups/s, %+.1f%% per group); 2 workers %.1f s (%.0f groups/s, %.2f times sequential)\n",
            groups, loop, groups / loop, one_worker, groups / one_worker,
            100 * (one_worker / loop - 1), two, groups / two, one_worker / two))

stats <- wishart_group_stats(samples[1:200])
peak <- function(nsamp) {
  invisible(gc(reset = TRUE))
  fit_groups(stats, nsamp = nsamp)
  sum(gc()[, "max used"] * c(56, 8)) / 2^20  # cons cells and vector cells, MB
}
cat(sprintf("peak R memory of a 200-group batch of summaries: %.1f MB at 1000 draws, %.1f MB at 10000, %.1f MB at 50000\n",
            peak(1000), peak(10000), peak(50000)))
