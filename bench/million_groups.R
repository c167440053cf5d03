# Two million groups (p = 3) in one fit_groups() call under future's default
# limit on exported globals, summaries only. Run under /usr/bin/time -v for
# the peak resident memory; not part of `make bench` (it takes a long time).
#   Rscript bench/million_groups.R [groups] [nsamp]
suppressPackageStartupMessages(library(scattershape))
args <- commandArgs(TRUE)
G <- if (length(args) > 0) as.numeric(args[1]) else 2e6
nsamp <- if (length(args) > 1) as.integer(args[2]) else 100L
set.seed(1)
xbar <- stats::rWishart(G, 30, diag(3) / 30)
# Mean log-determinants a sample of 20 observations could give: below ldet(xbar).
ldetxbarg <- scattershape:::observation_log_dets(xbar) - stats::rgamma(G, 20, 40)
t0 <- proc.time()[["elapsed"]]
stats <- group_stats_table(sprintf("g%07d", seq_len(G)), rep(20, G), xbar, ldetxbarg)
rm(xbar)
t1 <- proc.time()[["elapsed"]]
cat(sprintf("table of %d groups: %.1f s, %.0f MiB\n", G, t1 - t0,
            as.numeric(object.size(stats)) / 2^20))
future::plan(future::sequential)
table <- fit_groups(stats, nsamp = nsamp)
t2 <- proc.time()[["elapsed"]]
cat(sprintf("fit_groups(): %.1f s (%.0f groups per second), %d not ok\n", t2 - t1,
            G / (t2 - t1), sum(table$status != "ok")))
