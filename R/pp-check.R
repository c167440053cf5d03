# Posterior predictive checks made for samples of matrices: a statistic of
# each observed matrix set against the same statistic of the matrices of
# replicated data sets.

spd_statistics <- c(log_det = 1L, trace = 2L, condition = 3L, correlation = 4L)

# The statistic of each slice of a p x p x m array, computed natively.
spd_statistic <- function(X, stat, pair) {
  .Call(`_scattershape_spd_statistic`, X, spd_statistics[[stat]], pair[1], pair[2])
}

# The two variables of the correlation, by position or by name.
check_pair <- function(pair, labels, p) {
  if (is.character(pair) && length(pair) == 2 && !is.null(labels) && all(pair %in% labels)) {
    pair <- match(pair, labels)
  }
  if (!is.numeric(pair) || length(pair) != 2 || anyNA(pair) || any(pair != round(pair)) ||
      any(pair < 1 | pair > p) || pair[1] == pair[2]) {
    stop(sprintf("`pair` must name two different variables of the %d: two whole numbers between 1 and %d%s (got %s).",
                 p, p, if (is.null(labels)) "" else paste0(" or two of ", name_list(labels)),
                 describe_object(pair)), call. = FALSE)
  }
  as.integer(pair)
}

stat_labels <- c(log_det = "log-determinant of each matrix", trace = "trace of each matrix",
                 condition = "log condition number of each matrix (spread of its log-eigenvalues)",
                 correlation = "correlation of %s and %s in each matrix")

#' Posterior predictive checks for matrix data
#'
#' Compares the observations with replicated data sets drawn from the
#' posterior predictive distribution ([posterior_predict()]), through a
#' bayesplot `ppc_*()` function: by default the density of the observed
#' values over the densities of `ndraws` replicated data sets
#' (`bayesplot::ppc_dens_overlay()`). It is a method of bayesplot's
#' `pp_check()` generic.
#'
#' For the gamma model the values are the observations themselves. For the
#' Wishart model each p x p observation is reduced to one number, the
#' statistic `stat`, in the observed and in every replicated data set:
#'
#' * `"log_det"` (the default): \eqn{\ln|X|}{ln|X|}, the size of the matrix;
#' * `"trace"`: the sum of the variances;
#' * `"condition"`: \eqn{\ln(\lambda_{max}/\lambda_{min})}{ln(lambda_max / lambda_min)},
#'   the spread of the log-eigenvalues, that is the shape of the matrix
#'   apart from its size;
#' * `"correlation"`: the correlation \eqn{X_{ij}/\sqrt{X_{ii}X_{jj}}}{X[i,j] / sqrt(X[i,i] X[j,j])}
#'   of the two variables `pair`.
#'
#' The statistics are computed natively. Observed values outside the band of
#' the replicated ones say that the model misses that aspect of the data:
#' for example observed log-determinants more spread than the replicated
#' ones mean that the matrices vary in size more than one Wishart
#' distribution allows.
#'
#' @param object A fit from [scatter_shape()] or [gamma_inference()], made
#'   from the observations (a fit from statistics has none to compare).
#' @param stat The statistic of each matrix (Wishart model only): one of
#'   `"log_det"`, `"trace"`, `"condition"`, `"correlation"`.
#' @param pair The two variables of `stat = "correlation"`: positions or
#'   names.
#' @param ndraws Number of replicated data sets (the first posterior draws).
#' @param plotfun The bayesplot function, without its `ppc_` prefix:
#'   `"dens_overlay"` (the default), `"ecdf_overlay"`, `"hist"`,
#'   `"boxplot"`, `"stat"`, `"intervals"`, ... (any `ppc_*()` function that
#'   takes `y` and `yrep`).
#' @param seed `NULL`, or an integer for [set.seed()] before the replicated
#'   data are drawn (R's random-number state is restored afterwards).
#' @param ... Passed on to the bayesplot function.
#' @return A ggplot object, as bayesplot's functions return, with the
#'   statistic named on its x axis.
#' @exportS3Method bayesplot::pp_check
#' @examples
#' if (requireNamespace("bayesplot", quietly = TRUE)) {
#'   set.seed(1)
#'   fit <- scatter_shape(stats::rWishart(30, 8, diag(2) / 8), 500)
#'   bayesplot::pp_check(fit)
#'   bayesplot::pp_check(fit, stat = "correlation", pair = c(1, 2))
#' }
pp_check.scattershape_fit <- function(object, stat = c("log_det", "trace", "condition", "correlation"),
                                      pair = c(1, 2), ndraws = 50, plotfun = "dens_overlay",
                                      seed = NULL, ...) {
  data <- attr(object, "data")
  if (is.null(data)) {
    stop("this fit was made from statistics: a predictive check needs the observations, which it does not keep; fit the observations with scatter_shape() or gamma_inference().",
         call. = FALSE)
  }
  stat_given <- !missing(stat)
  stat <- check_choice(stat, names(spd_statistics), "stat")
  ndraws <- check_draw_count(ndraws, "ndraws", object)
  if (!is.character(plotfun) || length(plotfun) != 1) {
    stop(sprintf("`plotfun` must be the name of a bayesplot ppc_ function, such as \"dens_overlay\" (got %s).",
                 describe_object(plotfun)), call. = FALSE)
  }
  plot <- tryCatch(getExportedValue("bayesplot", paste0("ppc_", sub("^ppc_", "", plotfun))),
                   error = function(e) {
                     stop(sprintf("`plotfun` must name a bayesplot ppc_ function; bayesplot has no ppc_%s.",
                                  sub("^ppc_", "", plotfun)), call. = FALSE)
                   })
  replicated <- with_seed(seed, function() replicate_data(object, ndraws))
  if (inherits(object, "scattershape_gamma")) {
    if (stat_given) {
      stop("`stat` is for the Wishart model; the gamma model's observations are numbers and are compared as they are.",
           call. = FALSE)
    }
    return(plot(as.numeric(data), t(replicated), ...) + ggplot2::labs(x = "observation"))
  }
  p <- attr(object, "p")
  labels <- dimnames(data)[[1]]
  pair <- if (stat == "correlation") check_pair(pair, labels, p) else c(1L, 1L)
  n <- dim(data)[3]
  y <- spd_statistic(data, stat, pair)
  dim(replicated) <- c(p, p, n * ndraws)
  yrep <- matrix(spd_statistic(replicated, stat, pair), ndraws, n, byrow = TRUE)
  names <- labels %||% as.character(seq_len(p))
  label <- if (stat == "correlation") {
    sprintf(stat_labels[[stat]], names[pair[1]], names[pair[2]])
  } else {
    stat_labels[[stat]]
  }
  plot(y, yrep, ...) + ggplot2::labs(x = label)
}
