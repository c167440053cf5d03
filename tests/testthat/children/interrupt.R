# A long call interrupted by SIGINT from the parent: prints how long after
# the signal control came back, the memory after gc() against a normal run,
# and whether the random stream went on (rather than restarting at the seed).
args <- commandArgs(TRUE)
routine <- args[1]
pid_file <- args[2]
signal_file <- args[3]
library(scattershape)
# process_memory_mb() from the test helpers, next to this folder.
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
source(file.path(dirname(script), "..", "helper-child.R"))
set.seed(1)
X <- stats::rWishart(30, 8, diag(3) / 8)
x <- rgamma(50, 2)
long_call <- switch(routine,
  scatter_shape = function() scatter_shape(X, nsamp = 5e6),
  gamma_inference = function() gamma_inference(x, nsamp = 2e8),
  lgammap = function() lgammap(1e10, .Machine$integer.max))
invisible(scatter_shape(X, nsamp = 1000))
invisible(gc())
baseline <- process_memory_mb()[["rss"]]
set.seed(42)
first_draws <- runif(3)
set.seed(42)
writeLines(as.character(Sys.getpid()), pid_file)
outcome <- tryCatch({ long_call(); "finished" }, interrupt = function(e) "interrupted")
returned <- as.numeric(Sys.time())
next_draws <- runif(3)
invisible(gc())
cat(sprintf("OUTCOME=%s\n", outcome))
cat(sprintf("LATENCY=%.3f\n", returned - as.numeric(readLines(signal_file))))
cat(sprintf("MEMORY_GROWTH_MB=%.1f\n", process_memory_mb()[["rss"]] - baseline))
cat(sprintf("STREAM_CONTINUES=%s\n", !identical(next_draws, first_draws)))
