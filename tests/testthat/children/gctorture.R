# Every registered routine called through .Call, normally and again under
# gctorture(TRUE): a result left unprotected while the wrapper stores R's
# random-number state is freed and overwritten under torture. Prints
# MISMATCH lines, then DONE.
library(scattershape)
ns <- asNamespace("scattershape")
set.seed(1)
X <- stats::rWishart(5, 4, diag(2))
s <- wishart_stats(X)
m <- mode_alphaEM(5, 2, s$xbar, s$ldetxbarg)
lambda <- 5 * (ldet(s$xbar) - s$ldetxbarg)
x <- c(1.2, 0.7, 2.5, 1.9, 0.4)
g <- mode_alphaEM_gamma(5, mean(x), mean(log(x)))
base <- ns$base_seed(1)
streams <- ns$group_streams(base, "a", NULL)
calls <- list(
  wishart_hello = list(),
  lgammap_export = list(3, 2L),
  ldet = list(diag(c(2, 3))),
  wishart_stats = list(X),
  rwishart = list(2L, 2L, 4, diag(2)),
  lfafun_improper = list(3, 5L, 2L, s$xbar, s$ldetxbarg),
  lfafun_proper = list(3, 5L, 2L, ldet((5 * s$xbar + diag(2)) / 6), s$ldetxbarg, 0, 1, 1, 1),
  mode_alphaEM = list(5L, 2L, s$xbar, s$ldetxbarg, NULL, 0, 1, 0, 1e-8, FALSE, 1000L, 100L),
  rejection_sampler = list(m[1], m[2], lambda, 1 + m[1] * lambda, 2L, 5L, s$xbar, s$ldetxbarg,
                           NULL, 0, 1, 0, 2L),
  scatter_shape = list(X, NULL, 0, 1, 0, 2L, 1e-8, FALSE, 1000L, 100L),
  lfafun_gamma = list(2, 5L, mean(x), mean(log(x)), 0, 1, 0, 1),
  mode_alphaEM_gamma = list(5L, mean(x), mean(log(x)), 0, 1, 0, 1, 1e-8, FALSE, 1000L),
  rejection_sampler_gamma = list(5L, mean(x), mean(log(x)), g[1], g[2], 0, 1, 0, 1, 2L),
  gamma_inference = list(x, 1, 0, 1, 0, 2L, 1e-8, FALSE, 1000L),
  wishart_group_pass = list(X, c(1L, 1L, 2L, 2L, 2L), 2L, TRUE),
  gamma_group_pass = list(x, NULL, 1L),
  wishart_table_check = list(c(5, 5), array(c(s$xbar, s$xbar), c(2, 2, 2)),
                             c(s$ldetxbarg, s$ldetxbarg)),
  gamma_table_check = list(5, mean(x), mean(log(x))),
  matrices_of_cube = list(array(c(s$xbar, s$xbar), c(2, 2, 2)), list(c("a", "b"), c("a", "b"))),
  fit_gamma_chunk = list(5L, mean(x), mean(log(x)), streams, 1, 0, 1, 0, 2L, 1e-8, 1000L, TRUE),
  fit_wishart_chunk = list(5L, array(s$xbar, c(2, 2, 1)), s$ldetxbarg, streams, NULL, 0, 1, 0, 2L,
                           1e-8, 1000L, 100L, FALSE, TRUE),
  prior_start_wishart = list(c(5, 5), array(c(s$xbar, s$xbar), c(2, 2, 2)),
                             c(s$ldetxbarg, s$ldetxbarg)),
  prior_objective_wishart = list(c(0, 0.1, 0, 0, 0.5, -0.5), c(5, 5),
                                 array(c(s$xbar, s$xbar), c(2, 2, 2)),
                                 c(s$ldetxbarg, s$ldetxbarg), TRUE),
  prior_curvature_wishart = list(c(0, 0.1, 0, 0, 0.5, -0.5), c(5, 5),
                                 array(c(s$xbar, s$xbar), c(2, 2, 2)),
                                 c(s$ldetxbarg, s$ldetxbarg)),
  prior_start_gamma = list(c(5, 5), c(mean(x), 1), c(mean(log(x)), -0.1)),
  prior_objective_gamma = list(c(0, 0, 0.5, -0.5), c(5, 5), c(mean(x), 1), c(mean(log(x)), -0.1),
                               TRUE),
  prior_curvature_gamma = list(c(0, 0, 0.5, -0.5), c(5, 5), c(mean(x), 1), c(mean(log(x)), -0.1)),
  mu_posterior_mean = list(c(2, 3, 4), s$xbar, 5),
  streams_for_labels = list(base, c("a", "b")),
  streams_for_keys = list(base, c(0, 3))
)
# The elapsed time in the drivers' statistics differs from call to call.
comparable <- function(value) {
  if (is.list(value) && !is.null(value$statistics)) value$statistics$elapsed_seconds <- NULL
  if (is.list(value) && !is.null(value$fits)) value$fits <- lapply(value$fits, comparable)
  value
}
sink(tempfile())  # wishart_hello's line
for (name in names(calls)) {
  routine <- get(paste0("_scattershape_", name), ns)
  args <- c(list(routine), calls[[name]])
  set.seed(7)
  expected <- comparable(do.call(.Call, args))
  set.seed(7)
  gctorture(TRUE)
  value <- do.call(.Call, args)
  # Allocations of every size class reuse whatever the collector freed.
  junk <- lapply(1:20, function(i) list(i + 0.5, i, c(i, 1), numeric(4), numeric(8), numeric(16),
                                         list(i, i), as.character(i)))
  gctorture(FALSE)
  sink()
  if (!identical(comparable(value), expected)) cat("MISMATCH", name, "\n")
  sink(tempfile())
}
sink()
cat("DONE\n")
