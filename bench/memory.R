# Peak memory of a fit over the size of the draws it returns (p = 10,
# nsamp = 2e5), and wishart_stats per observation against one plain pass
# over the same memory (rowSums), at n = 1e5. Peak memory is the process's
# resident high-water mark, so memory outside R's heap counts too: each
# measurement runs in a fresh child process.
#   Rscript bench/memory.R [library]
args <- commandArgs(TRUE)
lib <- if (length(args) > 0) args[1] else ""

child <- '
lib <- Sys.getenv("BENCH_LIB")
if (nzchar(lib)) library(scattershape, lib.loc = lib) else library(scattershape)
hwm <- function() as.numeric(gsub("[^0-9]", "", grep("^VmHWM:", readLines("/proc/self/status"), value = TRUE))) * 1024
set.seed(1)
X <- stats::rWishart(40, 20, diag(10) / 20)
invisible(scatter_shape(X, nsamp = 10L))
invisible(gc())
before <- hwm()
fit <- scatter_shape(X, nsamp = 2e5)
draws <- as.numeric(object.size(fit$results$mu_samples) + object.size(fit$results$alpha_samples))
cat(sprintf("%.4f %.1f\n", (hwm() - before) / draws, draws / 2^20))
'
script <- tempfile(fileext = ".R")
writeLines(child, script)
Sys.setenv(BENCH_LIB = lib)
out <- strsplit(system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE), " ")[[1]]
cat(sprintf("peak memory of scatter_shape(p = 10, nsamp = 2e5) over its draws (%s MB): %s\n",
            out[2], out[1]))

if (nzchar(lib)) library(scattershape, lib.loc = lib) else library(scattershape)
best_time <- function(f, reps = 5) min(replicate(reps, system.time(f())[["elapsed"]]))
set.seed(1)
X <- stats::rWishart(1e5, 8, diag(4) / 8)
stats_time <- best_time(function() wishart_stats(X))
pass_time <- best_time(function() rowSums(X, dims = 2))
cat(sprintf("wishart_stats at n = 1e5, p = 4: %.3f us per observation, %.1f times rowSums(X, dims = 2)\n",
            1e6 * stats_time / 1e5, stats_time / pass_time))
