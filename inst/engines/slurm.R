# Many groups fitted on a Slurm cluster through future.batchtools, with the
# package's template. The jobs read the registry from a file system that
# every node sees, and run the submitting session's R with its library
# paths; they get none of its environment variables. The article "Millions
# of groups" shows this script, and the engine tests run it.

## ---- slurm-data ----
library(scattershape)
set.seed(7)
group <- sprintf("window%02d", rep(1:40, each = 10))
X <- stats::rWishart(400, 8, diag(3) / 8)
# one group of identical matrices, which no fit can take
X[, , group == "window13"] <- X[, , which(group == "window13")[1]]

## ---- slurm-walltime ----
# The time per group of a pilot of 10 groups fitted here, and from it the
# time limit of a job of 20 groups (with a margin, and R's start-up).
per_group <- time_per_group(X, group, nsamp = 1000, pilot = 10)
walltime <- estimate_walltime(per_group, chunk_size = 20)
walltime

## ---- slurm-plan ----
# The registries go under a folder that the nodes share (here a temporary one).
options(future.cache.path = file.path(tempdir(), "registries"))
future::plan(future.batchtools::batchtools_slurm, template = slurm_template(),
             resources = list(walltime = walltime))

## ---- slurm-fit ----
# 20 groups per job: each job pays R's start-up once for many groups.
set.seed(3)
fits <- fit_groups(X, group, nsamp = 1000, chunk_size = 20)
fits[c(1:3, 13), c("group", "n", "ahat", "alpha_mean", "alpha_q2.5", "alpha_q97.5")]
fits$status[13]
