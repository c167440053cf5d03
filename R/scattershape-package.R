#' scattershape: Bayesian inference on the shape and mean of Wishart samples
#'
#' Each observation \eqn{X_i}{X_i} of a sample of \eqn{p \times p}{p x p} symmetric
#' positive definite matrices is modelled as Wishart with \eqn{2\alpha}{2 alpha}
#' degrees of freedom and scale \eqn{\mu / (2\alpha)}{mu / (2 alpha)}, so that its mean is
#' \eqn{\mu}{mu} and the shape \eqn{\alpha > (p - 1)/2}{alpha > (p - 1)/2} measures how concentrated
#' the observations are around that mean. The package finds the posterior
#' mode of \eqn{\alpha}{alpha} by an EM iteration, draws \eqn{\alpha}{alpha} exactly from its
#' marginal posterior by rejection sampling under a Gamma covering density,
#' and draws \eqn{\mu}{mu} given each \eqn{\alpha}{alpha} through a Bartlett-decomposition
#' Wishart generator. All random numbers come from R's generator, so results
#' are reproducible under [set.seed()].
#'
#' @keywords internal
#' @useDynLib scattershape, .registration = TRUE
#' @importFrom Rcpp sourceCpp
#' @importFrom stats simulate coef fitted
"_PACKAGE"
