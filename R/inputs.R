# What the user-level drivers check before the native call, in R's words:
# the shape of the data, the slices one by one, the arguments that must be
# named, and the failure of a computation as a classed R error.

# A sample of p x p matrices as a p x p x n numeric array: an array as it
# is, a list of matrices stacked. Anything else is refused with a recipe.
as_observation_array <- function(X, arg = "X") {
  recipe <- paste0("For per-group covariance matrices of the rows of a data frame `df` ",
                   "with grouping column `g`: ",
                   "simplify2array(lapply(split(df[, columns], df$g), cov)).")
  if (is.data.frame(X)) {
    stop(sprintf("`%s` is a data frame; pass a p x p x n array or a list of p x p matrices. %s",
                 arg, recipe), call. = FALSE)
  }
  if (is.list(X) && length(X) == 0) {
    stop(sprintf("`%s` is an empty list: it holds no observations; pass a list of p x p matrices or a p x p x n array.",
                 arg), call. = FALSE)
  }
  if (is.list(X)) {
    is_matrix <- vapply(X, function(m) is.matrix(m) && is.numeric(m), logical(1))
    if (length(X) == 0 || !all(is_matrix)) {
      stop(sprintf("`%s` is a list whose elements are not all numeric matrices (element %s); pass a list of p x p matrices or a p x p x n array.",
                   arg, paste(utils::head(which(!is_matrix), 5), collapse = ", ")), call. = FALSE)
    }
    dims <- vapply(X, function(m) paste(dim(m), collapse = " x "), character(1))
    if (length(unique(dims)) > 1) {
      stop(sprintf("the matrices in `%s` differ in size (%s); all must be p x p.", arg,
                   paste(unique(dims), collapse = ", ")), call. = FALSE)
    }
    X <- match_list_variables(X, arg)
    first <- X[[1]]
    X <- array(unlist(X, use.names = FALSE), c(dim(first), length(X)),
               dimnames = c(dimnames(first) %||% list(NULL, NULL), list(names(X))))
  }
  if (!is.numeric(X)) {
    stop(sprintf("`%s` must be numeric (a p x p x n array or a list of p x p matrices), not %s.",
                 arg, class(X)[1]), call. = FALSE)
  }
  if (is.matrix(X)) {
    stop(sprintf("`%s` is a single matrix; pass a sample of n >= 2 matrices as a p x p x n array or a list of p x p matrices.",
                 arg), call. = FALSE)
  }
  if (length(dim(X)) != 3) {
    stop(sprintf("`%s` must be a p x p x n array or a list of p x p matrices.", arg), call. = FALSE)
  }
  d <- dim(X)
  if (d[1] != d[2]) {
    stop(sprintf("the observations in `%s` are %d x %d; they must be square.", arg, d[1], d[2]),
         call. = FALSE)
  }
  if (d[1] == 1) {
    stop(sprintf("the observations in `%s` are 1 x 1: positive numbers follow the gamma model; use gamma_inference(as.numeric(%s)).",
                 arg, arg), call. = FALSE)
  }
  if (d[3] < 2) {
    stop(sprintf("`%s` holds %d observation; at least 2 are needed.", arg, d[3]), call. = FALSE)
  }
  # An array that is already double is passed on as it is, never copied.
  if (!is.double(X)) storage.mode(X) <- "double"
  X
}

`%||%` <- function(a, b) if (is.null(a)) b else a

# What the native one-pass check finds, in words, for one observation and
# for several. The codes are the native library's; a few of them judge a
# whole group or a row of statistics.
fault_words <- list(
  "1" = c("is not finite (NA, NaN or infinite entries)",
          "are not finite (NA, NaN or infinite entries)"),
  "2" = c("is not symmetric beyond rounding; if the asymmetry is rounding, symmetrise each matrix: (m + t(m)) / 2",
          "are not symmetric beyond rounding; if the asymmetry is rounding, symmetrise each matrix: (m + t(m)) / 2"),
  "3" = c("is not positive definite (it has a negative eigenvalue); every observation must be a symmetric positive definite matrix",
          "are not positive definite (each has a negative eigenvalue); every observation must be a symmetric positive definite matrix"),
  "9" = c("is not a positive number; the gamma model takes finite positive numbers",
          "are not positive numbers; the gamma model takes finite positive numbers")
)

# "observation 3" / "observations 1, 2 and 5" / "observations 1, 2, 5, 7, 9, ... (13 in all)".
observation_list <- function(positions, count) {
  if (count == 1) return(sprintf("observation %d", positions[1]))
  shown <- if (count > length(positions)) {
    sprintf("%s, ... (%d in all)", paste(positions, collapse = ", "), count)
  } else {
    sprintf("%s and %d", paste(utils::head(positions, -1), collapse = ", "),
            positions[length(positions)])
  }
  paste("observations", shown)
}

# Why an observation cannot be factorised, from the native description of the
# first singular one: its smallest relative pivot, numerical rank and, when
# there is one dependence, the variables in it.
singular_words <- function(detail, p, count) {
  if (is.null(detail)) {
    return(sprintf("%s numerically singular: %s cannot be factorised in double precision",
                   if (count == 1) "is" else "are", if (count == 1) "it" else "they"))
  }
  dependence <- if (isTRUE(detail$zero_variance)) {
    sprintf("; variable %d has no variance", detail$variable)
  } else if (length(detail$combination) >= 2) {
    others <- utils::head(detail$combination, -1)
    sprintf("; variable %d is (nearly) a linear combination of variable%s %s",
            detail$combination[length(detail$combination)], if (length(others) > 1) "s" else "",
            if (length(others) > 1) {
              paste(paste(utils::head(others, -1), collapse = ", "), "and", others[length(others)])
            } else others)
  } else ""
  sprintf(paste0("%s numerically singular (%ssmallest pivot %s relative to its diagonal; numerical rank %d of %d%s): ",
                 "%s cannot be factorised in double precision. Possible causes: too few underlying observations ",
                 "(a covariance matrix of k observations has rank at most k - 1), a collinear variable, ",
                 "or a shape near its lower bound (p - 1)/2"),
          if (count == 1) "is" else "are",
          if (count == 1) "" else sprintf("observation %d: ", detail$observation),
          format(signif(detail$pivot, 2)), detail$rank, p, dependence,
          if (count == 1) "it" else "they")
}

# The verdict of the native pass on one group, as a sentence about
# `subject` ("`X`", "the group"): each kind of fault with its first
# offenders and how many in all. `offences` holds the pass's rows for the
# group (fault, count, positions), `singular` the description of its first
# singular observation; without them, the group's first offender alone.
fault_sentence <- function(fault, observation, n, subject, offences = NULL, singular = NULL,
                           p = NA) {
  if (fault == 5) {
    return(sprintf("all %d observations of %s are identical, which leaves the shape without information: check for a data-loading error (the same observation repeated)",
                   n, subject))
  }
  if (fault == 6) return(sprintf("%s holds no observations", subject))
  if (is.null(offences)) offences <- list(list(fault = fault, count = 1L, positions = observation))
  parts <- vapply(offences, function(o) {
    words <- if (o$fault == 4) {
      singular_words(singular, p, o$count)
    } else {
      fault_words[[as.character(o$fault)]][if (o$count == 1) 1 else 2]
    }
    sprintf("%s of %s %s", observation_list(o$positions, o$count), subject, words)
  }, "")
  paste(parts, collapse = "; ")
}

# One sentence per group of a native pass ("" for a usable group).
pass_sentences <- function(pass, subject) {
  sentences <- character(length(pass$fault))
  bad <- which(pass$fault != 0)
  if (length(bad) == 0) return(sentences)
  o <- pass$offences
  ends <- cumsum(o$listed)
  rows <- split(seq_along(o$group), factor(o$group, levels = bad))
  s <- pass$singular
  p <- if (length(dim(pass$xbar)) == 3) dim(pass$xbar)[1] else 1L
  combination_ends <- cumsum(s$size)
  for (k in seq_along(bad)) {
    g <- bad[k]
    offences <- lapply(rows[[k]], function(r) {
      list(fault = o$fault[r], count = o$count[r],
           positions = o$positions[seq_len(o$listed[r]) + ends[r] - o$listed[r]])
    })
    singular <- NULL
    at <- match(g, s$group)
    if (!is.na(at)) {
      singular <- list(observation = s$observation[at], pivot = s$pivot[at], rank = s$rank[at],
                       variable = s$variable[at], zero_variance = s$zero_variance[at] == 1,
                       combination = s$combination[seq_len(s$size[at]) + combination_ends[at] -
                                                     s$size[at]])
    }
    sentences[g] <- fault_sentence(pass$fault[g], pass$observation[g], pass$n[g], subject,
                                   if (length(offences)) offences, singular, p)
  }
  sentences
}

# Every observation finite, symmetric to rounding and positive definite, and
# not all identical, judged by the native pass; the error names the first
# offending observation and what is wrong with it.
check_observations <- function(X, arg = "X") {
  observation_pass(X, arg)
  invisible(X)
}

# The same checks, returning the pass: the statistics n, xbar (p x p x 1)
# and ldetxbarg of the sample, computed on the way.
observation_pass <- function(X, arg = "X") {
  pass <- .Call(`_scattershape_wishart_group_pass`, X, NULL, 1L, FALSE)
  if (pass$fault != 0) stop(paste0(pass_sentences(pass, sprintf("`%s`", arg)), "."), call. = FALSE)
  pass
}

# Each observation's log-determinant, after the same checks.
observation_log_dets <- function(X, arg = "X") {
  pass <- .Call(`_scattershape_wishart_group_pass`, X, NULL, 1L, TRUE)
  if (pass$fault != 0 && pass$fault != 5) {
    stop(paste0(pass_sentences(pass, sprintf("`%s`", arg)), "."), call. = FALSE)
  }
  pass$log_det
}

# Positive numbers as a plain double vector; a data frame or matrix column
# is taken when it holds one column.
check_positive_numbers <- function(x, arg = "x") {
  x <- as_positive_numbers(x, arg)
  positive_number_pass(x, arg)
  x
}

# The shaping alone: a double vector (the caller's when it is one already).
as_positive_numbers <- function(x, arg = "x") {
  if (is.data.frame(x) && ncol(x) == 1) x <- x[[1]]
  if (!is.numeric(x) || (!is.null(dim(x)) && length(dim(x)) > 1 && min(dim(x)) > 1)) {
    stop(sprintf("`%s` must be a numeric vector of positive numbers; for matrices use scatter_shape().",
                 arg), call. = FALSE)
  }
  if (!is.double(x) || !is.null(attributes(x))) x <- as.vector(x, "double")
  if (length(x) < 2) stop(sprintf("`%s` holds %d number; at least 2 are needed.", arg, length(x)),
                          call. = FALSE)
  x
}

# The checks of the numbers, returning the pass with their statistics n,
# xbar (the mean) and ldetxbarg (the mean log).
positive_number_pass <- function(x, arg = "x") {
  pass <- .Call(`_scattershape_gamma_group_pass`, x, NULL, 1L)
  if (pass$fault != 0) stop(paste0(pass_sentences(pass, sprintf("`%s`", arg)), "."), call. = FALSE)
  pass
}

# Only the data and the number of draws may be given by position.
check_no_extra_arguments <- function(...) {
  extra <- list(...)
  if (length(extra) == 0) return(invisible())
  named <- names(extra)
  if (is.null(named) || any(named == "")) {
    stop("only the data and the number of draws can be given by position; give the prior and the tuning settings by name (for example mu0 = , kappa = , beta = , eta = , tol = ).",
         call. = FALSE)
  }
  stop(sprintf("unknown argument%s: %s.", if (length(named) > 1) "s" else "",
               paste(named, collapse = ", ")), call. = FALSE)
}

check_nsamp <- function(nsamp) {
  if (!is.numeric(nsamp) || length(nsamp) != 1 || is.na(nsamp) || nsamp < 1 ||
      nsamp != round(nsamp) || nsamp > .Machine$integer.max) {
    stop("`nsamp`, the number of posterior draws, must be a whole number >= 1.", call. = FALSE)
  }
  as.integer(nsamp)
}

check_prior_weight <- function(mu0_given, kappa) {
  if (mu0_given && isTRUE(kappa == 0)) {
    stop("a prior mean `mu0` needs its weight: add `kappa` (in pseudo-observations, for example kappa = 1), and optionally `beta` and `eta` for the shape.",
         call. = FALSE)
  }
}

# A failed computation: the driver's native warning and list(error = ) when
# on_failure = "list", a classed error otherwise.
run_driver <- function(native, on_failure, call) {
  if (on_failure == "list") return(native())
  message <- NULL
  fit <- withCallingHandlers(native(), warning = function(w) {
    message <<- conditionMessage(w)
    invokeRestart("muffleWarning")
  })
  if (!is.null(fit$error)) {
    stop(structure(class = c("scattershape_error", "error", "condition"),
                   list(message = fit$error, call = call)))
  }
  if (!is.null(message)) warning(message, call. = FALSE)
  fit
}
