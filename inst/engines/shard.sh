#!/bin/bash
# One task of a Slurm array of masters: runs the package's shard.R, which
# fits the table of subject number SLURM_ARRAY_TASK_ID. Submit it with the
# variables it needs and no others, for instance
#   sbatch --array=1-100 --cpus-per-task=16 --mem=64G --time=6:00:00 \
#     --export=PATH,R_LIBS,PGHOST,PGPORT,PGUSER,PGDATABASE,SHARD_PREFIX,SHARD_OUTPUT shard.sh
#SBATCH --job-name=scattershape-shard
#SBATCH --nodes=1
umask 077
exec Rscript -e 'source(system.file("engines", "shard.R", package = "scattershape", mustWork = TRUE))'
