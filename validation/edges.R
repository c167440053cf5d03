# The theoretical acceptance rate against base R's integrate() over sweeps of
# the posterior's concentration, and the posterior mode against optimize()
# over sweeps of prior-data conflict. Prints the largest relative error of
# the rate and how many modes a fine optimize() beats.
#   Rscript validation/edges.R [library]   (a library path, to check another build)
args <- commandArgs(TRUE)
if (length(args) > 0) library(scattershape, lib.loc = args[1]) else library(scattershape)

source(file.path("tests", "testthat", "helper-rates.R"))

wishart_rate_error <- function(n, p, ldetxbarg) {
  xbar <- diag(p)
  m <- mode_alphaEM(n, p, xbar, ldetxbarg)
  lambda <- -n * ldetxbarg
  nu_star <- 1 + m[1] * lambda
  ours <- rejection_sampler(m[1], m[2], lambda, nu_star, p, n, xbar, ldetxbarg,
                            nsamp = 1L)$theoretical_acpt_rate
  reference <- tryCatch(
    reference_rate(function(a) lfafun_improper(a, n, p, xbar, ldetxbarg), m[1], m[2], lambda,
                   nu_star, (p - 1) / 2, TRUE),
    error = function(e) NA_real_)
  c(ahat = m[1], rate = ours, error = abs(ours / reference - 1))
}

gamma_rate_error <- function(n, ldetxbarg) {
  prior <- list(beta = 1, eta = 1, kappa = 1, mu0 = 1)
  m <- do.call(mode_alphaEM_gamma, c(list(n, 1, ldetxbarg), prior))
  ours <- do.call(rejection_sampler_gamma, c(list(n, 1, ldetxbarg, m[1], m[2]), prior,
                                             nsamp = 1L))$theoretical_acpt_rate
  lambda <- -n * ldetxbarg + 1
  reference <- tryCatch(
    reference_rate(function(a) do.call(lfafun_gamma, c(list(a, n, 1, ldetxbarg), prior)), m[1],
                   m[2], lambda, 1 + m[1] * lambda, 0, FALSE),
    error = function(e) NA_real_)
  c(ahat = m[1], rate = ours, error = abs(ours / reference - 1))
}

sweeps <- list(
  "p = 10, n = 100, ahat 5 to 500" = t(sapply(exp(seq(log(6), log(0.11), length.out = 60)),
                                               function(c) wishart_rate_error(100, 10, -c))),
  "p = 2 and 3, n up to 1e5" = t(mapply(wishart_rate_error, rep(10^(1:5), 2), rep(2:3, each = 5),
                                        -rep(c(0.05, 0.1), each = 5))),
  "wide, ahat about 2500" = t(wishart_rate_error(2, 2, -1e-4)),
  "gamma, n from 2 to 1e6" = t(sapply(10^seq(log10(2), 6, length.out = 25),
                                      function(n) gamma_rate_error(round(n), -0.25 - 1 / n))))
for (name in names(sweeps)) {
  s <- sweeps[[name]]
  cat(sprintf("%-32s %3d cases: largest relative error of the rate %.2e (rates %.4f to %.4f)\n",
              name, nrow(s), max(s[, "error"], na.rm = TRUE), min(s[, "rate"]), max(s[, "rate"])))
}

# Prior-data conflicts: a mode is beaten when optimize() on a fine bracket
# finds a log posterior higher by more than 1e-9 (relative to 1 + |mxlfa|).
beaten <- function(log_f, mode, lower, upper) {
  best <- optimize(log_f, c(lower, upper), maximum = TRUE, tol = 1e-12)
  best$objective - mode[2] > 1e-9 * (1 + abs(mode[2]))
}
set.seed(1)
gamma_conflicts <- expand.grid(mu0 = 10^seq(-4, 5, 3), kappa = c(1, 10, 1000), beta = c(0.5, 1, 5),
                               shape = c(0.5, 3, 300), seed = 1:3)
gamma_beaten <- vapply(seq_len(nrow(gamma_conflicts)), function(i) {
  g <- gamma_conflicts[i, ]
  set.seed(g$seed)
  x <- rgamma(10, g$shape)
  prior <- list(beta = g$beta, eta = 1, kappa = g$kappa, mu0 = g$mu0)
  mode <- tryCatch(do.call(mode_alphaEM_gamma, c(list(10, mean(x), mean(log(x))), prior)),
                   error = function(e) NULL)
  if (is.null(mode)) return(NA)
  log_f <- function(a) do.call(lfafun_gamma, c(list(a, 10, mean(x), mean(log(x))), prior))
  beaten(log_f, mode, 1e-8, max(10 * mode[1], 1000))
}, logical(1))
wishart_conflicts <- expand.grid(scale = 10^seq(-3, 3, 2), kappa = c(1, 10, 100),
                                 beta = c(0.5, 1, 5), seed = 1:3)
wishart_beaten <- vapply(seq_len(nrow(wishart_conflicts)), function(i) {
  w <- wishart_conflicts[i, ]
  set.seed(w$seed)
  p <- 3
  X <- stats::rWishart(12, 8, diag(p) / 8)
  s <- wishart_stats(X)
  mu0 <- diag(p) * w$scale
  mode <- tryCatch(mode_alphaEM(12, p, s$xbar, s$ldetxbarg, mu0, w$beta, 1, w$kappa),
                   error = function(e) NULL)
  if (is.null(mode)) return(NA)
  muhat <- (12 * s$xbar + w$kappa * mu0) / (12 + w$kappa)
  log_f <- function(a) lfafun_proper(a, 12, p, ldet(muhat), s$ldetxbarg, ldet(mu0), w$beta, 1,
                                     w$kappa)
  beaten(log_f, mode, (p - 1) / 2 + 1e-8, max(10 * mode[1], 1000))
}, logical(1))
cat(sprintf("gamma prior-data conflicts:   %d of %d modes beaten by optimize() (%d failed)\n",
            sum(gamma_beaten, na.rm = TRUE), sum(!is.na(gamma_beaten)), sum(is.na(gamma_beaten))))
cat(sprintf("Wishart prior-data conflicts: %d of %d modes beaten by optimize() (%d failed)\n",
            sum(wishart_beaten, na.rm = TRUE), sum(!is.na(wishart_beaten)), sum(is.na(wishart_beaten))))
