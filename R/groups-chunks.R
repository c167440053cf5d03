# The work of a batch: one random stream per group, the rows cut into
# chunks, each chunk fitted by a worker of the future plan, and dead
# workers, interrupts and checkpoints handled as chunks finish.

# R's L'Ecuyer-CMRG seed vector of the batch: drawn from the caller's
# generator (which advances by one draw), made from one whole number, or
# given as an earlier batch's seed.
base_seed <- function(seed) {
  if (!is.null(seed) && is.numeric(seed) && length(seed) == 7 && all(seed == round(seed))) {
    return(as.integer(seed))
  }
  if (!is.null(seed) && (!is.numeric(seed) || length(seed) != 1 || is.na(seed) ||
                         seed != round(seed))) {
    stop("`seed` must be NULL, one whole number, or the seed attribute of an earlier table (7 integers).",
         call. = FALSE)
  }
  draw <- if (is.null(seed)) sample.int(.Machine$integer.max, 1L) else seed
  had_seed <- exists(".Random.seed", envir = globalenv(), inherits = FALSE)
  saved <- if (had_seed) get(".Random.seed", envir = globalenv())
  kinds <- RNGkind()
  on.exit({
    RNGkind(kinds[1], kinds[2], kinds[3])
    if (had_seed) assign(".Random.seed", saved, envir = globalenv())
    else rm(".Random.seed", envir = globalenv())
  })
  suppressWarnings(RNGkind("L'Ecuyer-CMRG"))
  set.seed(draw)
  get(".Random.seed", envir = globalenv())
}

# One L'Ecuyer-CMRG stream per group, keyed by its label or a stable index,
# computed natively as a jump ahead from the base seed.
group_streams <- function(base, labels, stream_key) {
  if (is.null(stream_key)) {
    return(.Call(`_scattershape_streams_for_labels`, base, enc2utf8(as.character(labels))))
  }
  if (!is.numeric(stream_key) || length(stream_key) != length(labels) || anyNA(stream_key) ||
      anyDuplicated(stream_key)) {
    stop(sprintf("`stream_key` must hold one distinct whole number per group (%d groups).",
                 length(labels)), call. = FALSE)
  }
  .Call(`_scattershape_streams_for_keys`, base, as.double(stream_key))
}

# Rows of the table in chunks: chunk_size rows each, or about four chunks
# per worker of 50 to 5000 groups, with no chunk so large that its data come
# near future's limit on exports.
chunk_indices <- function(rows, chunk_size, p) {
  if (!is.null(chunk_size) && (!is.numeric(chunk_size) || length(chunk_size) != 1 ||
                               is.na(chunk_size) || chunk_size < 1 ||
                               chunk_size != round(chunk_size))) {
    stop("`chunk_size` must be a whole number >= 1.", call. = FALSE)
  }
  if (length(rows) == 0) return(list())
  largest <- max(1, floor(64 * 2^20 / (8 * p * p + 64)))
  if (is.null(chunk_size)) {
    workers <- future::nbrOfWorkers()
    workers <- if (is.finite(workers)) workers else 1
    # A chunk costs a future (milliseconds, tens of them on multisession):
    # no chunk under 50 groups unless a worker would be left idle.
    chunk_size <- min(max(ceiling(length(rows) / (4 * workers)),
                          min(50, ceiling(length(rows) / workers))), 5000)
  }
  chunk_size <- min(chunk_size, largest)
  split(rows, ceiling(seq_along(rows) / chunk_size))
}

# What a worker needs of the rows in `index`: counts, means, mean
# log-determinants and streams, without labels or list columns.
chunk_payload <- function(stats, index, streams, model, p) {
  xbar <- if (model == "wishart") {
    array(as.double(unlist(stats$xbar[index], use.names = FALSE)), c(p, p, length(index)))
  } else {
    stats$xbar[index]
  }
  list(n = stats$n[index], xbar = xbar, ldetxbarg = stats$ldetxbarg[index],
       streams = streams[, index, drop = FALSE])
}

# The fits of one chunk, in native calls of a small block of groups each so
# that progress arrives while the chunk runs; each group on its own stream,
# the caller's random-number state left as it was.
run_chunk <- function(payload, model, settings, nsamp, keep, progress = NULL) {
  had_seed <- exists(".Random.seed", envir = globalenv(), inherits = FALSE)
  if (had_seed) saved <- get(".Random.seed", envir = globalenv())
  on.exit(if (had_seed) assign(".Random.seed", saved, envir = globalenv())
          else rm(".Random.seed", envir = globalenv()))
  s <- settings
  fit_block <- function(rows) {
    if (model == "wishart") {
      .Call(`_scattershape_fit_wishart_chunk`, payload$n[rows],
            payload$xbar[, , rows, drop = FALSE], payload$ldetxbarg[rows],
            payload$streams[, rows, drop = FALSE], s$mu0, s$beta, s$eta, s$kappa, nsamp, s$tol,
            s$max_em_iter, s$max_nr_iter, s$proposal == "direct", keep)
    } else {
      .Call(`_scattershape_fit_gamma_chunk`, payload$n[rows], payload$xbar[rows],
            payload$ldetxbarg[rows], payload$streams[, rows, drop = FALSE], s$mu0, s$beta, s$eta,
            s$kappa, nsamp, s$tol, s$max_em_iter, keep)
    }
  }
  G <- length(payload$n)
  if (is.null(progress) || G <= 1) {
    result <- fit_block(seq_len(G))
    if (!is.null(progress)) progress(amount = G)
    return(result)
  }
  # About 25 blocks a chunk: a progress signal costs far less than a block.
  blocks <- split(seq_len(G), ceiling(seq_len(G) / ceiling(G / 25)))
  results <- lapply(blocks, function(rows) {
    out <- fit_block(rows)
    progress(amount = length(rows))
    out
  })
  list(summary = do.call(rbind, lapply(results, `[[`, "summary")),
       mu_summary = unlist(lapply(results, `[[`, "mu_summary"), use.names = FALSE),
       status = unlist(lapply(results, `[[`, "status"), use.names = FALSE),
       fits = if (keep) do.call(c, lapply(results, `[[`, "fits")))
}

# Launches the chunks on the plan and collects them as they finish, each
# written to the checkpoint as it arrives. Chunks whose worker died are
# fitted again on the plan with its workers restarted, then in this process.
# An interrupt keeps what has finished. Returns list(parts, refitted,
# interrupted): parts are list(index, result) per finished chunk.
run_chunks <- function(chunks, stats, streams, model, p, settings, nsamp, keep, progress, store) {
  state <- new.env()
  state$parts <- list()
  state$failed <- list()
  state$left <- list()
  launch <- function(index) {
    payload <- chunk_payload(stats, index, streams, model, p)
    # The worker finds run_chunk in its own copy of the package: a function
    # exported as a global would travel with everything it refers to.
    tryCatch(future::future(
      utils::getFromNamespace("run_chunk", "scattershape")(payload, model, settings, nsamp,
                                                           keep == "fits", progress),
      globals = list(payload = payload, model = model, settings = settings, nsamp = nsamp,
                     keep = keep, progress = progress),
      packages = "scattershape", seed = FALSE), error = function(e) e)
  }
  finish <- function(index, result) {
    part <- list(index = index, result = result)
    if (!is.null(store)) write_checkpoint(store, part)
    state$parts[[length(state$parts) + 1L]] <- part
  }
  # One future per chunk, as many at a time as the plan has workers (all at
  # once on a scheduler), collected in the order they finish, so that a
  # finished chunk reaches the checkpoint while later ones run; a future that
  # cannot be launched, or whose worker dies, joins state$failed.
  round <- function(todo) {
    names(todo) <- as.character(seq_along(todo))
    state$left <- todo
    queue <- names(todo)
    futures <- list()
    limit <- future::nbrOfWorkers()
    limit <- if (is.finite(limit)) max(1, limit) else length(todo)
    # The wait between polls doubles from 5 ms to 100 ms while no chunk is
    # ready: a chunk takes seconds, and a poll costs this process time that
    # the workers may need on a machine with as many cores as workers.
    wait <- 0.005
    while (length(queue) > 0 || length(futures) > 0) {
      while (length(queue) > 0 && length(futures) < limit) {
        futures[[queue[1]]] <- launch(todo[[queue[1]]])
        queue <- queue[-1]
      }
      ready <- names(futures)[vapply(futures, function(f) {
        inherits(f, "error") || isTRUE(tryCatch(future::resolved(f), error = function(e) TRUE))
      }, NA)]
      if (length(ready) == 0) {
        Sys.sleep(wait)
        wait <- min(2 * wait, 0.1)
        next
      }
      wait <- 0.005
      for (k in ready) {
        f <- futures[[k]]
        out <- if (inherits(f, "error")) f else tryCatch(future::value(f), error = function(e) e)
        futures[[k]] <- NULL
        if (inherits(out, "error")) {
          state$failed[[length(state$failed) + 1L]] <- list(index = todo[[k]], error = out)
        } else {
          finish(todo[[k]], out)
        }
        state$left[[k]] <- NULL
      }
    }
  }
  refitted <- integer(0)
  outcome <- tryCatch({
    round(chunks)
    # A job its scheduler killed at its time limit would be killed again:
    # its groups keep a status that says so, with the advice, and are not
    # refitted.
    timed_out <- vapply(state$failed, function(f) is_time_limit(f$error), NA)
    for (f in state$failed[timed_out]) {
      finish(f$index, failed_chunk(length(f$index), model, p, worker_failure_status(f$error)))
    }
    state$failed <- state$failed[!timed_out]
    if (length(state$failed) > 0) {
      lost <- state$failed
      state$failed <- list()
      repair <- repair_plan()
      retry <- lapply(lost, `[[`, "index")
      refitted <- unlist(retry, use.names = FALSE)
      round(retry)
      # What failed twice is fitted here, in this process.
      while (length(state$failed) > 0) {
        f <- state$failed[[1]]
        out <- tryCatch(run_chunk(chunk_payload(stats, f$index, streams, model, p), model,
                                  settings, nsamp, keep == "fits", progress),
                        error = function(e) e)
        if (inherits(out, "error")) {
          out <- failed_chunk(length(f$index), model, p, worker_failure_status(f$error))
        }
        finish(f$index, out)
        state$failed[[1]] <- NULL
      }
      reasons <- unique(vapply(lost, function(l) conditionMessage(l$error), ""))
      warning(sprintf("a worker died; its %d group(s) were fitted again with the same streams, so their rows equal an undisturbed run (attr(table, \"refitted\") names them). %s The failure: %s",
                      length(refitted), repair, strtrim(paste(reasons, collapse = "; "), 300)),
              call. = FALSE)
    }
    "done"
  }, interrupt = function(e) "interrupted")
  interrupted <- integer(0)
  if (identical(outcome, "interrupted")) {
    interrupted <- c(unlist(state$left, use.names = FALSE),
                     unlist(lapply(state$failed, `[[`, "index"), use.names = FALSE))
    if (length(interrupted) > 0) repair_plan()
  }
  list(parts = state$parts, refitted = refitted, interrupted = sort(unique(interrupted)))
}

# Restarts the workers of the current plan (stopping whatever they were
# computing); says what was done.
repair_plan <- function() {
  strategy <- future::plan("next")
  if (inherits(strategy, "sequential") || inherits(strategy, "uniprocess")) {
    return("The plan runs in this process; nothing to repair.")
  }
  workers <- tryCatch(eval(formals(strategy)$workers), error = function(e) NULL)
  if (inherits(workers, "cluster")) {
    return("The plan uses a cluster object you made, which cannot be repaired here: make a new cluster and plan before the next call.")
  }
  ok <- tryCatch({
    stack <- future::plan("list")
    suppressWarnings(future::plan(stack, substitute = FALSE, .skip = FALSE))
    TRUE
  }, error = function(e) FALSE)
  if (ok) {
    "The plan's workers were restarted (future::plan() set again), so the next call finds them alive."
  } else {
    "Restarting the plan's workers failed: set the plan again before the next call."
  }
}

# The result of a chunk none of whose groups could be fitted.
failed_chunk <- function(G, model, p, message) {
  size <- if (model == "wishart") p * p else 1
  list(summary = matrix(NA_real_, G, length(summary_columns)),
       mu_summary = rep(NA_real_, size * 4 * G), status = rep(message, G), fits = NULL)
}
