# Past one call: one table per subject in the database, and a Slurm array
# whose every task is a master fitting one subject's groups (shard.sh runs
# shard.R). The article "Millions of groups" shows this script at the size
# of a test (3 subjects of 200 groups), and the engine tests run it.

## ---- shards-write ----
library(scattershape)
set.seed(21)
prefix <- basename(tempfile("subject_"))  # names of the example's own
subjects <- sprintf("%s_%03d", prefix, 1:3)
con <- DBI::dbConnect(RPostgreSQL::PostgreSQL())
for (subject in subjects) {
  voxel <- sprintf("voxel%04d", rep(1:200, each = 5))
  obs <- observations_table(stats::rWishart(1000, 8, diag(3) / 8), voxel)
  DBI::dbWriteTable(con, subject, obs, row.names = FALSE)
}

## ---- shards-submit ----
# One array task per subject, waiting until all have ended; each saves its
# fits in a folder that the nodes share (here a temporary one).
output <- tempfile("fits")
dir.create(output, mode = "0700")
Sys.setenv(SHARD_PREFIX = prefix, SHARD_OUTPUT = output)
mask <- Sys.umask("077")  # the tasks' logs too are their owner's only
submitted <- system2("sbatch", c(
  "--wait", sprintf("--array=1-%d", length(subjects)), "--cpus-per-task=1", "--time=10",
  "--export=PATH,R_LIBS,PGHOST,PGPORT,PGUSER,PGDATABASE,SHARD_PREFIX,SHARD_OUTPUT",
  paste0("--output=", file.path(output, "task-%a.log")),
  system.file("engines", "shard.sh", package = "scattershape")))
Sys.umask(mask)

## ---- shards-collect ----
shards <- lapply(file.path(output, paste0(subjects, ".rds")), readRDS)
fits <- do.call(rbind, lapply(seq_along(subjects), function(i) {
  cbind(subject = subjects[i], shards[[i]]$fits, stringsAsFactors = FALSE)
}))
table(fits$subject, fits$status)
# memory per call (R's heap at its peak, MiB): reading a shard's statistics
# and fitting them
sapply(shards, function(s) c(groups = s$groups, stats = s$stats_mib, fit = s$fit_mib))

## ---- shards-clean ----
for (subject in subjects) DBI::dbRemoveTable(con, subject)
DBI::dbDisconnect(con)
