# The kind of each argument of the R functions, tested before the native
# call so that a wrong kind is refused by name, in the words the newer
# native routines use: "`mu0` must be a 3 x 3 numeric matrix (got a
# number)". A missing value of length one goes through: the native routines
# refuse it by name ("n must not be NA").

# What an R object is: "a number", "a numeric vector of length 2", "a 2 x 2
# numeric matrix", "NULL".
describe_object <- function(x) {
  if (is.null(x)) return("NULL")
  if (is.data.frame(x)) return("a data frame")
  if (is.factor(x)) return("a factor")
  if (is.list(x)) return(sprintf("a list of length %d", length(x)))
  if (!is.atomic(x)) return(sprintf("an object of type %s", typeof(x)))
  type <- if (is.double(x)) "numeric" else typeof(x)
  d <- dim(x)
  if (length(d) >= 2) {
    return(sprintf("a %s %s %s", paste(d, collapse = " x "), type,
                   if (length(d) == 2) "matrix" else "array"))
  }
  if (length(x) == 0) return(sprintf("an empty %s vector", type))
  if (length(x) == 1 && !is.character(x) && is.na(x)) return("NA")
  if (length(x) == 1 && is.numeric(x)) return("a number")
  if (length(x) == 1 && is.logical(x)) return("a logical value")
  if (length(x) == 1 && is.character(x)) return("a string")
  sprintf("%s %s vector of length %d", if (type == "integer") "an" else "a", type, length(x))
}

argument_error <- function(name, expected, x) {
  stop(sprintf("`%s` must be %s (got %s)", name, expected, describe_object(x)), call. = FALSE)
}

single_na <- function(x) is.atomic(x) && length(x) == 1 && !is.character(x) && is.na(x)

is_number <- function(x) (is.numeric(x) && !is.factor(x) && length(x) == 1) || single_na(x)

size_text <- function(p) if (is.null(p)) "" else sprintf("%d x %d ", p, p)

# One test per kind; `p` is the expected size of a matrix, NULL when open.
argument_checks <- list(
  number = function(x, name, p) {
    if (!is_number(x)) argument_error(name, "a single number", x)
  },
  # A fraction is the native int conversion's to refuse, by name.
  whole = function(x, name, p) {
    if (!is_number(x)) argument_error(name, "a single whole number", x)
  },
  flag = function(x, name, p) {
    if (!(is.logical(x) && length(x) == 1)) argument_error(name, "TRUE or FALSE", x)
  },
  numbers = function(x, name, p) {
    if (!(is.numeric(x) && !is.factor(x))) argument_error(name, "a numeric vector", x)
  },
  matrix = function(x, name, p) {
    if (!(is.numeric(x) && length(dim(x)) == 2)) {
      argument_error(name, sprintf("a %snumeric matrix", size_text(p)), x)
    }
  },
  optional_matrix = function(x, name, p) {
    if (!is.null(x) && !(is.numeric(x) && length(dim(x)) == 2)) {
      argument_error(name, sprintf("NULL or a %snumeric matrix", size_text(p)), x)
    }
  },
  array = function(x, name, p) {
    if (!(is.numeric(x) && length(dim(x)) == 3)) {
      argument_error(name, "a p x p x n numeric array", x)
    }
  }
)

# Tests the arguments named in `kinds` (name = kind), in that order, in the
# calling function's frame. Matrices are expected p x p: `p` as given, or
# the frame's argument `p` once it has passed its own test.
check_arguments <- function(kinds, p = NULL, frame = parent.frame()) {
  for (name in names(kinds)) {
    value <- get(name, frame)
    argument_checks[[kinds[[name]]]](value, name, p)
    if (name == "p" && is.numeric(value) && isTRUE(value >= 1)) p <- as.integer(value)
  }
  invisible()
}

# A whole number of draws or data sets, between 1 and `most`.
check_count <- function(x, name, most, what) {
  if (!is.numeric(x) || length(x) != 1 || is.na(x) || x != round(x) || x < 1 || x > most) {
    stop(sprintf("`%s` must be a whole number between 1 and %s (%s; got %s).", name, most, what,
                 if (is_number(x)) format(x) else describe_object(x)), call. = FALSE)
  }
  as.integer(x)
}
