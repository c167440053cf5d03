# The many-groups batch: streams keyed by the group, the mean of mu, the
# result table, checkpoints, dead workers, interrupts and progress.

batch_stats <- function(G = 12, n = 10, p = 3) {
  set.seed(11)
  X <- stats::rWishart(G * n, 8, diag(p) / 8)
  wishart_group_stats(X, rep(sprintf("g%02d", seq_len(G)), each = n))
}

test_that("a group's stream comes from the base seed and its key, as nextRNGStream() would give", {
  RNGkind("L'Ecuyer-CMRG")
  on.exit(RNGkind("default", "default", "default"), add = TRUE)
  set.seed(5)
  base <- .Random.seed
  expected <- list(base)
  for (k in 1:5) expected[[k + 1]] <- parallel::nextRNGStream(expected[[k]])
  got <- .Call(scattershape:::`_scattershape_streams_for_keys`, base, c(0, 1, 2, 5))
  expect_identical(unname(got), do.call(cbind, expected[c(1, 2, 3, 6)]))
  by_label <- .Call(scattershape:::`_scattershape_streams_for_labels`, base, c("a", "b", "a"))
  expect_identical(by_label[, 1], by_label[, 3])
  expect_false(identical(by_label[, 1], by_label[, 2]))
  expect_error(.Call(scattershape:::`_scattershape_streams_for_keys`, base, -1),
               "stream keys must be whole numbers from 0 to 2^53 (key 1 is -1.000000)", fixed = TRUE)
})

test_that("rows depend on the group, not its row: shards, subsets and reordered tables agree", {
  stats <- batch_stats()
  set.seed(3)
  whole <- fit_groups(stats, nsamp = 100)
  seed <- attr(whole, "seed")
  expect_length(seed, 7L)
  strip <- function(t) {
    t <- as.data.frame(t)
    class(t) <- "data.frame"
    rownames(t) <- NULL
    attributes(t)[c("model", "seed", "refitted", "prior", "settings", "nsamp")] <- NULL
    t
  }
  shard <- fit_groups(stats[7:12, ], nsamp = 100, seed = seed)
  expect_identical(strip(shard), strip(whole[7:12, ]))
  picked <- c(9, 2, 5)
  subset <- fit_groups(stats[picked, ], nsamp = 100, seed = seed)
  expect_identical(strip(subset), strip(whole[picked, ]))
  set.seed(3)
  expect_identical(strip(fit_groups(stats, nsamp = 100, chunk_size = 5)), strip(whole))
  keyed <- fit_groups(stats, nsamp = 100, seed = 1, stream_key = 100 + 1:12)
  keyed_part <- fit_groups(stats[4:6, ], nsamp = 100, seed = 1, stream_key = 100 + 4:6)
  expect_identical(strip(keyed_part), strip(keyed[4:6, ]))
  expect_error(fit_groups(stats, nsamp = 10, stream_key = rep(1, 12)),
               "`stream_key` must hold one distinct whole number per group (12 groups).", fixed = TRUE)
})

test_that("mu_mean is the exact posterior mean of mu, and Inf where it does not exist", {
  # p = 2, n = 5: (p - 1) n = 5 >= p + 1, and 2 n alpha > p + 3 over the
  # posterior's support, so the mean and variance of mu exist. The exact
  # E[mu | X] by quadrature over the marginal posterior of alpha.
  set.seed(21)
  X <- stats::rWishart(5, 6, diag(2) / 6)
  s <- wishart_stats(X)
  n <- 5
  p <- 2
  b <- (p - 1) / 2
  log_post <- function(a) lfafun_improper(a, n, p, s$xbar, s$ldetxbarg)
  mode <- optimize(log_post, c(b + 1e-6, 50), maximum = TRUE)$maximum
  top <- log_post(mode)
  density <- function(a) exp(log_post(a) - top)
  mass <- integrate(density, b, Inf, rel.tol = 1e-10)$value
  factor <- integrate(function(a) density(a) * n * a / (n * a - (p + 1) / 2), b, Inf,
                      rel.tol = 1e-10)$value / mass
  exact <- s$xbar * factor
  set.seed(2)
  fit <- scatter_shape(X, nsamp = 20000)
  expect_equal(coef(fit)[c("mu[1,1]", "mu[1,2]", "mu[2,2]")],
               c(exact[1, 1], exact[1, 2], exact[2, 2]), tolerance = 5e-3, ignore_attr = TRUE)
  stats <- wishart_group_stats(X, rep("a", 5))
  row <- fit_groups(stats, nsamp = 20000, seed = 4, keep = "fits")
  expect_equal(row$mu_mean[[1]], exact, tolerance = 5e-3, ignore_attr = TRUE)
  alpha <- row$fit[[1]]$results$alpha_samples
  expect_equal(row$mu_mean[[1]], s$xbar * mean(n * alpha / (n * alpha - 1.5)), tolerance = 1e-12,
               ignore_attr = TRUE)
  draws <- row$fit[[1]]$results$mu_samples
  expect_equal(row$mu_q97.5[[1]], apply(draws, 1:2, quantile, 0.975), tolerance = 1e-14,
               ignore_attr = TRUE)
  expect_equal(row$mu_q50[[1]], apply(draws, 1:2, median), tolerance = 1e-14, ignore_attr = TRUE)
  # p = 2, n = 2, improper prior: (p - 1) n = 2 < 3, the mean is infinite.
  small <- wishart_group_stats(X[, , 1:2], rep("a", 2))
  none <- fit_groups(small, nsamp = 200, seed = 1)
  expect_identical(none$status, "ok")
  expect_identical(diag(none$mu_mean[[1]]), c(Inf, Inf))
  expect_true(all(is.na(none$mu_mean[[1]][1, 2])))
  expect_true(all(is.finite(none$mu_q50[[1]])))
  expect_output(print(none), "mu_mean is Inf where the posterior mean of mu does not exist")
  single <- scatter_shape(X[, , 1:2], nsamp = 200)
  expect_identical(unname(coef(single)["mu[1,1]"]), Inf)
  expect_output(print(single), "the posterior mean of mu does not exist here")
  # The gamma model: alpha may come arbitrarily close to 0, so E[mu | X] is
  # infinite; the quantiles are the draws'.
  set.seed(8)
  g <- fit_groups(rgamma(40, 3), rep(1:2, 20), nsamp = 300, keep = "fits")
  expect_identical(g$mu_mean, c(Inf, Inf))
  expect_equal(g$mu_q2.5[1], unname(quantile(g$fit[[1]]$results$mu_samples, 0.025)),
               tolerance = 1e-14)
})

test_that("the table has short status codes, the full message, a printed summary and a long form", {
  stats <- batch_stats(G = 4)
  bad <- stats
  bad$status[2] <- "observation 3 of the group is singular: something"
  table <- fit_groups(bad, nsamp = 50, seed = 1)
  expect_s3_class(table, "scattershape_groups")
  expect_identical(table$status, c("ok", "singular", "ok", "ok"))
  expect_identical(table$message[1:2], c("", "observation 3 of the group is singular: something"))
  expect_identical(scattershape:::status_code(c(
    "mode_alphaEM (improper prior) failed to converge in 1 iterations",
    "worker failed: Failed to retrieve", "interrupted: the batch was stopped",
    "observation 1 of the group is not finite (NA)", "converged to the domain boundary",
    "observation 2 of the group is not a positive number", "something else")),
    c("no convergence", "worker failed", "interrupted", "not finite", "at boundary",
      "not positive", "fit failed"))
  printed <- capture.output(print(table))
  expect_match(printed[2], "^Status: ok 3, singular 1 \\(the column `message` says why\\)$")
  expect_true(any(grepl("[", printed, fixed = TRUE)))
  expect_false(any(grepl("something", printed)))
  expect_output(print(table[, c("group", "alpha_mean")]), "alpha_mean")
  long <- groups_long(table)
  expect_named(long, c("group", "parameter", "statistic", "value", "status"))
  expect_identical(nrow(long), 4L * (6L + 4L * 6L))
  row <- long[long$group == "g03" & long$parameter == "mu[1,2]" & long$statistic == "q97.5", ]
  expect_identical(row$value, table$mu_q97.5[[3]][1, 2])
  skip_if_not_installed("posterior")
  expect_error(posterior::as_draws_df(table),
               "a table from fit_groups() holds one row per group, not posterior draws", fixed = TRUE)
})

test_that("positional arguments, empty data and gamma settings are checked at once", {
  stats <- batch_stats(G = 2)
  expect_error(fit_groups(stats, 20, 2),
               "`group` is for raw data, and `data` is already a table of statistics (got `group` = 20): give the number of draws by name, for example fit_groups(stats, nsamp = 1000).",
               fixed = TRUE)
  expect_error(fit_groups(numeric(0), integer(0)),
               "`x` holds no observations, so there are no groups: give at least one observation.",
               fixed = TRUE)
  expect_error(fit_groups(rgamma(10, 2), rep(1:2, 5), max_em_iter = 0),
               "max_em_iter must be >= 1 (got 0)", fixed = TRUE)
  expect_error(fit_groups(stats, seed = "a"), "`seed` must be NULL, one whole number", fixed = TRUE)
})

test_that("'ok' rows have finite summaries at any scale of the data", {
  stats <- batch_stats(G = 3)
  big <- group_stats_table(stats$group, stats$n,
                           lapply(stats$xbar, function(m) m * 1e306),
                           stats$ldetxbarg + 3 * log(1e306))
  rows <- fit_groups(big, nsamp = 200, seed = 2)
  expect_identical(rows$status, rep("ok", 3))
  for (column in c("mu_mean", "mu_q2.5", "mu_q50", "mu_q97.5")) {
    expect_true(all(is.finite(unlist(rows[[column]]))))
  }
  reference <- fit_groups(stats, nsamp = 200, seed = 2)
  expect_equal(rows$mu_mean[[1]] / 1e306, reference$mu_mean[[1]], tolerance = 1e-8,
               ignore_attr = TRUE)
  expect_identical(fit_groups(stats, nsamp = 1, seed = 2)$alpha_sd, rep(NA_real_, 3))
})

test_that("a checkpoint keeps finished chunks; a resumed batch fits only the rest", {
  stats <- batch_stats()
  folder <- file.path(tempfile("checkpoint"))
  on.exit(unlink(folder, recursive = TRUE), add = TRUE)
  reference <- fit_groups(stats, nsamp = 100, seed = 9)
  first <- fit_groups(stats, nsamp = 100, seed = 9, chunk_size = 3, checkpoint = folder)
  expect_equal(as.data.frame(first), as.data.frame(reference))
  files <- list.files(folder, pattern = "^chunk-", full.names = TRUE)
  expect_length(files, 4L)
  # A crash: two chunks never written, one left half-written under its
  # temporary name, which is never read back.
  unlink(files[c(2, 4)])
  writeLines("half", file.path(folder, ".partial-chunk-0000000004-3.rds-1"))
  kept <- file.mtime(files[c(1, 3)])
  old <- options(progressr.enable = TRUE)
  on.exit(options(old), add = TRUE)
  fitted <- 0
  resumed <- withCallingHandlers(
    fit_groups(stats, nsamp = 100, seed = 9, chunk_size = 5, checkpoint = folder),
    progression = function(c) if (identical(c$type, "update")) fitted <<- fitted + c$amount)
  expect_equal(as.data.frame(resumed), as.data.frame(reference))
  expect_identical(file.mtime(files[c(1, 3)]), kept)
  expect_identical(fitted, 12)
  expect_error(fit_groups(stats, nsamp = 101, seed = 9, checkpoint = folder),
               "was written for other data or other settings", fixed = TRUE)
  expect_error(fit_groups(stats[1:5, ], nsamp = 100, seed = 9, checkpoint = folder),
               "was written for other data or other settings", fixed = TRUE)
  expect_error(fit_groups(stats, nsamp = 100, seed = 10, checkpoint = folder),
               "was written for other data or other settings", fixed = TRUE)
})

test_that("an interrupt returns the finished rows and leaves them in the checkpoint", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if(under_sanitizer())
  folder <- file.path(tempfile("interrupted"), "checkpoint")
  pid_file <- tempfile("pid")
  output <- tempfile("output")
  on.exit(unlink(c(dirname(folder), pid_file, output), recursive = TRUE), add = TRUE)
  command <- paste(shQuote(rscript()), shQuote(test_path("children", "interrupt-batch.R")),
                   shQuote(folder), shQuote(pid_file), ">", shQuote(output), "2>&1")
  system2("bash", c("-c", shQuote(command)), wait = FALSE)
  chunks <- function() length(list.files(folder, pattern = "^chunk-"))
  waited <- 0
  while ((chunks() < 1 || !file.exists(pid_file)) && waited < 120) {
    Sys.sleep(0.1)
    waited <- waited + 0.1
  }
  expect_gte(chunks(), 1)
  tools::pskill(as.integer(readLines(pid_file)), tools::SIGINT)
  while (!any(grepl("^FILES=", if (file.exists(output)) readLines(output) else "")) && waited < 240) {
    Sys.sleep(0.2)
    waited <- waited + 0.2
  }
  lines <- readLines(output)
  fitted <- as.integer(child_value(lines, "OK"))
  stopped <- as.integer(child_value(lines, "INTERRUPTED"))
  expect_identical(fitted + stopped, 20L)
  expect_gt(stopped, 0)
  expect_identical(as.integer(child_value(lines, "FILES")), fitted %/% 2L)
  expect_match(child_value(lines, "WARNING"), "^interrupted: [0-9]+ group\\(s\\) fitted")
  # Resumed here, the batch equals an uninterrupted one.
  set.seed(11)
  X <- stats::rWishart(200, 8, diag(3) / 8)
  stats <- wishart_group_stats(X, rep(sprintf("g%02d", 1:20), each = 10))
  resumed <- fit_groups(stats[1:20, ], nsamp = 20000, seed = 9, chunk_size = 4, checkpoint = folder)
  whole <- fit_groups(stats, nsamp = 20000, seed = 9)
  expect_equal(as.data.frame(resumed), as.data.frame(whole))
})

test_that("progress is reported per small block, sequentially and from workers", {
  skip_on_cran()
  stats <- batch_stats(G = 12)
  old <- options(progressr.enable = TRUE)
  on.exit(options(old), add = TRUE)
  old_plan <- future::plan()
  on.exit(future::plan(old_plan), add = TRUE)
  for (plan in list(future::sequential, future::multisession)) {
    if (identical(plan, future::multisession)) future::plan(plan, workers = 2) else future::plan(plan)
    updates <- 0
    amount <- 0
    withCallingHandlers(fit_groups(stats, nsamp = 20, seed = 1, chunk_size = 6),
                        progression = function(c) {
                          if (identical(c$type, "update")) {
                            updates <<- updates + 1
                            amount <<- amount + c$amount
                          }
                        })
    expect_identical(amount, 12)
    expect_identical(updates, 12)
  }
})

test_that("a killed worker loses nothing: its groups are refitted and the plan repaired", {
  skip_on_cran()
  skip_on_os("windows")
  stats <- batch_stats(G = 8)
  old_plan <- future::plan()
  on.exit(future::plan(old_plan), add = TRUE)
  future::plan(future::sequential)
  reference <- fit_groups(stats, nsamp = 50, seed = 6)
  future::plan(future::multisession, workers = 2)
  pids <- unique(unlist(lapply(1:4, function(i) future::value(future::future(Sys.getpid())))))
  tools::pskill(pids[1], tools::SIGKILL)
  Sys.sleep(0.5)
  expect_warning(survived <- fit_groups(stats, nsamp = 50, seed = 6, chunk_size = 1),
                 "a worker died; its [0-9]+ group\\(s\\) were fitted again with the same streams")
  expect_identical(survived$status, rep("ok", 8))
  expect_identical(survived$alpha_mean, reference$alpha_mean)
  expect_identical(survived$mu_mean, reference$mu_mean)
  expect_gt(length(attr(survived, "refitted")), 0)
  expect_output(print(survived), "Refitted after a worker died")
  # The plan works again: the next call loses nothing and warns of nothing.
  expect_silent(again <- fit_groups(stats, nsamp = 50, seed = 6, chunk_size = 1))
  expect_identical(again$alpha_mean, reference$alpha_mean)
})

test_that("a prior at an edge, or not converged, is warned of and shown in the table's header", {
  stats <- batch_stats(G = 3)
  prior <- structure(list(mu0 = diag(3), kappa = 2, beta = 1e6, eta = 1, groups_used = 3L,
                          boundary = "beta_to_infinity", converged = FALSE,
                          message = "false convergence (8)", model = "wishart", p = 3L),
                     class = "scattershape_prior")
  expect_warning(table <- fit_groups(stats, nsamp = 50, seed = 1, prior = prior),
                 "the prior used for every group lies at, or cannot be told from, an edge of its range (beta_to_infinity) and comes from an optimiser that did not converge (false convergence (8))",
                 fixed = TRUE)
  printed <- capture.output(print(table))
  expect_match(printed[1], "^Groups fitted under the prior learnt from 3 group\\(s\\): kappa = 2")
  expect_true(any(grepl("^Warning: that prior lies at, or cannot be told from, an edge", printed)))
})
