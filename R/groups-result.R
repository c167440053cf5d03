# The table of a batch of fits, assembled from its chunks' results in the
# rows of the statistics table, with a short code for each status.

summary_columns <- c("ahat", "alpha_mean", "alpha_sd", "alpha_q2.5", "alpha_q50", "alpha_q97.5",
                     "empirical_acpt_rate", "theoretical_acpt_rate")
mu_columns <- c("mu_mean", "mu_q2.5", "mu_q50", "mu_q97.5")

# The batch's table from the chunks' results, in the rows of `stats`.
batch_table <- function(stats, model, p, parts, keep, settings, interrupted = integer(0)) {
  G <- nrow(stats)
  size <- if (model == "wishart") p * p else 1L
  numbers <- matrix(NA_real_, G, length(summary_columns), dimnames = list(NULL, summary_columns))
  mu <- array(NA_real_, c(size, 4L, G))
  message <- stats$status
  fits <- vector("list", G)
  for (part in parts) {
    index <- part$index
    out <- part$result
    numbers[index, ] <- out$summary
    mu[, , index] <- out$mu_summary
    message[index] <- out$status
    if (keep == "fits" && !is.null(out$fits)) fits[index] <- out$fits
  }
  message[interrupted] <- "interrupted: the batch was stopped before this group was fitted"
  table <- data.frame(group = stats$group, n = stats$n, p = rep(as.integer(p), G), numbers,
                      check.names = FALSE, stringsAsFactors = FALSE)
  names <- stats_variable_names(stats)
  for (j in seq_along(mu_columns)) {
    table[[mu_columns[j]]] <- if (model == "wishart") {
      matrix_list(array(mu[, j, ], c(p, p, G)), names)
    } else {
      mu[1, j, ]
    }
  }
  table$status <- status_code(message)
  table$message <- ifelse(message == "ok", "", message)
  if (keep == "fits") {
    table$fit <- lapply(seq_len(G), function(g) {
      if (is.null(fits[[g]])) return(NULL)
      if (model == "wishart") {
        as_fit(fits[[g]], "wishart", n = stats$n[g], p = p,
               prior = wishart_prior_settings(settings$mu0, settings$beta, settings$eta,
                                              settings$kappa),
               names = dimnames(stats$xbar[[g]]), proposal = settings$proposal)
      } else {
        as_fit(fits[[g]], "gamma", n = stats$n[g], p = 1L,
               prior = gamma_prior_settings(settings$mu0, settings$beta, settings$eta,
                                            settings$kappa))
      }
    })
  }
  table
}

# A short code for each status sentence, for counting and filtering; the
# sentence itself stays in the column `message`.
status_code <- function(message) {
  codes <- c("^ok$" = "ok",
             "^interrupted" = "interrupted",
             "^worker failed" = "worker failed",
             "^values missing" = "missing values",
             "not finite" = "not finite",
             "not symmetric" = "not symmetric",
             "not positive definite" = "not positive definite",
             "singular" = "singular",
             "are identical" = "identical",
             "not a positive number|not positive numbers" = "not positive",
             "holds no observations" = "empty",
             "fewer than|n must be >= 2|at least two" = "too few",
             "failed to converge|did not converge" = "no convergence",
             "boundary" = "at boundary")
  out <- rep("fit failed", length(message))
  done <- rep(FALSE, length(message))
  for (pattern in names(codes)) {
    hit <- !done & grepl(pattern, message)
    out[hit] <- codes[[pattern]]
    done <- done | hit
  }
  out
}
