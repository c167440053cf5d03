// Test-only entry points to the EM terms, which the package does not export:
// built against the package's own sources by test-em-terms.R.
#include <RcppArmadillo.h>

#include "gamma/em_terms.h"
#include "gamma/prior.h"
#include "wishart/em_terms.h"

// Evaluates one EM term, chosen by name, from a named list of arguments, and returns its value to
// R. The scalars from alpha to kappa are read for every term, so each call must supply them; xbar,
// mu0 and the log-determinants of the means are read only in the branches that use them.
extern "C" SEXP probe_em_terms(SEXP args_sexp) {
  BEGIN_RCPP
  const Rcpp::List args(args_sexp);
  const std::string term = Rcpp::as<std::string>(args["term"]);
  const double alpha = Rcpp::as<double>(args["alpha"]);
  const double alpha_t = Rcpp::as<double>(args["alpha_t"]);
  const int n = Rcpp::as<int>(args["n"]);
  const int p = Rcpp::as<int>(args["p"]);
  const double ldetxbarg = Rcpp::as<double>(args["ldetxbarg"]);
  const double beta = Rcpp::as<double>(args["beta"]);
  const double eta = Rcpp::as<double>(args["eta"]);
  const double kappa = Rcpp::as<double>(args["kappa"]);
  if (term == "Q1_gamma") {
    const GammaStats stats{n, Rcpp::as<double>(args["xbar"]), ldetxbarg};
    const GammaPriorSettings given{Rcpp::as<double>(args["mu0"]), beta, eta, kappa};
    // em_direction_at takes a single alpha, so a different alpha_t would otherwise be ignored
    // without notice.
    if (alpha != alpha_t) Rcpp::stop("the gamma model's Q1 is probed at alpha_t = alpha");
    return Rcpp::wrap(em_direction_at(stats, gamma_prior(given), alpha));
  }
  if (term == "Q1_improper") {
    const WishartStats stats{n, p, Rcpp::as<arma::mat>(args["xbar"]), ldetxbarg};
    return Rcpp::wrap(Q1fun_improper(stats, alpha, alpha_t));
  }
  if (term == "Q2_improper") return Rcpp::wrap(Q2fun_improper(alpha, n, p));
  // Read only after the improper terms have returned, so those calls can omit both values.
  const double ldet_muhat = Rcpp::as<double>(args["ldet_muhat"]);
  const double ldet_mu0 = Rcpp::as<double>(args["ldet_mu0"]);
  const WishartLogPosterior log_f =
      with_rate({false, n, p, ldet_muhat, ldetxbarg, ldet_mu0, beta, eta, kappa, 0.0});
  if (term == "Q1_proper") return Rcpp::wrap(Q1fun_proper(log_f, alpha, alpha_t));
  // Reached by every name not matched above.
  return Rcpp::wrap(Q2fun_proper(log_f, alpha));
  END_RCPP
}
