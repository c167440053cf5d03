# The EM terms are internal: a small library built from the package's own
# sources exposes them here. Skipped where the sources are not at hand
# (R CMD check copies only the tests).
probe_library <- local({
  built <- NULL
  function() {
    if (!is.null(built)) return(built)
    src <- normalizePath(file.path("..", "..", "src"), mustWork = FALSE)
    skip_if_not(file.exists(file.path(src, "wishart", "em_terms.cpp")), "package sources not found")
    dir <- tempfile("em_terms_probe")
    sources <- c("foundations/checks.cpp", "foundations/spd_check.cpp", "foundations/ldet.cpp",
                 "foundations/multigamma.cpp", "wishart/em_terms.cpp", "wishart/log_posterior.cpp",
                 "gamma/statistics.cpp", "gamma/prior.cpp", "gamma/log_posterior.cpp",
                 "gamma/em_terms.cpp")
    for (f in sources) {
      dir.create(file.path(dir, dirname(f)), recursive = TRUE, showWarnings = FALSE)
      file.copy(file.path(src, f), file.path(dir, f))
    }
    for (h in list.files(src, pattern = "\\.h$", recursive = TRUE)) {
      dir.create(file.path(dir, dirname(h)), recursive = TRUE, showWarnings = FALSE)
      file.copy(file.path(src, h), file.path(dir, h))
    }
    file.copy(test_path("em_terms_probe.cpp"), file.path(dir, "probe.cpp"))
    includes <- vapply(c("Rcpp", "RcppArmadillo"), function(p) system.file("include", package = p),
                       character(1))
    writeLines(c(paste("PKG_CPPFLAGS = -I.", paste0("-I", includes, collapse = " ")),
                 "PKG_LIBS = $(LAPACK_LIBS) $(BLAS_LIBS) $(FLIBS)"), file.path(dir, "Makevars"))
    old <- setwd(dir)
    on.exit(setwd(old))
    status <- system2(file.path(R.home("bin"), "R"),
                      c("CMD", "SHLIB", "-o", "probe.so", "probe.cpp", sources),
                      stdout = FALSE, stderr = FALSE)
    if (status != 0) stop("could not build the probe library from the package sources")
    built <<- dyn.load(file.path(dir, "probe.so"))
    built
  }
})

em_term <- function(term, alpha, alpha_t = alpha, ...) {
  lib <- probe_library()
  args <- utils::modifyList(list(term = term, alpha = alpha, alpha_t = alpha_t, n = 10L, p = 2L,
                                 xbar = 1, ldetxbarg = 0, beta = 0, eta = 1, kappa = 0, mu0 = 1,
                                 ldet_muhat = 0, ldet_mu0 = 0), list(...))
  .Call(getNativeSymbolInfo("probe_em_terms", lib), args)
}

central_difference <- function(f, x, h = 1e-5) (f(x + h) - f(x - h)) / (2 * h)

test_that("Q1 at alpha_t = alpha is the derivative of the gamma log posterior", {
  for (case in list(list(n = 20L, xbar = 3, ldetxbarg = 0.9, beta = 0, eta = 1, kappa = 0, mu0 = 2),
                    list(n = 20L, xbar = 3, ldetxbarg = 0.9, beta = 1.5, eta = 2, kappa = 0, mu0 = 2),
                    list(n = 7L, xbar = 0.4, ldetxbarg = -1.2, beta = 2, eta = 0.5, kappa = 3, mu0 = 0.7))) {
    log_f <- function(a) do.call(lfafun_gamma, c(list(alpha = a), case))
    for (alpha in c(0.6, 2.3, 9)) {
      q1 <- do.call(em_term, c(list("Q1_gamma", alpha), case))
      expect_equal(q1, central_difference(log_f, alpha), tolerance = 1e-6)
    }
  }
})

test_that("Wishart Q1 and Q2 are the derivatives of lfafun and of Q1", {
  set.seed(3)
  X <- stats::rWishart(12, 9, diag(3) / 9)
  s <- wishart_stats(X)
  mu0 <- diag(c(1, 2, 0.5))
  kappa <- 2
  ldet_muhat <- ldet((12 * s$xbar + kappa * mu0) / (12 + kappa))
  proper <- list(n = 12L, p = 3L, ldet_muhat = ldet_muhat, ldetxbarg = s$ldetxbarg,
                 ldet_mu0 = ldet(mu0), beta = 1.7, eta = 0.4, kappa = kappa)
  log_f_improper <- function(a) lfafun_improper(a, 12L, 3L, s$xbar, s$ldetxbarg)
  log_f_proper <- function(a) do.call(lfafun_proper, c(list(alpha = a), proper))
  for (alpha in c(1.4, 3, 7.5)) {
    expect_equal(em_term("Q1_improper", alpha, n = 12L, p = 3L, xbar = s$xbar,
                         ldetxbarg = s$ldetxbarg),
                 central_difference(log_f_improper, alpha), tolerance = 1e-6)
    expect_equal(do.call(em_term, c(list("Q1_proper", alpha), proper)),
                 central_difference(log_f_proper, alpha), tolerance = 1e-6)
    q1_improper <- function(a) em_term("Q1_improper", a, alpha_t = 2, n = 12L, p = 3L,
                                       xbar = s$xbar, ldetxbarg = s$ldetxbarg)
    expect_equal(em_term("Q2_improper", alpha, n = 12L, p = 3L),
                 central_difference(q1_improper, alpha), tolerance = 1e-6)
    q1_proper <- function(a) do.call(em_term, c(list("Q1_proper", a, alpha_t = 2), proper))
    expect_equal(do.call(em_term, c(list("Q2_proper", alpha), proper)),
                 central_difference(q1_proper, alpha), tolerance = 1e-6)
  }
  # kappa comes before beta: swapping them changes the value
  expect_false(isTRUE(all.equal(em_term("Q2_proper", 3, p = 3L, kappa = 2, beta = 5),
                                em_term("Q2_proper", 3, p = 3L, kappa = 5, beta = 2))))
})
