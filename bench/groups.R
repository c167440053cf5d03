# Many groups: the batch against a bare loop of the native fit from
# statistics, two workers against one, the one-pass statistics against
# rowsum() of the entries, the merge of tables at growing sizes, and
# scatter_shape() against its bare .Call. Ratios of times measured in this
# process; GROUPS_SCALE (default 1) scales the sizes down for a quick run.
suppressPackageStartupMessages(library(scattershape))
scale <- as.numeric(Sys.getenv("GROUPS_SCALE", "1"))
best <- function(f, times = 3) min(vapply(seq_len(times), function(i) system.time(f())[["elapsed"]], 0))
line <- function(label, t, reference) {
  cat(sprintf("%-58s %8.3f s  %6.2f x\n", label, t, t / reference))
}

set.seed(1)
G <- round(20000 * scale)
n <- 20L
X <- stats::rWishart(G * n, 8, diag(3) / 8)
group <- rep(seq_len(G), each = n)
stats <- wishart_group_stats(X, group)
loop <- function() {
  for (i in seq_len(G)) {
    .Call("_scattershape_scatter_shape_stats", stats$n[i], stats$xbar[[i]], stats$ldetxbarg[i],
          NULL, 0, 1, 0, 1000L, 1e-8, FALSE, 1000L, 100L, PACKAGE = "scattershape")
  }
}
future::plan(future::sequential)
# The loops and the batch take turns, three rounds, and each keeps its best:
# on a shared machine a burst of load then hits them alike. The batch draws
# every group from its own L'Ecuyer-CMRG stream, whose generator costs more
# per number than R's default Mersenne-Twister: the loop is timed under both.
timed_loop <- function(kind) {
  old <- RNGkind(kind)[1]
  on.exit(RNGkind(old))
  system.time(loop())[["elapsed"]]
}
turns <- replicate(3, c(loop = timed_loop("Mersenne-Twister"), lecuyer = timed_loop("L'Ecuyer-CMRG"),
                        batch = system.time(fit_groups(stats, nsamp = 1000))[["elapsed"]]))
t_loop <- min(turns["loop", ])
t_lecuyer <- min(turns["lecuyer", ])
t_seq <- min(turns["batch", ])
cat(sprintf("== fit_groups(), %d groups, p = 3, n = 20, 1000 draws\n", G))
line("bare R loop of the native fit from statistics", t_loop, t_loop)
line("the same loop on the batch's generator (L'Ecuyer-CMRG)", t_lecuyer, t_loop)
line("fit_groups(), sequential", t_seq, t_loop)
cat(sprintf("   fit_groups() against the loop on its generator: %.2f x (target <= 1.10)\n",
            t_seq / t_lecuyer))
future::plan(future::multisession, workers = 2)
invisible(fit_groups(stats[1:10, ], nsamp = 10))  # start the workers
t_two <- best(function() fit_groups(stats, nsamp = 1000), 2)
line("fit_groups(), multisession with 2 workers (ratio: seq / 2)", t_two, t_seq)
cat(sprintf("   2 workers give %.2f times the sequential throughput\n", t_seq / t_two))
future::plan(future::sequential)

cat("== cost of one chunk (200 groups, 10 draws each: chunks of 1 against one chunk)\n")
small <- stats[seq_len(min(200, G)), ]
for (plan in c("sequential", "multisession")) {
  if (plan == "sequential") future::plan(future::sequential) else future::plan(future::multisession, workers = 2)
  invisible(fit_groups(small[1:4, ], nsamp = 10, chunk_size = 1))
  t_one <- best(function() fit_groups(small, nsamp = 10, chunk_size = nrow(small)))
  t_many <- best(function() fit_groups(small, nsamp = 10, chunk_size = 1))
  cat(sprintf("   %-12s %.2f ms per chunk (future and one native call)\n", plan,
              1000 * (t_many - t_one) / (nrow(small) - 1)))
}
future::plan(future::sequential)
labels <- sprintf("subject-%07d", seq_len(round(1e5 * scale)))
t_keys <- best(function() .Call("_scattershape_streams_for_labels", attr(fit_groups(small[1, ], nsamp = 1), "seed"),
                                labels, PACKAGE = "scattershape"))
cat(sprintf("   streams keyed by label: %.2f us per group\n", 1e6 * t_keys / length(labels)))

G2 <- round(1e5 * scale)
X2 <- stats::rWishart(G2 * n, 8, diag(3) / 8)
group2 <- rep(seq_len(G2), each = n)
entries <- t(matrix(X2, 9))
t_rowsum <- best(function() rowsum(entries, group2))
t_stats <- best(function() wishart_group_stats(X2, group2))
cat(sprintf("== statistics of %d groups of %d observations (p = 3)\n", G2, n))
line("rowsum() of the entries", t_rowsum, t_rowsum)
line("wishart_group_stats()", t_stats, t_rowsum)

cat("== combine_group_stats() of two halves\n")
times <- c()
for (size in round(c(1e3, 1e4, 1e5) * scale)) {
  part <- wishart_group_stats(X2[, , seq_len(size * n)], group2[seq_len(size * n)])
  half <- seq_len(nrow(part)) <= nrow(part) / 2
  a <- part[half, ]
  b <- part[!half, ]
  times[as.character(size)] <- best(function() combine_group_stats(a, b, a))
  line(sprintf("%d groups", size), times[[as.character(size)]], times[[1]])
}

cat("== scatter_shape() against its bare .Call (p = 4, 1000 draws)\n")
for (size in c(20, round(1e5 * scale))) {
  X4 <- stats::rWishart(size, 10, diag(4) / 10)
  bare <- function() .Call("_scattershape_scatter_shape", X4, NULL, 0, 1, 0, 1000L, 1e-8, FALSE,
                           1000L, 100L, PACKAGE = "scattershape")
  user <- function() scatter_shape(X4, 1000)
  reps <- if (size == 20) 200 else 3
  t_bare <- best(function() for (i in seq_len(reps)) bare()) / reps
  t_user <- best(function() for (i in seq_len(reps)) user()) / reps
  line(sprintf("n = %d: bare .Call", size), t_bare, t_bare)
  line(sprintf("n = %d: scatter_shape()", size), t_user, t_bare)
}
