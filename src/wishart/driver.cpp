#include "wishart/driver.h"

#include "foundations/checks.h"
#include "foundations/driver_support.h"
#include "foundations/ldet.h"
#include "foundations/sample_stats.h"
#include "wishart/mode_em.h"
#include "wishart/prior.h"
#include "wishart/sampler.h"

namespace {

// The rate of the covering Gamma density; its shape 1 + ahat * lambda puts
// its mode at ahat.
double cover_rate(int n, const arma::mat& xbar, double ldetxbarg, const arma::mat& mu0,
                  double beta, double eta, double kappa, bool improper) {
  const double dn = n;
  if (improper) return std::max((ldet(xbar) - ldetxbarg) * dn, 1e-10);  // NaN stays NaN
  const double ldet_muhat = ldet(weighted_mean(n, xbar, mu0, kappa));
  return (ldet_muhat - ldetxbarg) * dn + beta * eta + (ldet_muhat - ldet(mu0)) * kappa;
}

}  // namespace

Rcpp::List scatter_shape(const arma::cube& X, Rcpp::Nullable<Rcpp::NumericMatrix> mu0,
                         double beta, double eta, double kappa, int nsamp, double tol,
                         bool verbose, int max_em_iter, int max_nr_iter) {
  check_observation_cube(X, "X slices must be square: got %d x %d");
  check_nsamp(nsamp);
  check_tol(tol);
  check_iteration_limits(max_em_iter, max_nr_iter);
  const int p = static_cast<int>(X.n_rows);
  const int n = static_cast<int>(X.n_slices);
  const bool improper = is_improper_prior(mu0, beta, eta, kappa);
  const arma::mat prior_mu0 = prior_mean(mu0, p);
  check_proper_prior_params(p, beta, eta, kappa, prior_mu0, improper);

  return run_guarded([&](SteadyTime t0) {
    const arma::mat xbar = slice_mean(X);
    const double ldetxbarg = mean_log_det(X);
    const Rcpp::NumericVector mode =
        improper ? mode_alphaEM_improper(n, p, xbar, ldetxbarg, tol, verbose, max_em_iter,
                                         max_nr_iter)
                 : mode_alphaEM_proper(n, p, xbar, ldetxbarg, prior_mu0, beta, eta, kappa, tol,
                                       verbose, max_em_iter, max_nr_iter);
    const double ahat = mode[0];
    const double mxlfa = mode[1];
    const double lambda = cover_rate(n, xbar, ldetxbarg, prior_mu0, beta, eta, kappa, improper);
    const double nu_star = 1 + ahat * lambda;

    const Rcpp::List s = rejection_sample_unified(ahat, p, n, xbar, ldetxbarg, prior_mu0, mxlfa,
                                                  beta, eta, kappa, lambda, nu_star, improper,
                                                  nsamp);
    const arma::mat muhat = improper ? xbar : weighted_mean(n, xbar, prior_mu0, kappa);
    const double elapsed = seconds_since(t0);

    return inference_result(s, ahat, xbar, muhat, ldetxbarg, nu_star, lambda, elapsed);
  });
}
