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

test_that("the long table refuses bad observations and groups by name", {
  d <- database_data()
  bad <- d$X
  bad[2, 3, 7] <- bad[3, 2, 7] <- 10 * sqrt(bad[2, 2, 7] * bad[3, 3, 7])
  expect_error(observations_table(bad, d$group), "observation 7 of `X`", fixed = TRUE)
  expect_errors_exactly(observations_table, list(
    error_case("give `group`, the group of each observation.", d$X),
    error_case("`group` has 59 entries for 60 observations.", d$X, d$group[-1]),
    error_case("2 observation(s) have no group (NA in `group`).", d$X,
               replace(d$group, c(3, 9), NA)),
    error_case("`group` must be a vector with one entry per observation.", d$X,
               matrix(d$group, 6)),
    error_case("`group` has 3 entries for 2 observations.", c(1, 2), 1:3)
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

test_that("sums with missing values, missing columns or no group are refused", {
  d <- database_data()
  sums <- sums_by_rowsum(observations_table(d$X, d$group))
  counted <- sums
  for (column in names(sums)[-(1:2)]) counted[[paste0("n_", column)]] <- counted$n
  expect_silent(group_stats_from_sums(counted, p = 3))
  counted$n_x2_3[c(2, 5)] <- 9
  counted$n_logdet[5] <- 8
  expect_errors_exactly(group_stats_from_sums, list(
    error_case("group(s) g02 (x2_3: 9 of 10), g05 (x2_3: 9 of 10) have missing values: the sums skip them while `n` counts them, so the means would be wrong. Remove or fix those observations.",
               counted, p = 3),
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

test_that("statistics by SQL refuse NULLs and tables of another layout", {
  skip_if_not_installed("RSQLite")
  d <- database_data()
  con <- DBI::dbConnect(RSQLite::SQLite(), ":memory:")
  on.exit(DBI::dbDisconnect(con), add = TRUE)
  obs <- observations_table(d$X, d$group)
  obs$x1_2[c(8, 20)] <- NA
  DBI::dbWriteTable(con, "holes", obs)
  DBI::dbWriteTable(con, "short", obs[-7])
  DBI::dbWriteTable(con, "other", data.frame(group = 1, value = 2))
  expect_errors_exactly(db_group_stats, list(
    error_case("group(s) g02 (x1_2: 8 of 10) have missing values: the sums skip them while `n` counts them, so the means would be wrong. Remove or fix those observations.",
               con, "holes"),
    error_case("the table lacks column(s) x3_3 (p = 3).", con, "short"),
    error_case("the table must have the columns of observations_table(): the entries x1_1, x1_2, ... and logdet, or x and logx.",
               con, "other"),
    error_case("the table has no column `subject` (its columns: group, value).", con, "other",
               group = "subject"),
    error_case("the group column cannot be `x1_1`, a column of the observations.", con, "holes",
               group = "x1_1"),
    error_case("`con` must be a DBI connection.", "not a connection", "holes")
  ))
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
