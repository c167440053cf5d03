# Calls every registered routine with malformed arguments, one argument at a
# time from a valid baseline, and reports any call that neither returned a
# well-formed result nor signalled a readable R error. Run in a child R
# process by test-fuzz.R, so that a crash cannot take the test runner down.
library(scattershape)
set.seed(1)

spd <- function(p) diag(p) + 0.1
X <- stats::rWishart(6, 5, diag(2))
int_max <- .Machine$integer.max

bad_values <- list(
  null = NULL, na = NA, na_real = NA_real_, nan = NaN, inf = Inf, neg_inf = -Inf,
  chr = "a", lst = list(1), empty = numeric(0), pair = c(1, 2), zero = 0, neg = -1,
  int_max = int_max, int_min = -int_max, huge = 1e308, tiny = 1e-308,
  empty_matrix = matrix(numeric(0), 0, 0), asym = matrix(c(1, 5, 0, 1), 2),
  singular = matrix(1, 2, 2), indefinite = matrix(c(1, 2, 2, 1), 2), big_matrix = spd(3),
  cube_1 = array(1, c(2, 2, 1)), cube_wrong = array(1, c(3, 2, 4)), true = TRUE,
  nan_matrix = matrix(NaN, 2, 2), int_matrix = diag(2L)
)

# Each routine with a valid baseline call and the shape of a good result.
routines <- list(
  wishart_hello = list(args = list(), ok = function(r) identical(r, 0L)),
  rwishart = list(args = list(n = 3L, p = 2L, nu = 4, Sigma = spd(2)),
                  ok = function(r) is.numeric(r) && length(dim(r)) == 3),
  lgammap_export = list(args = list(a = 3, p = 2L), ok = function(r) is.numeric(r) && length(r) == 1),
  ldet = list(args = list(A = spd(2)), ok = function(r) is.numeric(r) && length(r) == 1),
  wishart_stats = list(args = list(X = X), ok = function(r) is.list(r) && length(r) == 2),
  lfafun_improper = list(args = list(alpha = 3, n = 6L, p = 2L, xbar = spd(2), ldetxbarg = -0.5),
                         ok = function(r) is.numeric(r) && length(r) == 1),
  lfafun_proper = list(args = list(alpha = 3, n = 6L, p = 2L, ldet_muhat = 0.1, ldetxbarg = -0.5,
                                   ldet_mu0 = 0, beta = 1, eta = 1, kappa = 2),
                       ok = function(r) is.numeric(r) && length(r) == 1),
  mode_alphaEM = list(args = list(n = 6L, p = 2L, xbar = spd(2), ldetxbarg = -0.5, mu0 = NULL,
                                  beta = 0, eta = 1, kappa = 0, tol = 1e-8, verbose = FALSE,
                                  max_em_iter = 100L, max_nr_iter = 50L),
                      ok = function(r) is.numeric(r) && length(r) == 2),
  rejection_sampler = list(args = list(ahat = 2, mxlfa = -3, lambda = 4, nu_star = 9, p = 2L,
                                       n = 6L, xbar = spd(2), ldetxbarg = -0.5, mu0 = NULL,
                                       beta = 0, eta = 1, kappa = 0, nsamp = 3L),
                           ok = function(r) is.list(r) && length(r) == 4),
  scatter_shape = list(args = list(X = X, mu0 = NULL, beta = 0, eta = 1, kappa = 0, nsamp = 3L,
                                   tol = 1e-8, verbose = FALSE, max_em_iter = 100L,
                                   max_nr_iter = 50L),
                       ok = function(r) is.list(r) && (length(r) == 2 || identical(names(r), "error"))),
  lfafun_gamma = list(args = list(alpha = 2, n = 10L, xbar = 2, ldetxbarg = 0.5, beta = 0,
                                  eta = 1, kappa = 0, mu0 = 1),
                      ok = function(r) is.numeric(r) && length(r) == 1),
  mode_alphaEM_gamma = list(args = list(n = 10L, xbar = 2, ldetxbarg = 0.5, beta = 0, eta = 1,
                                        kappa = 0, mu0 = 1, tol = 1e-8, verbose = FALSE,
                                        max_em_iter = 100L),
                            ok = function(r) is.numeric(r) && length(r) == 2),
  rejection_sampler_gamma = list(args = list(n = 10L, xbar = 2, ldetxbarg = 0.5, ahat = 2,
                                             mxlfa = -5, beta = 0, eta = 1, kappa = 0, mu0 = 1,
                                             nsamp = 3L),
                                 ok = function(r) is.list(r) && length(r) == 4),
  gamma_inference = list(args = list(x = c(1, 2, 3.5, 0.7, 2.2), mu0 = 1, beta = 0, eta = 1,
                                     kappa = 0, nsamp = 3L, tol = 1e-8, verbose = FALSE,
                                     max_em_iter = 100L),
                         ok = function(r) is.list(r) && (length(r) == 2 || identical(names(r), "error"))),
  # The routines added after the first fourteen: their messages name the argument.
  scatter_shape_stats = list(args = list(n = 6L, xbar = spd(2), ldetxbarg = -0.5, mu0 = NULL, beta = 0,
                                         eta = 1, kappa = 0, nsamp = 3L, tol = 1e-8, verbose = FALSE,
                                         max_em_iter = 100L, max_nr_iter = 50L),
                             ok = function(r) is.list(r) && (length(r) == 2 || identical(names(r), "error"))),
  gamma_inference_stats = list(args = list(n = 10L, xbar = 2, ldetxbarg = 0.5, mu0 = 1, beta = 0, eta = 1,
                                           kappa = 0, nsamp = 3L, tol = 1e-8, verbose = FALSE,
                                           max_em_iter = 100L),
                               ok = function(r) is.list(r) && (length(r) == 2 || identical(names(r), "error"))),
  dwishart_log = list(args = list(X = X, nu = 4, Sigma = spd(2)),
                      ok = function(r) is.numeric(r)),
  log_lik_wishart = list(args = list(alpha = c(2, 3), mu = X[, , 1:2], X = X),
                         ok = function(r) is.numeric(r) && length(dim(r)) == 2),
  predictive_wishart = list(args = list(alpha = c(2, 3), mu = X[, , 1:2], n = 2L),
                            ok = function(r) is.numeric(r) && length(dim(r)) == 4),
  logml_wishart = list(args = list(n = 6L, xbar = spd(2), ldetxbarg = -0.5, mu0 = NULL, beta = 1,
                                   eta = 1, kappa = 1),
                       ok = function(r) is.numeric(r) && length(r) == 1),
  log_lik_gamma = list(args = list(alpha = c(2, 3), mu = c(1, 2), x = c(0.5, 1, 4)),
                       ok = function(r) is.numeric(r) && length(dim(r)) == 2),
  logml_gamma = list(args = list(n = 10L, xbar = 2, ldetxbarg = 0.5, mu0 = 1, beta = 1, eta = 1,
                                 kappa = 1),
                     ok = function(r) is.numeric(r) && length(r) == 1)
)
first_fourteen <- names(routines)[1:14]
# Rcpp's and Armadillo's words for a failed conversion, which name nothing.
generic_words <- "Expecting a single value|Not compatible with requested type|Not a matrix|arma::Cube"

readable <- function(message) {
  is.character(message) && length(message) == 1 && nzchar(message) && validUTF8(message)
}

calls <- 0
bad <- 0
attempt <- function(routine, args, label) {
  calls <<- calls + 1
  symbol <- getNativeSymbolInfo(paste0("_scattershape_", routine), "scattershape")
  warnings <- character(0)
  outcome <- tryCatch(
    withCallingHandlers(list(value = do.call(.Call, c(list(symbol), unname(args)))),
                        warning = function(w) {
                          warnings <<- c(warnings, conditionMessage(w))
                          invokeRestart("muffleWarning")
                        }),
    error = function(e) list(error = conditionMessage(e)))
  well_formed <- if (!is.null(outcome$error)) {
    readable(outcome$error) &&
      (routine %in% first_fourteen || !grepl(generic_words, outcome$error))
  } else {
    routines[[routine]]$ok(outcome$value) && all(vapply(warnings, readable, logical(1))) &&
      (!is.list(outcome$value) || is.null(outcome$value$error) ||
         (length(warnings) > 0 && readable(outcome$value$error)))
  }
  if (!isTRUE(well_formed)) {
    bad <<- bad + 1
    cat("FUZZ bad:", routine, label, "\n")
  }
}

sink_file <- file(tempfile(), open = "wt")  # silence the hello line and library warnings
for (routine in names(routines)) {
  baseline <- routines[[routine]]$args
  attempt(routine, baseline, "baseline")
  for (arg in names(baseline)) {
    for (value_name in names(bad_values)) {
      # 2^31 gamma draws ask for 2 x 16 GiB, which Linux's overcommit grants and
      # the zero-fill then exhausts: not a request this machine can refuse.
      if (routine %in% c("rejection_sampler_gamma", "gamma_inference", "gamma_inference_stats") && arg == "nsamp" &&
          value_name == "int_max") next
      args <- baseline
      args[arg] <- list(bad_values[[value_name]])
      sink(sink_file)
      sink(sink_file, type = "message")
      attempt(routine, args, paste0(arg, "=", value_name))
      sink(type = "message")
      sink()
    }
  }
}

# Requests too large to allocate end in an R error or the error list.
sink(sink_file, type = "message")
X10 <- stats::rWishart(12, 14, diag(10))
attempt("scatter_shape", list(X10, NULL, 0, 1, 0, int_max, 1e-8, FALSE, 100L, 50L), "nsamp=int_max")
attempt("rejection_sampler", list(6, -3, 4, 25, 10L, 12L, diag(10), -0.5, NULL, 0, 1, 0, int_max),
        "nsamp=int_max")
attempt("rwishart", list(int_max, 10L, 12, diag(10)), "n=int_max")
sink(type = "message")

cat(sprintf("FUZZ_DONE calls=%d bad=%d\n", calls, bad))
