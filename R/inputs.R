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
  storage.mode(X) <- "double"
  X
}

`%||%` <- function(a, b) if (is.null(a)) b else a

# "observation 3 of `X` is" / "observations 2, 5 of `X` are".
slice_list <- function(indices, arg) {
  shown <- paste(utils::head(indices, 5), collapse = ", ")
  if (length(indices) > 5) shown <- paste0(shown, ", ... (", length(indices), " in all)")
  if (length(indices) == 1) sprintf("observation %s of `%s` is", shown, arg)
  else sprintf("observations %s of `%s` are", shown, arg)
}

# Every slice finite, symmetric to rounding and positive definite; the error
# names the offending slices and what is wrong with them. The checks run on
# all slices at once (one column per observation), so that they cost little
# next to the fit itself.
check_observations <- function(X, arg = "X") {
  d <- dim(X)
  p <- d[1]
  entries <- matrix(X, p * p)
  bad <- which(colSums(!is.finite(entries)) > 0)
  if (length(bad) > 0) {
    stop(sprintf("%s not finite (NA, NaN or infinite entries).", slice_list(bad, arg)),
         call. = FALSE)
  }
  # Sums of absolute entries per observation: fast, and within a factor p^2
  # of the largest entry.
  scale <- colSums(abs(entries))
  asymmetry <- colSums(abs(entries - matrix(aperm(X, c(2, 1, 3)), p * p)))
  bad <- which(asymmetry > 1e-10 * scale)
  if (length(bad) > 0) {
    stop(sprintf("%s not symmetric (largest relative asymmetry %.2g). If this is rounding, symmetrise each: (m + t(m)) / 2.",
                 slice_list(bad, arg), max(asymmetry[bad] / scale[bad])), call. = FALSE)
  }
  # A pivot of the Cholesky factorisation that is not positive, or is
  # rounding relative to the trace, marks a matrix that is
  # not (numerically) positive definite.
  diagonal <- entries[(seq_len(p) - 1) * (p + 1) + 1, , drop = FALSE]
  not_pd <- which(column_min(cholesky_pivots(entries, p)) <= 1e-13 * colSums(diagonal))
  if (length(not_pd) > 0) {
    eigenvalues <- lapply(not_pd, function(i) eigen(X[, , i], symmetric = TRUE, only.values = TRUE)$values)
    # Singular: the smallest eigenvalue is zero to rounding; otherwise negative.
    singular <- vapply(eigenvalues, function(v) abs(min(v)) <= 1e-10 * max(abs(v)), logical(1))
    if (!all(singular)) {
      stop(sprintf("%s not positive definite (negative eigenvalues); every observation must be a symmetric positive definite matrix.",
                   slice_list(not_pd[!singular], arg)), call. = FALSE)
    }
    rank <- min(vapply(eigenvalues, function(v) sum(v > 1e-10 * max(abs(v))), integer(1)))
    stop(sprintf("%s singular (rank %d of %d): a covariance matrix estimated from fewer underlying observations than its %d dimensions is rank-deficient and has no log-determinant. Use more observations per matrix, fewer variables, or a regularised estimate.",
                 slice_list(not_pd, arg), rank, p, p), call. = FALSE)
  }
  invisible(X)
}

column_min <- function(m) do.call(pmin, lapply(seq_len(nrow(m)), function(r) m[r, ]))

# The pivots (squared diagonal of the Cholesky factor) of every column of
# `entries`, each a p x p matrix in column-major order, computed for all
# columns at once; a failed pivot leaves the rest NaN or negative.
cholesky_pivots <- function(entries, p) {
  at <- function(i, j) i + (j - 1) * p
  L <- matrix(0, p * p, ncol(entries))
  pivots <- matrix(0, p, ncol(entries))
  for (j in seq_len(p)) {
    s <- entries[at(j, j), ]
    for (k in seq_len(j - 1)) s <- s - L[at(j, k), ]^2
    pivots[j, ] <- s
    root <- sqrt(pmax(s, 0))
    L[at(j, j), ] <- root
    for (i in seq_len(p - j) + j) {
      t <- entries[at(i, j), ]
      for (k in seq_len(j - 1)) t <- t - L[at(i, k), ] * L[at(j, k), ]
      L[at(i, j), ] <- t / root
    }
  }
  pivots[is.nan(pivots)] <- -Inf
  pivots
}

# Positive numbers as a plain double vector; a data frame or matrix column
# is taken when it holds one column.
check_positive_numbers <- function(x, arg = "x") {
  if (is.data.frame(x) && ncol(x) == 1) x <- x[[1]]
  if (!is.numeric(x) || (!is.null(dim(x)) && length(dim(x)) > 1 && min(dim(x)) > 1)) {
    stop(sprintf("`%s` must be a numeric vector of positive numbers; for matrices use scatter_shape().",
                 arg), call. = FALSE)
  }
  x <- as.vector(x, "double")
  bad <- which(!is.finite(x) | x <= 0)
  if (length(bad) > 0) {
    stop(sprintf("`%s` must hold finite positive numbers: %s %s.", arg,
                 if (length(bad) == 1) "element" else "elements",
                 paste(utils::head(bad, 5), collapse = ", ")), call. = FALSE)
  }
  if (length(x) < 2) stop(sprintf("`%s` holds %d number; at least 2 are needed.", arg, length(x)),
                          call. = FALSE)
  x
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
