# Running batches on a scheduler through future.batchtools: the package's
# Slurm template and the options it writes, the time a job needs, and what
# a batch sets around its jobs (who the scheduler is asked about, who may
# read the registries).

#' The package's Slurm template for future.batchtools
#'
#' A batchtools template for Slurm whose options come from the plan's
#' `resources`, for
#' `future::plan(future.batchtools::batchtools_slurm, template = slurm_template(), resources = list(walltime = 3600))`.
#' The resources it knows:
#' * `walltime`: the time limit of each job, in seconds (rounded up to
#'   whole minutes, Slurm's unit) or as a Slurm time such as `"2:00:00"`.
#'   Without it the partition's default limit applies. [estimate_walltime()]
#'   estimates it from a pilot chunk ([time_per_group()]).
#' * `memory`: memory per job in MiB (`--mem`).
#' * `ncpus`: CPUs per job (`--cpus-per-task`).
#' * `export`: names of environment variables to pass to the jobs. By
#'   default none are (`--export=NONE`): the job's environment holds no
#'   secret of the submitting shell, and Slurm's state holds none either.
#' * any other name, such as `partition`, `account` or `qos`, is written as
#'   `--name=value`.
#'
#' Each job runs the submitting session's `Rscript` with its library paths
#' (`.libPaths()`) as `R_LIBS`, under `umask 077`; both must be on a file
#' system that the nodes see.
#'
#' @return The path of the template.
#' @seealso [estimate_walltime()], [fit_groups()] and the article "Millions
#'   of groups".
#' @export
#' @examples
#' slurm_template()
slurm_template <- function() {
  system.file("templates", "slurm.tmpl", package = "scattershape", mustWork = TRUE)
}

# The #SBATCH lines of a job from the plan's resources. Values become part of
# a shell script, so they must be single words of a safe alphabet.
slurm_options <- function(resources) {
  resources <- as.list(resources)
  if (length(resources) > 0 && (is.null(names(resources)) || any(!nzchar(names(resources))))) {
    stop("give Slurm resources by name (for example walltime = 3600).", call. = FALSE)
  }
  word <- function(name, value) {
    value <- as.character(value)
    if (length(value) != 1 || is.na(value) || !grepl("^[A-Za-z0-9_.:,=/@+-]+$", value)) {
      stop(sprintf("Slurm resource `%s` must be one word of letters, digits and _.:,=/@+-.", name),
           call. = FALSE)
    }
    value
  }
  lines <- character(0)
  exported <- "NONE"
  for (name in names(resources)) {
    value <- resources[[name]]
    option <- switch(name,
      walltime = {
        if (is.numeric(value)) {
          if (length(value) != 1 || is.na(value) || value <= 0) {
            stop("Slurm resource `walltime` must be a positive number of seconds or a Slurm time.",
                 call. = FALSE)
          }
          value <- ceiling(value / 60)
        }
        paste0("--time=", word(name, value))
      },
      memory = paste0("--mem=", word(name, ceiling(as.numeric(value)))),
      ncpus = paste0("--cpus-per-task=", word(name, value)),
      export = {
        names_ok <- is.character(value) && length(value) > 0 &&
          all(grepl("^[A-Za-z_][A-Za-z0-9_]*$", value))
        if (!names_ok) {
          stop("Slurm resource `export` must name environment variables.", call. = FALSE)
        }
        exported <- paste(value, collapse = ",")
        NULL
      },
      {
        if (!grepl("^[A-Za-z][A-Za-z0-9-]*$", name)) {
          stop(sprintf("`%s` is not a Slurm option.", name), call. = FALSE)
        }
        paste0("--", name, "=", word(name, value))
      })
    lines <- c(lines, option)
  }
  paste("#SBATCH", c(paste0("--export=", exported), lines))
}

#' Time limit of a job, from a pilot chunk
#'
#' `time_per_group()` fits a small pilot chunk (`pilot` groups spread over
#' the table) in this R session, whatever the plan, with the settings the
#' batch will use, and returns its time per group. `estimate_walltime()`
#' scales that to a job of `chunk_size` groups,
#' `startup + margin * chunk_size * seconds_per_group`, rounded up to whole
#' minutes: give it as the `walltime` of the plan's resources (see
#' [slurm_template()]). The pilot runs where this session runs: when the
#' nodes are slower or busier than this machine, raise `margin`.
#'
#' @inheritParams fit_groups
#' @param pilot Number of groups in the pilot chunk.
#' @return `time_per_group()`: seconds per group. `estimate_walltime()`:
#'   the time limit of a job in seconds.
#' @export
#' @examples
#' set.seed(1)
#' X <- stats::rWishart(200, 8, diag(2) / 8)
#' stats <- wishart_group_stats(X, rep(1:20, each = 10))
#' per_group <- time_per_group(stats, nsamp = 200, pilot = 5)
#' # groups per job for about an hour of fitting, and the limit to ask for
#' chunk_size <- ceiling(3600 / per_group)
#' estimate_walltime(per_group, chunk_size)
time_per_group <- function(data, group = NULL, nsamp = 1000L, ..., prior = NULL, pilot = 20L) {
  if (!is.numeric(pilot) || length(pilot) != 1 || is.na(pilot) || pilot < 1 ||
      pilot != round(pilot)) {
    stop("`pilot` must be a whole number >= 1.", call. = FALSE)
  }
  stats <- as_stats_table(data, group)
  usable <- which(stats$status == "ok")
  if (length(usable) == 0) stop("no group of the table can be fitted.", call. = FALSE)
  rows <- usable[unique(round(seq(1, length(usable), length.out = min(pilot, length(usable)))))]
  sample <- group_stats_table(stats$group[rows], stats$n[rows], stats$xbar[rows],
                              stats$ldetxbarg[rows])
  old_plan <- future::plan(future::sequential)
  on.exit(future::plan(old_plan), add = TRUE)
  # The caller's random numbers are left as they were.
  had_seed <- exists(".Random.seed", envir = globalenv(), inherits = FALSE)
  if (had_seed) saved <- get(".Random.seed", envir = globalenv())
  on.exit(if (had_seed) assign(".Random.seed", saved, envir = globalenv()), add = TRUE)
  elapsed <- system.time(fit_groups(sample, nsamp = nsamp, ..., prior = prior))[["elapsed"]]
  max(elapsed, 0.001) / length(rows)
}

#' @rdname time_per_group
#' @param seconds_per_group What `time_per_group()` returned.
#' @param chunk_size Groups per job, as given to [fit_groups()].
#' @param margin Factor on the estimated fitting time.
#' @param startup Seconds for a job's start: the wait for its files, R's
#'   start-up and loading the package.
#' @export
estimate_walltime <- function(seconds_per_group, chunk_size, margin = 3, startup = 120) {
  positive <- function(x) is.numeric(x) && length(x) == 1 && !is.na(x) && x > 0
  if (!positive(seconds_per_group)) {
    stop("`seconds_per_group` must be a number > 0.", call. = FALSE)
  }
  if (!positive(chunk_size)) stop("`chunk_size` must be a number > 0.", call. = FALSE)
  if (!positive(margin) || margin < 1) stop("`margin` must be a number >= 1.", call. = FALSE)
  if (!is.numeric(startup) || length(startup) != 1 || is.na(startup) || startup < 0) {
    stop("`startup` must be a number of seconds >= 0.", call. = FALSE)
  }
  60 * ceiling((startup + margin * chunk_size * seconds_per_group) / 60)
}

# What a batch sets for its own duration: the user the scheduler is asked
# about, and a umask that keeps its registries to their owner.
# batchtools lists a user's jobs with `squeue --user=$USER`; with USER unset
# (shells of schedulers, containers, CI) that lists none, and every job not
# yet finished would be taken for lost. The registries hold the groups'
# statistics and fits, which are the subjects' data.
local_batch_environment <- function(frame = parent.frame()) {
  user <- Sys.getenv("USER", unset = NA)
  if (is.na(user) || !nzchar(user)) {
    Sys.setenv(USER = Sys.info()[["user"]])
    restore_user <- if (is.na(user)) quote(Sys.unsetenv("USER")) else quote(Sys.setenv(USER = ""))
    do.call(on.exit, list(restore_user, add = TRUE), envir = frame)
  }
  mask <- Sys.umask("077")
  do.call(on.exit, list(call("Sys.umask", mask), add = TRUE), envir = frame)
  invisible()
}

is_time_limit <- function(condition) {
  grepl("DUE TO TIME LIMIT", conditionMessage(condition), fixed = TRUE)
}

# The status of the groups of a chunk whose worker failed: a job killed by
# its scheduler's time limit is named as such, with what to change.
worker_failure_status <- function(condition) {
  message <- conditionMessage(condition)
  if (is_time_limit(condition)) {
    return(paste("worker failed: killed by its time limit; give each job more time",
                 "(resources = list(walltime = ), see time_per_group() and estimate_walltime())",
                 "or fewer groups (chunk_size)"))
  }
  paste("worker failed:", message)
}
