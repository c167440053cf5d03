# Does the learnt prior help? Over simulated populations of groups (p = 3,
# sizes 3 to 30, hyper-parameters known), the mean squared error (Frobenius)
# of each group's posterior mean of mu under the prior learnt by
# learn_prior() against the same under the improper prior, by group size.
# The learnt prior should win for small groups and not lose for large ones:
# the script prints the ratios (learnt / improper; below 1 is a win).
# Run from the project root:
#   Rscript validation/learn_prior.R [library]
args <- commandArgs(TRUE)
if (length(args) > 0) library(scattershape, lib.loc = args[1]) else library(scattershape)
source(file.path("tests", "testthat", "helper-populations.R"))

groups <- as.integer(Sys.getenv("LEARN_PRIOR_GROUPS", "600"))
draws <- 400L
mu0 <- matrix(c(2, 0.6, 0.3, 0.6, 1, 0.2, 0.3, 0.2, 0.5), 3, 3)
populations <- list(
  strong_pooling = list(kappa = 6, beta = 8, eta = 1 / 3, seed = 101),
  weak_pooling = list(kappa = 1.5, beta = 4, eta = 1 / 4, seed = 102),
  varied_shapes = list(kappa = 3, beta = 3, eta = 1 / 2, seed = 103))
bins <- c(2, 5, 10, 20, 30)

# E[mu | X] = E_alpha[E[mu | alpha, X]], the inner expectation exact: given
# alpha, mu^-1 is Wishart with 2 m alpha degrees of freedom and mean
# (m alpha muhat / (m alpha))^-1, so E[mu | alpha, X] = m alpha muhat / (m alpha - (p + 1)/2)
# with m = n + kappa (n and xbar under the improper prior).
posterior_mean_mu <- function(fit, n, xbar, prior) {
  p <- nrow(xbar)
  alpha <- fit$results$alpha_samples
  if (is.null(prior)) {
    m <- n
    muhat <- xbar
  } else {
    m <- n + prior$kappa
    muhat <- (n * xbar + prior$kappa * prior$mu0) / m
  }
  muhat * mean(m * alpha / (m * alpha - (p + 1) / 2))
}

rows <- list()
for (name in names(populations)) {
  h <- populations[[name]]
  population <- simulate_wishart_population(groups, mu0, h$kappa, h$beta, h$eta, seed = h$seed)
  s <- population$stats
  started <- Sys.time()
  prior <- learn_prior(s)
  learn_seconds <- as.numeric(difftime(Sys.time(), started, units = "secs"))
  cat(sprintf("\n%s: truth kappa = %.2f, beta = %.2f, eta = %.3f; learnt kappa = %.2f, beta = %.2f, eta = %.3f (%s, %.1f s)\n",
              name, h$kappa, h$beta, h$eta, prior$kappa, prior$beta, prior$eta,
              if (prior$converged) "converged" else "NOT converged", learn_seconds))
  set.seed(h$seed)
  error <- matrix(NA_real_, groups, 2, dimnames = list(NULL, c("learnt", "improper")))
  for (g in seq_len(groups)) {
    xbar <- s$xbar[[g]]
    learnt <- scatter_shape_from_stats(s$n[g], xbar, s$ldetxbarg[g], draws, mu0 = prior$mu0,
                                       kappa = prior$kappa, beta = prior$beta, eta = prior$eta)
    error[g, "learnt"] <- sum((posterior_mean_mu(learnt, s$n[g], xbar, prior) - population$mu[[g]])^2)
    improper <- tryCatch(scatter_shape_from_stats(s$n[g], xbar, s$ldetxbarg[g], draws),
                         error = function(e) NULL)
    if (!is.null(improper)) {
      error[g, "improper"] <- sum((posterior_mean_mu(improper, s$n[g], xbar, NULL) - population$mu[[g]])^2)
    }
  }
  size <- cut(s$n, bins)
  for (level in levels(size)) {
    in_bin <- size == level & !is.na(error[, "improper"])
    mse <- colMeans(error[in_bin, , drop = FALSE])
    rows[[length(rows) + 1]] <- data.frame(population = name, n = level, groups = sum(in_bin),
                                           improper_failed = sum(size == level & is.na(error[, "improper"])),
                                           mse_learnt = mse[["learnt"]], mse_improper = mse[["improper"]],
                                           ratio = mse[["learnt"]] / mse[["improper"]])
  }
}
table <- do.call(rbind, rows)
print(table, digits = 3, row.names = FALSE)
small <- table$n %in% c("(2,5]", "(5,10]")
cat(sprintf("\nlearnt prior wins for small groups (n <= 10): %s; does not lose for large ones (ratio <= 1.05 for n > 20): %s\n",
            all(table$ratio[small] < 1), all(table$ratio[table$n == "(20,30]"] <= 1.05)))
