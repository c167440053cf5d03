# One task of a sharded run: a master R session that fits the groups of one
# subject's table and saves them. Slurm starts one per array task (see
# shard.sh); the task's index picks the table. The article "Millions of
# groups" shows this script, and the engine tests run it.

## ---- shard-task ----
library(scattershape)
task <- as.integer(Sys.getenv("SLURM_ARRAY_TASK_ID"))
table_name <- sprintf("%s_%03d", Sys.getenv("SHARD_PREFIX"), task)
invisible(gc(reset = TRUE))
con <- DBI::dbConnect(RPostgreSQL::PostgreSQL())
stats <- db_group_stats(con, table_name)
DBI::dbDisconnect(con)
stats_mib <- sum(gc()[, 6])
# The task's own CPUs fit its groups, a chunk on each.
future::plan(future::multicore, workers = as.integer(Sys.getenv("SLURM_CPUS_PER_TASK", "1")))
set.seed(task)
fits <- fit_groups(stats, nsamp = 1000)
fit_mib <- sum(gc()[, 6])
saveRDS(list(stats = stats, fits = fits, groups = nrow(stats), stats_mib = stats_mib,
             fit_mib = fit_mib),
        file.path(Sys.getenv("SHARD_OUTPUT"), paste0(table_name, ".rds")))
