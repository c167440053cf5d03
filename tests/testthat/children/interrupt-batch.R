# A batch with a checkpoint interrupted by SIGINT from the parent once its
# first chunks are written: prints how many groups came back fitted and how
# many were marked interrupted.
args <- commandArgs(TRUE)
folder <- args[1]
pid_file <- args[2]
library(scattershape)
set.seed(11)
X <- stats::rWishart(200, 8, diag(3) / 8)
stats <- wishart_group_stats(X, rep(sprintf("g%02d", 1:20), each = 10))
writeLines(as.character(Sys.getpid()), pid_file)
table <- withCallingHandlers(
  fit_groups(stats, nsamp = 20000, seed = 9, chunk_size = 2, checkpoint = folder),
  warning = function(w) {
    cat("WARNING=", conditionMessage(w), "\n", sep = "")
    invokeRestart("muffleWarning")
  })
cat("OK=", sum(table$status == "ok"), "\n", sep = "")
cat("INTERRUPTED=", sum(table$status == "interrupted"), "\n", sep = "")
cat("FILES=", length(list.files(folder, pattern = "^chunk-")), "\n", sep = "")
