#' Confirm that the compiled code is loaded
#'
#' Prints a one-line message on the console.
#'
#' @return The integer 0.
#' @family pipeline stages
#' @export
#' @examples
#' wishart_hello()
wishart_hello <- function() {
  .Call(`_scattershape_wishart_hello`)
}

#' Logarithm of the multivariate gamma function
#'
#' \deqn{\ln\Gamma_p(a) = \frac{p(p-1)}{4}\ln\pi + \sum_{i=0}^{p-1}\ln\Gamma(a - i/2),}{ln Gamma_p(a) = p (p - 1)/4 ln(pi) + sum over i = 0, ..., p - 1 of ln Gamma(a - i/2),}
#' defined for \eqn{a > (p - 1)/2}.
#'
#' @param a Argument, a single number greater than \eqn{(p - 1)/2}.
#' @param p Dimension, a single whole number >= 1.
#' @return A single number.
#' @family pipeline stages
#' @export
#' @examples
#' lgammap(3, 2)
#' 0.5 * log(pi) + lgamma(3) + lgamma(2.5)
lgammap <- function(a, p) {
  check_arguments(c(a = "number", p = "whole"))
  .Call(`_scattershape_lgammap_export`, a, p)
}

#' Log-determinant of a matrix with positive determinant
#'
#' @param A A square numeric matrix.
#' @return \eqn{\ln|\det A|}{ln|det A|}; an error when the determinant is not positive
#'   in double precision.
#' @family pipeline stages
#' @export
#' @examples
#' ldet(diag(c(2, 3)))
ldet <- function(A) {
  check_arguments(c(A = "matrix"))
  tryCatch(.Call(`_scattershape_ldet`, A), error = function(e) {
    if (!identical(conditionMessage(e), "Determinant is non-positive")) stop(e)
    # The native condition's classes kept, its words told truthfully.
    stop(structure(class = class(e), list(
      message = "`A` has no log-determinant in double precision: its determinant is not positive (the matrix is numerically singular or its determinant is negative).",
      call = NULL)))
  })
}

#' Sample statistics of a set of observed matrices
#'
#' Validates a sample of symmetric positive definite matrices and reduces it
#' to the two statistics through which the posterior of the Wishart shape
#' sees the data.
#'
#' @param X A numeric array of dimensions p x p x n, one observation per slice;
#'   each must be symmetric (to rounding) and positive definite, as the fits
#'   require, or the error names the first slice that is not.
#' @return A list with elements `xbar` (the entry-wise mean, a p x p matrix)
#'   and `ldetxbarg` (the mean of the observations' log-determinants).
#' @family pipeline stages
#' @export
#' @examples
#' X <- stats::rWishart(10, 5, diag(2))
#' wishart_stats(X)
wishart_stats <- function(X) {
  check_arguments(c(X = "array"))
  .Call(`_scattershape_wishart_stats`, X)
}
