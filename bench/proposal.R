# The sampler's two proposal generators side by side, timed in this process:
# per accepted draw, "inversion" (qgamma of a uniform) and "direct" (R's Gamma
# generator, draws at or below (p - 1)/2 discarded), each against the floor
# of its own random numbers drawn by base R's vectorised generators (per
# proposal one cover draw and one acceptance uniform, per accepted draw p
# chi-squares and p (p - 1) / 2 normals); then whole fits from statistics,
# many groups of p = 3, n = 20 with 1000 draws each.
#   Rscript bench/proposal.R [library]
args <- commandArgs(TRUE)
if (length(args) > 0) library(scattershape, lib.loc = args[1]) else library(scattershape)

# The best of `reps` rounds for each function, the functions taking turns in
# every round, so that a burst of load on the machine hits them alike.
race <- function(fs, reps = 9) {
  times <- replicate(reps, vapply(fs, function(f) system.time(f())[["elapsed"]], numeric(1)))
  apply(times, 1, min)
}

cat("p   us per accepted draw: inversion  direct  | floors: inversion  direct | direct speed-up (x inversion)  each path / its floor\n")
for (p in c(2, 4, 10, 30)) {
  n <- 50
  nsamp <- c(`2` = 1e5, `4` = 5e4, `10` = 2e4, `30` = 2e3)[[as.character(p)]]
  set.seed(1)
  X <- stats::rWishart(n, p + 10, diag(p) / (p + 10))
  s <- wishart_stats(X)
  m <- mode_alphaEM(n, p, s$xbar, s$ldetxbarg)
  lambda <- n * (ldet(s$xbar) - s$ldetxbarg)
  nu_star <- 1 + m[1] * lambda
  b <- (p - 1) / 2
  P0 <- pgamma(b, nu_star, lambda)
  run <- function(proposal) {
    rejection_sampler(m[1], m[2], lambda, nu_star, p, n, s$xbar, s$ldetxbarg, nsamp = nsamp,
                      proposal = proposal)
  }
  # Raw proposals per run; a direct proposal reaches the acceptance test with
  # probability 1 - P0.
  raw <- c(inversion = nsamp / run("inversion")$empirical_acpt_rate,
           direct = nsamp / run("direct")$empirical_acpt_rate)
  mu_floor <- function() {
    rchisq(nsamp * p, 2 * n * m[1])
    rnorm(nsamp * p * (p - 1) / 2)
  }
  times <- race(list(
    inversion = function() run("inversion"),
    direct = function() run("direct"),
    floor_inversion = function() {
      qgamma(runif(raw[["inversion"]]) * (1 - P0) + P0, nu_star, lambda)
      runif(raw[["inversion"]])
      mu_floor()
    },
    floor_direct = function() {
      rgamma(raw[["direct"]], nu_star, lambda)
      runif(raw[["direct"]] * (1 - P0))
      mu_floor()
    }))
  us <- function(t) 1e6 * t / nsamp
  cat(sprintf("%2d  %27.3f %7.3f  | %16.3f %7.3f | %30.2f  %5.2f %5.2f\n", p, us(times[["inversion"]]),
              us(times[["direct"]]), us(times[["floor_inversion"]]), us(times[["floor_direct"]]),
              times[["inversion"]] / times[["direct"]], times[["inversion"]] / times[["floor_inversion"]],
              times[["direct"]] / times[["floor_direct"]]))
}

# Whole fits from each group's statistics, one call per group.
groups <- 1000
set.seed(2)
stats <- lapply(seq_len(groups), function(g) wishart_stats(stats::rWishart(20, 8, diag(3) / 8)))
fit_all <- function(proposal) {
  for (s in stats) scatter_shape_from_stats(20, s$xbar, s$ldetxbarg, 1000L, proposal = proposal)
}
per_second <- groups / race(list(inversion = function() fit_all("inversion"),
                                 direct = function() fit_all("direct")), 3)
cat(sprintf("%d groups (p = 3, n = 20, 1000 draws) by scatter_shape_from_stats(): inversion %.0f groups/s, direct %.0f groups/s, %.2f times\n",
            groups, per_second[["inversion"]], per_second[["direct"]],
            per_second[["direct"]] / per_second[["inversion"]]))

# The same groups through fit_groups(), sequentially: one native call per chunk.
table <- do.call(group_stats_table, list(seq_len(groups), rep(20, groups),
                                         lapply(stats, `[[`, "xbar"),
                                         vapply(stats, `[[`, 0, "ldetxbarg")))
per_second <- groups / race(list(inversion = function() fit_groups(table, nsamp = 1000L),
                                 direct = function() fit_groups(table, nsamp = 1000L, proposal = "direct")), 3)
cat(sprintf("the same groups by fit_groups(): inversion %.0f groups/s, direct %.0f groups/s, %.2f times\n",
            per_second[["inversion"]], per_second[["direct"]],
            per_second[["direct"]] / per_second[["inversion"]]))
