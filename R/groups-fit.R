# fit_groups(), the one call that fits every group: its arguments shaped
# (data to statistics, the prior and tuning settings), then the chunks run
# and the table assembled.

#' Fit many groups in one call, on any machine or cluster
#'
#' Fits every group of a table of sufficient statistics (or of the raw
#' data, reduced to that table first by one native pass) and returns one row
#' per group. The groups are fitted in chunks, each chunk in native calls of
#' a few groups at a time, through the future framework: choose where with
#' [future::plan()] (`sequential`, `multisession` or `multicore` on one
#' machine, `cluster` over machines, or a scheduler through
#' future.batchtools). Only a chunk's own rows travel to its worker.
#' Progress is reported through progressr, per small block of groups and
#' from the workers too (wrap the call in `progressr::with_progress()`).
#'
#' @section Random streams:
#' Each group draws from its own L'Ecuyer-CMRG stream, derived from a base
#' seed and the group's label (or `stream_key`): the stream numbered by a
#' 64-bit hash of the label, as that many applications of
#' [parallel::nextRNGStream()] to the base seed would give. A group's row
#' therefore depends only on the base seed, its label and its statistics:
#' never on its position in the table, the plan, the number of workers or
#' `chunk_size`; a shard of the table, a refit of some groups and a resumed
#' run give the same rows as the whole, uninterrupted batch, and equal what
#' `keep = "fits"` gives. The base seed is drawn from R's generator (the
#' caller's stream advances by one draw) unless `seed` is given, and is kept
#' in the table as attribute `"seed"`: `fit_groups(stats[lost, ], seed =
#' attr(table, "seed"))` refits exactly the groups `lost`.
#'
#' @section Failures, dead workers and interrupts:
#' A group never stops the batch. A group whose observations or statistics
#' are unusable keeps its table's diagnosis; a group whose fit fails gets the
#' failure; `status` holds a short code and `message` the full sentence.
#' When a worker dies, its chunks are fitted again with the same streams,
#' first on the plan with its workers restarted, then in the calling process
#' if need be: their rows equal those of an undisturbed run, the table's
#' attribute `"refitted"` names those groups and a warning says what
#' happened and how the plan was repaired (a plan on a cluster object you
#' made cannot be repaired: make a new one). Only a group whose refit fails
#' too has status `"worker failed"`; a warning counts such groups. An
#' interrupt (Ctrl-C) returns the rows finished so far, the others marked
#' `"interrupted"`, and restarts the plan's workers so that they stop the
#' abandoned chunks.
#'
#' @section Checkpoints for long runs:
#' With `checkpoint = "<folder>"` each finished chunk's rows are written to
#' that folder as the chunk completes, one file a chunk, each written to a
#' temporary file and renamed, so that a crash never leaves a half-written
#' chunk that is read back. Calling `fit_groups()` again with the same data,
#' settings, seed and folder fits only the missing groups and returns the
#' table an uninterrupted run gives (the chunking may differ: rows do not
#' depend on it). Give the seed (`seed = 1`, or the first run's
#' `attr(table, "seed")`) so that the second call uses the same streams. The
#' folder records a fingerprint of the table and the settings, and a folder
#' written for other data or settings is refused. On a scheduler
#' (future.batchtools) put the folder on a file system that the calling
#' process can write; the chunks are written by the calling process as
#' their results arrive, so a killed master loses only chunks not yet
#' collected, and choose chunks that take minutes, not seconds.
#'
#' @param data A table from [wishart_group_stats()], [gamma_group_stats()]
#'   or [group_stats_table()]; or raw data as those functions take it (the
#'   Wishart model for arrays and lists of matrices, the gamma model for
#'   numbers).
#' @param group The group of each observation, when `data` is one array or
#'   vector; not used with a table of statistics.
#' @param nsamp Number of posterior draws per group.
#' @param ... Prior and tuning settings, by name: `mu0`, `beta`, `eta`,
#'   `kappa`, `tol`, `max_em_iter` and (Wishart model) `max_nr_iter` and
#'   `proposal`, as for [scatter_shape()] or [gamma_inference()].
#' @param prior `NULL` (the prior of the settings in `...`), a prior from
#'   [learn_prior()] (its `mu0`, `kappa`, `beta` and `eta` are used for
#'   every group), or `"learn"`: learn it from the same table first. The
#'   table then carries it as attribute `"prior"`, and printing the table
#'   says which prior was used; a warning says when that prior lies at an
#'   edge of its range or its optimiser did not converge.
#' @param keep `"summary"` (the default) keeps one row per group; `"fits"`
#'   adds a list column `fit` with each group's full fit.
#' @param chunk_size Groups per chunk, the unit sent to a worker and written
#'   to a checkpoint. By default about four chunks per worker (so that a
#'   slow chunk does not leave the others idle), at least 50 groups each
#'   unless that would leave a worker idle, at most 5000 groups each,
#'   and never chunks whose data approach future's limit on exported
#'   globals. On a scheduler, where each chunk is a job with its own R
#'   start-up, choose chunks of many groups.
#' @param checkpoint `NULL`, or a folder to keep finished chunks in (see
#'   the section on checkpoints).
#' @param seed `NULL` (draw the base seed from R's generator), one whole
#'   number (as for [set.seed()]), or a base seed as kept in attribute
#'   `"seed"` of an earlier table (seven integers).
#' @param stream_key `NULL` (each group's stream is keyed by its label), or
#'   one distinct whole number from 0 to 2^53 per group: a stable index
#'   that you keep with the groups.
#' @return A data frame of class `scattershape_groups` with one row per
#'   group: `group`, `n`, `p`, `ahat` (the posterior mode of alpha),
#'   `alpha_mean`, `alpha_sd` (`NA` when `nsamp = 1`), `alpha_q2.5`,
#'   `alpha_q50`, `alpha_q97.5` (R's default quantiles of the draws),
#'   `empirical_acpt_rate`, `theoretical_acpt_rate`; `mu_mean`, the
#'   posterior mean of mu, computed as the exact mean of mu given alpha
#'   averaged over the alpha draws (less Monte Carlo error than the mean of
#'   the draws of mu), and `Inf` (`NA` off the diagonal) where that mean does
#'   not exist: when (n + kappa)(p - 1) < p + 1, and always for the gamma
#'   model, whose alpha may come arbitrarily close to 0; `mu_q2.5`,
#'   `mu_q50`, `mu_q97.5`, the quantiles of the draws of mu entry by entry,
#'   which always exist (the median `mu_q50` is the summary to report where
#'   the mean does not exist). For the Wishart model the mu columns are lists
#'   of p x p matrices with the data's dimnames; for the gamma model numbers.
#'   Then `status`, a short code (`"ok"`, `"not finite"`, `"not symmetric"`,
#'   `"not positive definite"`, `"singular"`, `"identical"`, `"too few"`,
#'   `"not positive"`, `"no convergence"`, `"at boundary"`, `"fit failed"`,
#'   `"worker failed"`, `"interrupted"`, `"unusable"`), `message`, the full
#'   sentence (`""` for `"ok"`), and `fit` when `keep = "fits"`. Attributes:
#'   `model`, `seed` (the base seed), `refitted` (the groups refitted after a
#'   worker died), `prior` (with `prior`). `print()` summarises it,
#'   [groups_long()] turns it into one row per group and quantity.
#' @export
#' @examples
#' set.seed(1)
#' X <- stats::rWishart(60, 8, diag(2) / 8)
#' table <- fit_groups(X, group = rep(1:6, each = 10), nsamp = 200)
#' table
#' head(groups_long(table))
fit_groups <- function(data, group = NULL, nsamp = 1000L, ..., prior = NULL,
                       keep = c("summary", "fits"), chunk_size = NULL, checkpoint = NULL,
                       seed = NULL, stream_key = NULL) {
  keep <- check_choice(keep, c("summary", "fits"), "keep")
  if (inherits(data, "scattershape_stats") && !is.null(group)) {
    stop(sprintf("`group` is for raw data, and `data` is already a table of statistics (got `group` = %s): give the number of draws by name, for example fit_groups(stats, nsamp = 1000).",
                 paste(format(utils::head(group, 3)), collapse = ", ")), call. = FALSE)
  }
  nsamp <- check_nsamp(nsamp)
  stats <- as_stats_table(data, group)
  model <- attr(stats, "model")
  p <- stats_dimension(stats)
  given <- list(...)
  prior <- batch_prior(prior, stats, model, p, given)
  if (!is.null(prior)) {
    given <- c(given, prior_settings(prior))
    warn_prior_quality(prior)
  }
  settings <- batch_settings(model, given, stats_variable_names(stats))
  G <- nrow(stats)
  base <- base_seed(seed)
  streams <- group_streams(base, stats$group, stream_key)
  # The settings are checked once, by a chunk of no groups, before any fit.
  run_chunk(chunk_payload(stats, integer(0), streams, model, p), model, settings, nsamp, FALSE)

  store <- if (!is.null(checkpoint)) {
    open_checkpoint(checkpoint, batch_fingerprint(stats, model, settings, nsamp, keep, base,
                                                  streams))
  }
  done <- if (!is.null(store)) read_checkpoint(store) else list()
  finished <- unlist(lapply(done, `[[`, "index"), use.names = FALSE)
  todo <- setdiff(which(stats$status == "ok"), finished)
  chunks <- chunk_indices(todo, chunk_size, p)
  progress <- progressr::progressor(steps = G)
  if (G > length(todo)) progress(amount = G - length(todo))
  local_batch_environment()

  run <- run_chunks(chunks, stats, streams, model, p, settings, nsamp, keep, progress, store)
  parts <- c(done, run$parts)
  table <- batch_table(stats, model, p, parts, keep, settings, run$interrupted)
  table <- structure(table, class = c("scattershape_groups", "data.frame"), model = model,
                     seed = base, refitted = stats$group[run$refitted],
                     prior = prior, settings = settings, nsamp = nsamp)
  lost <- sum(table$status == "worker failed")
  if (lost > 0) {
    warning(sprintf("%d group(s) lost: status \"worker failed\", the column message says why. Refit exactly those with fit_groups(stats[table$status == \"worker failed\", ], seed = attr(table, \"seed\"), <the same settings>).",
                    lost), call. = FALSE)
  }
  if (length(run$interrupted) > 0) {
    warning(sprintf("interrupted: %d group(s) fitted, %d marked \"interrupted\"%s.",
                    sum(table$status != "interrupted"), length(run$interrupted),
                    if (is.null(store)) "" else "; call again with the same checkpoint and seed to fit only those"),
            call. = FALSE)
  }
  table
}

# A table of statistics as it is; raw data reduced to one by its model's pass.
as_stats_table <- function(data, group) {
  if (inherits(data, "scattershape_stats")) data else if (is_gamma_data(data)) {
    gamma_group_stats(data, group)
  } else {
    wishart_group_stats(data, group)
  }
}

is_gamma_data <- function(data) {
  if (is.numeric(data) && is.null(dim(data))) return(TRUE)
  is.list(data) && !is.data.frame(data) && length(data) > 0 &&
    all(vapply(data, function(d) is.numeric(d) && is.null(dim(d)), logical(1)))
}

# The prior and tuning settings of a batch, by name, with the fits' defaults;
# `names` are the dimnames of the groups' means, which a named mu0 must match.
batch_settings <- function(model, given, names = NULL) {
  if (length(given) > 0 && (is.null(names(given)) || any(names(given) == ""))) {
    stop("give prior and tuning settings by name (for example kappa = 2).", call. = FALSE)
  }
  defaults <- if (model == "wishart") {
    list(mu0 = NULL, beta = 0, eta = 1, kappa = 0, tol = 1e-8, max_em_iter = 1000L,
         max_nr_iter = 100L, proposal = "inversion")
  } else {
    list(mu0 = 1, beta = 0, eta = 1, kappa = 0, tol = 1e-8, max_em_iter = 1000L)
  }
  unknown <- setdiff(names(given), names(defaults))
  if (length(unknown) > 0) {
    stop(sprintf("unknown setting%s: %s; the settings of the %s model are %s.",
                 if (length(unknown) > 1) "s" else "", paste(unknown, collapse = ", "), model,
                 paste(names(defaults), collapse = ", ")), call. = FALSE)
  }
  given <- batch_prior_mean(given, model, names = names)
  settings <- defaults
  settings[names(given)] <- given
  if (model == "wishart") settings$proposal <- proposal_choice(settings$proposal)
  settings
}

# A learnt prior at an edge of its range, or whose optimiser stopped short,
# still fits every group; the user hears of it once.
warn_prior_quality <- function(prior) {
  notes <- prior_quality_notes(prior)
  if (length(notes) > 0) {
    warning(sprintf("the prior used for every group %s: see print(attr(table, \"prior\")).",
                    paste(notes, collapse = " and ")), call. = FALSE)
  }
}

prior_quality_notes <- function(prior) {
  c(if (length(prior$boundary) > 0) {
    sprintf("lies at, or cannot be told from, an edge of its range (%s)",
            paste(prior$boundary, collapse = ", "))
  }, if (isFALSE(prior$converged)) {
    sprintf("comes from an optimiser that did not converge (%s)", prior$message)
  })
}
