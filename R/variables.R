# Variables matched by name. A sample's observations, and the prior mean,
# speak of the same p variables; when they carry dimnames, those names say
# which row and column is which variable, and position alone is not to be
# trusted: cov() of data frames whose columns came in another order gives
# the same variables in another order.

# The names of a matrix's variables: its row names, or its column names when
# it has only those; NULL without names. Row and column names that differ
# are refused, as a covariance matrix's rows and columns are the same
# variables.
variable_names <- function(m, what) {
  rows <- rownames(m)
  cols <- colnames(m)
  if (!is.null(rows) && !is.null(cols) && !identical(rows, cols)) {
    stop(sprintf("the row and column names of %s differ (rows %s; columns %s): rows and columns must be the same variables.",
                 what, name_list(rows), name_list(cols)), call. = FALSE)
  }
  rows %||% cols
}

name_list <- function(names) paste(names, collapse = ", ")

# `m` with rows and columns in the order of `reference`, the names of the
# first observation: unchanged without names on either side, reordered with
# a message for a permutation, an error for other names.
match_names <- function(m, reference, what, first) {
  names <- variable_names(m, what)
  if (is.null(names) || is.null(reference) || identical(names, reference)) return(m)
  if (length(names) == length(reference) && setequal(names, reference) && !anyDuplicated(names)) {
    message(sprintf("the variables of %s (%s) are those of %s in another order; reordered to %s.",
                    what, name_list(names), first, name_list(reference)))
    order <- match(reference, names)
    m <- m[order, order, drop = FALSE]
    dimnames(m) <- list(reference, reference)
    return(m)
  }
  stop(sprintf("the variables of %s (%s) are not those of %s (%s): %s.", what, name_list(names),
               first, name_list(reference), difference_text(names, reference)), call. = FALSE)
}

difference_text <- function(names, reference) {
  extra <- setdiff(names, reference)
  missing <- setdiff(reference, names)
  parts <- c(if (length(extra) > 0) sprintf("%s not among those", name_list(extra)),
             if (length(missing) > 0) sprintf("%s missing", name_list(missing)))
  if (length(parts) == 0) "a name repeated" else paste(parts, collapse = "; ")
}

# A list of p x p matrices with every element's variables in the order of
# the first element's (the first that has names).
match_list_variables <- function(X, arg = "X") {
  labels <- names(X)
  what <- function(i) {
    if (!is.null(labels) && nzchar(labels[i])) sprintf("element %d (\"%s\") of `%s`", i, labels[i], arg)
    else sprintf("element %d of `%s`", i, arg)
  }
  reference <- NULL
  first <- NULL
  for (i in seq_along(X)) {
    if (!is.matrix(X[[i]])) next
    if (is.null(reference)) {
      reference <- variable_names(X[[i]], what(i))
      if (!is.null(reference)) first <- what(i)
      next
    }
    X[[i]] <- match_names(X[[i]], reference, what(i), first)
  }
  X
}

# The prior mean in the order of the data's variables (`names`, the
# dimnames of the observations).
match_mu0 <- function(mu0, names) {
  if (!is.matrix(mu0) || is.null(names)) return(mu0)
  reference <- names[[1]] %||% names[[2]]
  match_names(mu0, reference, "`mu0`", "the observations")
}
