# The prior of a fit: its settings as the fit records them, what each
# setting means, and a warning when the default prior mean is far from the
# data's scale.

# `given` records which settings the caller wrote (the rest are defaults);
# NULL when unknown, in which case a setting is taken as given when it
# differs from its default.
wishart_prior_settings <- function(mu0, beta, eta, kappa, given = NULL) {
  improper <- is.null(mu0) && isTRUE(beta == 0 && eta == 1 && kappa == 0)
  list(improper = improper, mu0 = mu0, beta = beta, eta = eta, kappa = kappa,
       given = given %||% c(mu0 = !is.null(mu0), beta = !identical(beta, 0),
                            eta = !identical(eta, 1), kappa = !identical(kappa, 0)))
}

gamma_prior_settings <- function(mu0, beta, eta, kappa, given = NULL) {
  improper <- isTRUE(beta == 0 && eta == 1 && kappa == 0)
  list(improper = improper, mu0 = mu0, beta = beta, eta = eta, kappa = kappa,
       given = given %||% c(mu0 = !identical(mu0, 1), beta = !identical(beta, 0),
                            eta = !identical(eta, 1), kappa = !identical(kappa, 0)))
}

fmt <- function(x) format(x, digits = 4)

# The prior of alpha in words: improper unless beta > 0 and eta > 0.
alpha_prior_text <- function(prior, p) {
  shift <- if (p > 1) sprintf(" - %s", fmt((p - 1) / 2)) else ""
  if (prior$improper) return("improper (flat)")
  if (!isTRUE(prior$beta > 0)) return("improper (beta = 0)")
  if (!isTRUE(prior$eta > 0)) return("improper (eta = 0)")
  sprintf("proper, alpha%s ~ Gamma(shape %s, rate %s)", shift, fmt(prior$beta),
          fmt(prior$beta * prior$eta))
}

mu0_text <- function(prior, p) {
  if (p == 1) return(paste("mu0 =", fmt(prior$mu0)))
  if (is.null(prior$mu0)) "mu0 = the identity" else "the given mu0"
}

mu_prior_text <- function(prior, p) {
  if (prior$improper) return("improper (flat in log|mu|)")
  sprintf("centred on %s, kappa = %s pseudo-observation%s", mu0_text(prior, p),
          fmt(prior$kappa), if (isTRUE(prior$kappa == 1)) "" else "s")
}

# One line, for print() and summary().
prior_line <- function(x) {
  prior <- attr(x, "prior")
  p <- attr(x, "p")
  if (prior$improper) return("improper (the default: beta = 0, eta = 1, kappa = 0)")
  sprintf("alpha %s; mu %s", alpha_prior_text(prior, p), mu_prior_text(prior, p))
}

#' The prior of a fit
#'
#' Lists every hyper-parameter of the prior a fit was made with, its value,
#' whether it was given or left at its default, and what it means; and says
#' in one line each whether the priors of \eqn{\alpha}{alpha} and \eqn{\mu}{mu} are proper.
#' The prior of \eqn{\alpha}{alpha} is proper only when `beta > 0` and `eta > 0`:
#' with `beta = 0` or `eta = 0` it is flat or a power of \eqn{\alpha}{alpha}, with no
#' finite integral, whatever `kappa` and `mu0` are. [print()] and
#' [summary()] of a fit show the same in one line.
#'
#' When rstantools is installed this is a method of `rstantools::prior_summary()`
#' (the package's `prior_summary` is then that very function).
#'
#' @param object A fit from [scatter_shape()] or [gamma_inference()] (or from
#'   statistics).
#' @param ... Not used: a warning names any argument given.
#' @return An object of class `scattershape_prior_summary`: a data frame with
#'   columns `parameter`, `value`, `source` (`"given"` or `"default"`) and
#'   `meaning`, and attributes `alpha` and `mu`, the two lines of text.
#' @export
#' @examples
#' set.seed(1)
#' x <- rgamma(40, 2)
#' prior_summary(gamma_inference(x, 100, mu0 = 2, kappa = 1))
prior_summary <- function(object, ...) UseMethod("prior_summary")

#' @rdname prior_summary
#' @export
prior_summary.scattershape_fit <- function(object, ...) {
  check_dots("prior_summary()", "object", ...)
  prior <- attr(object, "prior")
  p <- attr(object, "p")
  given <- prior$given
  source <- ifelse(given[c("beta", "eta", "kappa", "mu0")], "given", "default")
  shift <- if (p > 1) " - (p - 1)/2" else ""
  meaning <- c(
    beta = sprintf("shape of the Gamma prior of alpha%s; 0 makes it improper", shift),
    eta = "beta * eta is its rate (its mean is about 1/eta); 0 makes it improper",
    kappa = "weight of mu0, in pseudo-observations (0: no prior on mu)",
    mu0 = if (p == 1) "prior mean of mu, on the scale of the data (default 1)" else
      "prior mean of mu, on the scale of the data (default the identity)"
  )
  mu0 <- if (p == 1) fmt(prior$mu0) else if (is.null(prior$mu0)) "identity" else
    sprintf("<%d x %d matrix>", p, p)
  if (prior$improper) mu0 <- if (p == 1) paste(mu0, "(unused)") else "none"
  value <- c(fmt(prior$beta), fmt(prior$eta), fmt(prior$kappa), mu0)
  table <- data.frame(parameter = c("beta", "eta", "kappa", "mu0"), value = value,
                      source = unname(source), meaning = unname(meaning), stringsAsFactors = FALSE)
  structure(table, class = c("scattershape_prior_summary", "data.frame"),
            alpha = paste("alpha:", alpha_prior_text(prior, p)),
            mu = paste("mu:", mu_prior_text(prior, p)), improper = prior$improper)
}

#' @export
print.scattershape_prior_summary <- function(x, ...) {
  check_dots("print()", "x", ...)
  if (isTRUE(attr(x, "improper"))) {
    cat("Prior: improper (the default: beta = 0, eta = 1, kappa = 0)\n")
  }
  cat(attr(x, "alpha"), "\n", attr(x, "mu"), "\n", sep = "")
  cat(sprintf("  %-5s = %s (%s): %s\n", x$parameter, x$value, x$source, x$meaning), sep = "")
  invisible(x)
}

# The mean log-eigenvalue of the data's mean, ln|xbar| / p (the log of the
# geometric mean of its eigenvalues; for p = 1 the log of the mean), set
# against the default prior mean (the identity, or 1): more than log(100)
# apart, the prior's pseudo-observations sit on another scale than the data.
# The fit is returned unchanged; a warning of class
# "scattershape_prior_scale_warning" says how far, and what to give instead.
warn_prior_scale <- function(fit, mu0_given) {
  prior <- attr(fit, "prior")
  if (is.null(attr(fit, "prior")) || prior$improper || mu0_given || !isTRUE(prior$kappa > 0)) {
    return(fit)
  }
  p <- attr(fit, "p")
  xbar <- fit$statistics$xbar
  scale <- ldet(if (p == 1) matrix(xbar) else unname(xbar)) / p
  if (abs(scale) <= log(100)) return(fit)
  default <- if (p == 1) "mu0 = 1" else "mu0 = the identity"
  suggestion <- if (p == 1) format(exp(scale), digits = 2) else
    sprintf("%s * diag(%d)", format(exp(scale), digits = 2), p)
  text <- sprintf(paste0(
    "the proper prior is centred on %s, but the data's scale is far from it: %s is %s ",
    "(more than log(100) = 4.61 from 0, a factor of %s), so the prior (kappa = %s ",
    "pseudo-observation%s) pulls mu towards a scale the data do not have. Give `mu0` on the ",
    "data's scale: mu0 = %s (%s, which counts these data twice), or a %s of your choice."),
    default,
    if (p == 1) "the log of the sample mean" else "the mean log-eigenvalue of the sample mean",
    format(scale, digits = 3), format(exp(abs(scale)), digits = 2),
    fmt(prior$kappa), if (isTRUE(prior$kappa == 1)) "" else "s", suggestion,
    if (p == 1) "the sample mean" else "the identity at the data's geometric mean",
    if (p == 1) "positive number" else "symmetric positive definite matrix")
  warning(structure(class = c("scattershape_prior_scale_warning", "warning", "condition"),
                    list(message = text, call = NULL)))
  fit
}

# The prior a call asks for, as the four settings the native drivers take.
# `prior` is NULL or a prior from learn_prior(), whose four settings then
# stand for the arguments (giving both is refused). A proper prior on mu
# (kappa > 0) needs a mu0 the caller chose: the identity, or 1, is on the
# scale of no data, and a prior centred on it moves alpha with the unit the
# data were recorded in. mu0 = "identity" asks for that centre explicitly.
# `given` says which of mu0, beta, eta and kappa the caller wrote; `names`
# are the data's dimnames, which a named mu0 must match. Returns the
# settings, `given`, and `identity` (TRUE when mu0 = "identity" was used).
prior_arguments <- function(prior, mu0, beta, eta, kappa, given, model, p, names = NULL) {
  if (!is.null(prior)) {
    return(learnt_prior_arguments(prior, given, model, p, names))
  }
  identity <- is.character(mu0) && length(mu0) == 1 && identical(mu0, "identity")
  if (is.character(mu0) && !identity) {
    stop(sprintf("`mu0` must be %s, or \"identity\" (got \"%s\").",
                 if (model == "wishart") "a symmetric positive definite matrix" else "a positive number",
                 paste(mu0, collapse = "\", \"")), call. = FALSE)
  }
  if (identity) mu0 <- if (model == "wishart") NULL else 1
  if (isTRUE(kappa > 0) && !given[["mu0"]] && !identity) stop(missing_mu0_message(model, p), call. = FALSE)
  if (model == "wishart" && !is.null(mu0)) mu0 <- match_mu0(mu0, names)
  given[["mu0"]] <- given[["mu0"]] || identity
  list(mu0 = mu0, beta = beta, eta = eta, kappa = kappa, given = given, identity = identity)
}

missing_mu0_message <- function(model, p) {
  centre <- if (model == "wishart") "the identity matrix" else "1"
  guess <- if (model == "wishart") {
    sprintf("a %d x %d symmetric positive definite matrix in the data's unit, for example the mean of earlier data", p, p)
  } else {
    "a positive number in the data's unit, for example the mean of earlier data"
  }
  sprintf(paste0(
    "a proper prior on mu (kappa > 0) needs `mu0`, the prior mean of mu: without it the prior ",
    "would be centred on %s, which is on no data's scale, so that alpha and mu would depend ",
    "on the unit the data were recorded in. Give `mu0` as your guess of mu (%s); ",
    "mu0 = \"identity\" keeps the prior centred on %s as before; with no guess, learn the ",
    "prior from many groups with learn_prior() and pass it as `prior = `."),
    centre, guess, centre)
}

# A prior from learn_prior() in place of the four settings.
learnt_prior_arguments <- function(prior, given, model, p, names) {
  if (!inherits(prior, "scattershape_prior")) {
    stop(sprintf("`prior` must be a prior from learn_prior() (got %s).", describe_object(prior)),
         call. = FALSE)
  }
  clash <- names(given)[given]
  if (length(clash) > 0) {
    stop(sprintf("give the prior either as `prior` or as settings, not both (got `prior` and %s).",
                 paste(clash, collapse = ", ")), call. = FALSE)
  }
  if (prior$model != model || prior$p != p) {
    stop(sprintf("`prior` was learnt for the %s model with p = %d; these data are for the %s model with p = %d.",
                 prior$model, prior$p, model, p), call. = FALSE)
  }
  mu0 <- if (model == "wishart") match_mu0(prior$mu0, names) else prior$mu0
  list(mu0 = mu0, beta = prior$beta, eta = prior$eta, kappa = prior$kappa,
       given = c(mu0 = TRUE, beta = TRUE, eta = TRUE, kappa = TRUE), identity = FALSE)
}

# The settings of a batch (a list by name) under the same rule; mu0 =
# "identity" becomes the native default; a named mu0 is put in the order of
# the data's variables (`names`).
batch_prior_mean <- function(given, model, p = NULL, names = NULL) {
  has_mu0 <- "mu0" %in% names(given) && !is.null(given$mu0)
  check_prior_weight(has_mu0, given$kappa %||% 0)
  resolved <- prior_arguments(NULL, if (has_mu0) given$mu0 else NULL, given$beta, given$eta,
                              given$kappa %||% 0, c(mu0 = has_mu0), model, p %||% NA_integer_,
                              names)
  if (has_mu0) given["mu0"] <- list(resolved$mu0)
  given
}
