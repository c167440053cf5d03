# Observations in a database: the long table going in, the per-group sums
# coming out, and the GROUP BY run through DBI on an in-memory SQLite.

database_data <- function() {
  X <- sample_cube(60, 3, df = 7, Sigma = diag(c(1e-3, 1, 1e3)), seed = 4)
  dimnames(X) <- NULL
  list(X = X, group = rep(sprintf("g%02d", 1:6), times = 10))
}

# Per-group sums by base R, as any engine's GROUP BY returns them.
sums_by_rowsum <- function(obs) {
  summed <- rowsum(obs[, -1], obs$group)
  data.frame(group = rownames(summed), n = as.vector(table(obs$group)), summed,
             stringsAsFactors = FALSE)
}

expect_same_stats <- function(actual, expected) {
  expect_identical(actual$group, expected$group)
  expect_identical(as.numeric(actual$n), as.numeric(expected$n))
  expect_equal(actual$xbar, expected$xbar, tolerance = 1e-12, ignore_attr = TRUE)
  expect_equal(actual$ldetxbarg, expected$ldetxbarg, tolerance = 1e-12)
  expect_identical(attr(actual, "model"), attr(expected, "model"))
}

test_that("the long table holds each observation's entries and log-determinant", {
  d <- database_data()
  obs <- observations_table(d$X, d$group)
  expect_named(obs, c("group", "x1_1", "x1_2", "x1_3", "x2_2", "x2_3", "x3_3", "logdet"))
  expect_identical(obs$group, d$group)
  for (ij in list(c(1, 1), c(1, 2), c(1, 3), c(2, 2), c(2, 3), c(3, 3))) {
    expect_identical(obs[[sprintf("x%d_%d", ij[1], ij[2])]], d$X[ij[1], ij[2], ])
  }
  reference <- apply(d$X, 3, function(m) as.numeric(determinant(m)$modulus))
  expect_equal(obs$logdet, reference, tolerance = 1e-13)
  # a list of matrices and a factor of groups give the same table
  as_list <- observations_table(lapply(seq_len(60), function(i) d$X[, , i]), factor(d$group))
  expect_identical(as_list, obs)
  x <- c(0.5, 2, 3e-8, 7)
  expect_identical(observations_table(x, 1:4),
                   data.frame(group = 1:4, x = x, logx = log(x)))
})

test_that("the long table keeps unusable observations with no log-determinant and refuses bad groups", {
  d <- database_data()
  bad <- d$X
  bad[2, 3, 7] <- bad[3, 2, 7] <- 10 * sqrt(bad[2, 2, 7] * bad[3, 3, 7])
  bad[, , 11] <- tcrossprod(1:3)
  bad[1, 1, 12] <- Inf
  expect_warning(obs <- observations_table(bad, d$group),
                 "observation(s) 7 (not positive definite), 11 (singular), 12 (not finite) of `X` are unusable: their `logdet` is NA, and their groups get a status instead of statistics.",
                 fixed = TRUE)
  expect_identical(which(is.na(obs$logdet)), c(7L, 11L, 12L))
  expect_identical(obs[-c(7, 11, 12), ], observations_table(d$X, d$group)[-c(7, 11, 12), ])
  expect_warning(gamma_obs <- observations_table(c(2, -1, NA, 0.5), 1:4),
                 "observation(s) 2 (not a positive number), 3 (not finite) of `X` are unusable: their `logx` is NA",
                 fixed = TRUE)
  expect_identical(gamma_obs$logx, c(log(2), NA, NA, log(0.5)))
  expect_errors_exactly(observations_table, list(
    error_case("give `group`, the group of each observation.", d$X),
    error_case("`group` has 59 entries for 60 observations.", d$X, d$group[-1]),
    error_case("2 observation(s) have no group (NA in `group`).", d$X,
               replace(d$group, c(3, 9), NA)),
    error_case("`group` must be a vector with one entry per observation.", d$X,
               matrix(d$group, 6)),
    error_case("`group` has 3 entries for 2 observations.", c(1, 2), 1:3),
    error_case("the observations in `X` are 1 x 1: positive numbers follow the gamma model; use gamma_inference(as.numeric(X)).",
               array(1:3, c(1, 1, 3)), 1:3)
  ))
})

test_that("statistics from sums equal the statistics of the observations", {
  d <- database_data()
  expected <- wishart_group_stats(d$X, d$group)
  sums <- sums_by_rowsum(observations_table(d$X, d$group))
  expect_same_stats(group_stats_from_sums(sums, p = 3), expected)
  # columns in any order, the group column under any name, counts as doubles
  shuffled <- sums[rev(seq_along(sums))]
  names(shuffled)[names(shuffled) == "group"] <- "subject"
  shuffled$n <- as.numeric(shuffled$n)
  renamed <- group_stats_from_sums(shuffled, p = 3)
  expect_same_stats(renamed, expected)
  set.seed(2)
  x <- rgamma(40, 3)
  g <- rep(c("u", "v"), 20)
  expect_same_stats(group_stats_from_sums(sums_by_rowsum(observations_table(x, g)), p = 1),
                    gamma_group_stats(x, g))
})

test_that("sums with short or NA counts become statuses; other groups are unaffected", {
  d <- database_data()
  sums <- sums_by_rowsum(observations_table(d$X, d$group))
  counted <- sums
  for (column in names(sums)[-(1:2)]) counted[[paste0("n_", column)]] <- counted$n
  expect_silent(group_stats_from_sums(counted, p = 3))
  counted$n_x2_3[c(2, 5)] <- 9
  counted$n_logdet[5] <- 8
  counted$n_x1_1[6] <- NA
  stats <- group_stats_from_sums(counted, p = 3)
  expect_identical(stats$status, c("ok", "values missing or not numbers: x2_3 (1 of 10)", "ok", "ok",
                                   "values missing or not numbers: x2_3 (1 of 10), logdet (2 of 10)",
                                   "values missing or not numbers: x1_1 (count NA)"))
  expect_true(all(is.na(stats$ldetxbarg[c(2, 5, 6)])))
  expect_true(all(is.na(unlist(stats$xbar[c(2, 5, 6)]))))
  kept <- d$group %in% c("g01", "g03", "g04")
  expect_same_stats(stats[c(1, 3, 4), ], wishart_group_stats(d$X[, , kept], d$group[kept]))
})

test_that("sums that cannot be sums, missing columns, strays or no group are refused", {
  d <- database_data()
  sums <- sums_by_rowsum(observations_table(d$X, d$group))
  averaged <- sums
  averaged[-(1:2)] <- averaged[-(1:2)] / averaged$n
  expect_errors_exactly(group_stats_from_sums, list(
    error_case("groups \"g01\", \"g02\", \"g03\", \"g04\", \"g05\", ... (6 in all): the mean log-determinant exceeds the log-determinant of the mean, which no sample can give: check how the statistics were computed.",
               averaged, p = 3),
    error_case("group \"g04\": `n` must be a whole number >= 1.",
               transform(sums, n = replace(n, 4, 9.5)), p = 3),
    error_case("group \"g02\": `n` must be a whole number >= 1.",
               transform(sums, n = replace(n, 2, NA)), p = 3),
    error_case("`sums` has column(s) x1_3, x2_3, x3_3, which are not entries of a 2 x 2 matrix: give the dimension of the observations as `p`.",
               sums, p = 2),
    error_case("`sums` has column(s) x1_4, n_x1_4, which are not entries of a 3 x 3 matrix: give the dimension of the observations as `p`.",
               cbind(sums, x1_4 = 1, n_x1_4 = 10), p = 3),
    error_case("group \"g01\": with n = 1 the mean log-determinant must equal the log-determinant of the mean (one observation is its own mean), which it does not: check how the statistics were computed.",
               transform(sums, n = replace(n, 1, 1)), p = 3),
    error_case("`sums` lacks column(s) x2_3, logdet (p = 3).", sums[-c(7, 9)], p = 3),
    error_case("`sums` lacks column(s) x, logx (p = 1).", sums, p = 1),
    error_case("give `p`, the dimension of the observations (1 for the gamma model).", sums),
    error_case("give `p`, the dimension of the observations (1 for the gamma model).", sums,
               p = 2.5),
    error_case("cannot tell the group column of `sums` among label, site; name it `group`.",
               cbind(label = sums$group, site = 1, sums[-1]), p = 3),
    error_case("cannot tell the group column of `sums` among no other column; name it `group`.",
               sums[-1], p = 3),
    error_case("10 observation(s) have no group (NULL or NA group).",
               transform(sums, group = replace(group, 4, NA)), p = 3),
    error_case("`sums` must be a data frame, one row per group.", as.matrix(sums[-1]), p = 3),
    # the checks of the statistics table, by group
    error_case("group \"g03\": the mean log-determinant exceeds the log-determinant of the mean, which no sample can give: check how the statistics were computed.",
               transform(sums, logdet = replace(logdet, 3, 1e3)), p = 3)
  ))
})

test_that("statistics by SQL on SQLite equal the statistics of the observations", {
  skip_if_not_installed("RSQLite")
  d <- database_data()
  con <- DBI::dbConnect(RSQLite::SQLite(), ":memory:")
  on.exit(DBI::dbDisconnect(con), add = TRUE)
  DBI::dbWriteTable(con, "observations", observations_table(d$X, d$group))
  expected <- wishart_group_stats(d$X, d$group)
  expect_same_stats(db_group_stats(con, "observations"), expected)
  expect_same_stats(db_group_stats(con, DBI::Id(table = "observations")), expected)
  # names that would break unquoted SQL are only ever identifiers
  odd <- observations_table(d$X, d$group)
  names(odd)[1] <- "g\"; DROP TABLE observations; --"
  DBI::dbWriteTable(con, "odd table\"", odd)
  expect_same_stats(db_group_stats(con, "odd table\"", group = names(odd)[1]), expected)
  expect_true(DBI::dbExistsTable(con, "observations"))
  set.seed(2)
  x <- rgamma(40, 3)
  g <- rep(c("u", "v"), 20)
  DBI::dbWriteTable(con, "gamma_observations", observations_table(x, g))
  expect_same_stats(db_group_stats(con, "gamma_observations"), gamma_group_stats(x, g))
})

test_that("statistics by SQL give a group with NULLs, text or an unusable observation a status", {
  skip_if_not_installed("RSQLite")
  d <- database_data()
  con <- DBI::dbConnect(RSQLite::SQLite(), ":memory:")
  on.exit(DBI::dbDisconnect(con), add = TRUE)
  X <- d$X
  X[, , 4] <- tcrossprod(1:3)  # singular, in g04
  X[1, 1, 6] <- Inf            # not finite, in g06
  obs <- suppressWarnings(observations_table(X, d$group))
  obs$x1_2[c(8, 20)] <- NA     # NULLs, in g02
  # Text beside numbers, as a CSV import leaves it: SQLite's SUM() reads it
  # as 0 and COUNT() counts it; declared REAL, the numbers stay numbers.
  as_text <- obs
  as_text$x2_2 <- sprintf("%.17g", obs$x2_2)
  as_text$x2_2[3] <- "NA"      # g03
  as_text$x3_3 <- sprintf("%.17g", obs$x3_3)
  as_text$x3_3[5] <- ""        # g05
  DBI::dbWriteTable(con, "observations", as_text, field.types = c(x2_2 = "REAL", x3_3 = "REAL"))
  stats <- db_group_stats(con, "observations")
  expect_identical(stats$status, c("ok", "values missing or not numbers: x1_2 (2 of 10)",
                                   "values missing or not numbers: x2_2 (1 of 10)",
                                   "values missing or not numbers: logdet (1 of 10)",
                                   "values missing or not numbers: x3_3 (1 of 10)",
                                   "values missing or not numbers: logdet (1 of 10)"))
  expect_true(all(is.na(stats$ldetxbarg[-1])))
  kept <- d$group == "g01"
  expect_same_stats(stats[1, ], wishart_group_stats(d$X[, , kept], d$group[kept]))
  # the same in pages
  expect_identical(db_group_stats(con, "observations", page_size = 4)$status, stats$status)
})

test_that("statistics by SQL refuse tables of another layout, naming gaps and strays", {
  skip_if_not_installed("RSQLite")
  d <- database_data()
  con <- DBI::dbConnect(RSQLite::SQLite(), ":memory:")
  on.exit(DBI::dbDisconnect(con), add = TRUE)
  obs <- observations_table(d$X, d$group)
  layouts <- list(full = obs, short = obs[-7], far = cbind(obs, x99999_99999 = 1), lower = cbind(obs, x2_1 = 1),
                  padded = cbind(obs, x01_1 = 1), one = obs[c("group", "x1_1", "logdet")],
                  other = data.frame(group = 1, value = 2))
  for (name in names(layouts)) DBI::dbWriteTable(con, name, layouts[[name]])
  triangle <- "the entry columns must be the upper triangle of one p x p matrix with p >= 2, x1_1, x1_2, ..., xp_p"
  expect_errors_exactly(db_group_stats, list(
    error_case(paste0(triangle, " (here p = 3): missing x3_3."), con, "short"),
    error_case(paste0(triangle, " (here p = 3): stray x99999_99999."), con, "far"),
    error_case(paste0(triangle, " (here p = 3): stray x2_1."), con, "lower"),
    error_case(paste0(triangle, " (here p = 3): stray x01_1."), con, "padded"),
    error_case(paste0(triangle, " (here p = 1): only x1_1."), con, "one"),
    error_case("the table must have the columns of observations_table(): the entries x1_1, x1_2, ... and logdet, or x and logx.",
               con, "other"),
    error_case("the table has no column `subject` (its columns: group, value).", con, "other",
               group = "subject"),
    error_case("the group column cannot be `x1_1`, a column of the observations.", con, "full",
               group = "x1_1"),
    error_case("`con` must be a DBI connection.", "not a connection", "short"),
    error_case("`page_size` must be NULL or a whole number of groups >= 1.", con, "short",
               page_size = 0),
    error_case("`each` must be a function, given with `page_size`.", con, "short", each = print),
    error_case("give `each` or `into`, not both.", con, "short", page_size = 2, each = print,
               into = "new"),
    error_case("the table `far` exists already; `into` names a new table (db_group_stats() never overwrites one).",
               con, "short", into = "far")
  ))
})

test_that("statistics by SQL come in pages, or go to a table and back, equal to one call", {
  skip_if_not_installed("RSQLite")
  d <- database_data()
  con <- DBI::dbConnect(RSQLite::SQLite(), ":memory:")
  on.exit(DBI::dbDisconnect(con), add = TRUE)
  obs <- observations_table(d$X, d$group)
  obs$logdet[9] <- NA  # g03 becomes a status row, written and read back as one
  DBI::dbWriteTable(con, "observations", obs)
  whole <- db_group_stats(con, "observations")
  for (size in c(1, 4, 6, 50)) {
    expect_identical(db_group_stats(con, "observations", page_size = size), whole)
  }
  seen <- db_group_stats(con, "observations", page_size = 4, each = function(s) s$group)
  expect_identical(seen, list(sprintf("g%02d", 1:4), c("g05", "g06")))
  written <- db_group_stats(con, "observations", page_size = 4, into = "statistics \" x")
  expect_identical(written, 6L)
  expect_identical(db_group_stats(con, "statistics \" x"), whole)
  expect_identical(db_group_stats(con, "statistics \" x", page_size = 5), whole)
  # gamma observations, and a shard of a written table through a lazy table
  set.seed(2)
  x <- rgamma(40, 3)
  g <- rep(c("u", "v", "w", "z"), 10)
  DBI::dbWriteTable(con, "gamma_observations", observations_table(x, g))
  db_group_stats(con, "gamma_observations", page_size = 3, into = DBI::Id(table = "gamma_stats"))
  expect_same_stats(db_group_stats(con, "gamma_stats"), gamma_group_stats(x, g))
  skip_if_not_installed("dbplyr")
  skip_if_not_installed("dplyr")
  shard <- dplyr::filter(dplyr::tbl(con, "gamma_stats"), group %in% c("v", "w"))
  expect_same_stats(db_group_stats(NULL, shard, page_size = 1),
                    gamma_group_stats(x[g %in% c("v", "w")], g[g %in% c("v", "w")]))
})

test_that("statistics by SQL take a lazy table with its filters", {
  skip_if_not_installed("RSQLite")
  skip_if_not_installed("dbplyr")
  skip_if_not_installed("dplyr")
  d <- database_data()
  con <- DBI::dbConnect(RSQLite::SQLite(), ":memory:")
  on.exit(DBI::dbDisconnect(con), add = TRUE)
  DBI::dbWriteTable(con, "observations", observations_table(d$X, d$group))
  kept <- d$group %in% c("g02", "g05")
  lazy <- dplyr::filter(dplyr::tbl(con, "observations"), group %in% c("g02", "g05"))
  expect_same_stats(db_group_stats(NULL, lazy), wishart_group_stats(d$X[, , kept], d$group[kept]))
})
