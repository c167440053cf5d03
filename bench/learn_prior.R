# Empirical Bayes across groups: learn_prior() for 1e3, 1e4 and 1e5 groups
# (p = 3 for the Wishart model, sizes 3 to 30; the gamma model on the same
# sizes) against one native pass of the objective over the same groups (value
# only: the bare loop of each group's logml() constant, mode and quadrature),
# and one pass with the gradient. Reported per model and number of groups:
# the passes the learning took, the time per group and pass, the whole time,
# and its growth against the previous number of groups (10 times fewer).
# Then fit_groups(prior = "learn") against fit_groups() under that prior,
# fixed, for 2000 groups (1000 draws each).
#   Rscript bench/learn_prior.R [library] [largest number of groups]
# The 1e5-group run takes minutes per model; pass 1e4 to leave it out.
args <- commandArgs(TRUE)
if (length(args) > 0 && nzchar(args[1])) library(scattershape, lib.loc = args[1]) else library(scattershape)
largest <- if (length(args) > 1) as.numeric(args[2]) else 1e5
source(file.path("tests", "testthat", "helper-populations.R"))

mu0 <- matrix(c(2, 0.6, 0.3, 0.6, 1, 0.2, 0.3, 0.2, 0.5), 3, 3)
# Statistics of the largest population once; smaller ones are its first rows.
# Simulating observations for 1e5 groups in R takes minutes, so the groups'
# statistics are drawn from those of 2000 simulated groups, resampled.
bases <- list(
  wishart = simulate_wishart_population(2000, mu0, kappa = 6, beta = 8, eta = 1 / 3, seed = 1)$stats,
  gamma = simulate_gamma_population(2000, 2.5, kappa = 4, beta = 6, eta = 0.25, seed = 1)$stats)
# Processor time of this (single-threaded) process: on a shared machine the
# elapsed time also counts the waits for a core.
seconds <- function(f) {
  used <- system.time(f())
  used[["user.self"]] + used[["sys.self"]]
}
for (model in names(bases)) {
  base <- bases[[model]]
  objective <- getFromNamespace(sprintf("_scattershape_prior_objective_%s", model), "scattershape")
  starter <- getFromNamespace(sprintf("_scattershape_prior_start_%s", model), "scattershape")
  previous <- NA
  for (G in c(1e3, 1e4, 1e5)[c(1e3, 1e4, 1e5) <= largest]) {
    set.seed(G)
    s <- base[sample.int(nrow(base), G, replace = TRUE), ]
    n <- as.numeric(s$n)
    xbar <- if (model == "wishart") array(unlist(s$xbar), c(3, 3, G)) else as.numeric(s$xbar)
    theta <- .Call(starter, n, xbar, s$ldetxbarg)
    value_pass <- seconds(function() .Call(objective, theta, n, xbar, s$ldetxbarg, FALSE))
    gradient_pass <- seconds(function() .Call(objective, theta, n, xbar, s$ldetxbarg, TRUE))
    prior <- NULL
    learn <- seconds(function() prior <<- learn_prior(s))
    cat(sprintf("%-7s %6.0f groups: learn_prior %.1f s, %d native passes (%d iterations and the Hessian), %.1f us per group and pass; one pass %.2f s (value), %.2f s (with gradient); growth %s; kappa %.3f beta %.3f eta %.4f\n",
                model, G, learn, prior$evaluations, prior$iterations,
                1e6 * learn / (G * prior$evaluations), value_pass, gradient_pass,
                if (is.na(previous)) "-" else sprintf("%.1f times for 10 times the groups", learn / previous),
                prior$kappa, prior$beta, prior$eta))
    previous <- learn
  }
}

s <- bases$wishart
set.seed(2)
learnt <- NULL
with_learning <- seconds(function() learnt <<- fit_groups(s, nsamp = 1000, prior = "learn"))
set.seed(2)
fixed <- seconds(function() fit_groups(s, nsamp = 1000, prior = attr(learnt, "prior")))
cat(sprintf("%d groups: fit_groups(prior = \"learn\") %.1f s, fit_groups() under the same prior fixed %.1f s: %.2f times\n",
            nrow(s), with_learning, fixed, with_learning / fixed))
