# Checkpoints of a batch: a folder with the batch's fingerprint and one file
# per finished chunk, each written whole or not at all.

# What decides every row of a batch: the table, the settings, the draws
# asked for and the streams (base seed and keys). Chunk sizes and plans are
# left out, as rows do not depend on them.
batch_fingerprint <- function(stats, model, settings, nsamp, keep, base, streams) {
  what <- list(version = 1L, model = model, group = as.character(stats$group),
               n = as.double(stats$n), ldetxbarg = as.double(stats$ldetxbarg),
               xbar = as.double(unlist(stats$xbar, use.names = FALSE)),
               status = as.character(stats$status), settings = settings, nsamp = nsamp,
               keep = keep, base = as.integer(base), streams = streams)
  file <- tempfile("fingerprint")
  on.exit(unlink(file))
  connection <- file(file, "wb")
  serialize(what, connection, version = 2)
  close(connection)
  unname(tools::md5sum(file))
}

# Creates the folder or checks that it was written for this batch.
open_checkpoint <- function(folder, fingerprint) {
  if (!is.character(folder) || length(folder) != 1 || is.na(folder) || folder == "") {
    stop("`checkpoint` must be the path of a folder.", call. = FALSE)
  }
  manifest <- file.path(folder, "batch.rds")
  if (dir.exists(folder) && file.exists(manifest)) {
    recorded <- tryCatch(readRDS(manifest)$fingerprint, error = function(e) NA_character_)
    if (!identical(recorded, fingerprint)) {
      stop(sprintf("the checkpoint folder \"%s\" was written for other data or other settings (or another seed): give a new folder, or the same table, settings and seed (attr(table, \"seed\")) as the run that wrote it.",
                   folder), call. = FALSE)
    }
  } else {
    if (dir.exists(folder) && length(list.files(folder, all.files = TRUE, no.. = TRUE)) > 0) {
      stop(sprintf("the checkpoint folder \"%s\" holds other files: give an empty or new folder.",
                   folder), call. = FALSE)
    }
    dir.create(folder, recursive = TRUE, showWarnings = FALSE)
    if (!dir.exists(folder)) {
      stop(sprintf("cannot create the checkpoint folder \"%s\".", folder), call. = FALSE)
    }
    save_atomically(list(fingerprint = fingerprint, created = Sys.time()), manifest)
  }
  list(folder = folder)
}

# Written to a temporary name in the same folder, then renamed: a crash
# leaves either the whole file or a temporary one, which is never read.
save_atomically <- function(object, path) {
  temporary <- file.path(dirname(path), paste0(".partial-", basename(path), "-", Sys.getpid()))
  saveRDS(object, temporary)
  if (!file.rename(temporary, path)) {
    unlink(temporary)
    stop(sprintf("cannot write the checkpoint file \"%s\".", path), call. = FALSE)
  }
  invisible(path)
}

write_checkpoint <- function(store, part) {
  name <- sprintf("chunk-%010d-%d.rds", part$index[1], length(part$index))
  save_atomically(part, file.path(store$folder, name))
}

# The finished chunks of earlier runs; chunks of groups that failed on a
# dead worker are left out, so that a later run fits them again.
read_checkpoint <- function(store) {
  files <- list.files(store$folder, pattern = "^chunk-.*\\.rds$", full.names = TRUE)
  parts <- lapply(files, readRDS)
  keep <- vapply(parts, function(part) !any(startsWith(part$result$status, "worker failed")), NA)
  parts <- parts[keep]
  # A group is taken from one chunk only (later runs may have rechunked).
  seen <- integer(0)
  Filter(Negate(is.null), lapply(parts, function(part) {
    if (any(part$index %in% seen)) return(NULL)
    seen <<- c(seen, part$index)
    part
  }))
}
