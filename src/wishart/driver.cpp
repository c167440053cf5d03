#include <cmath>

#include "wishart/driver.h"

#include "foundations/checks.h"
#include "foundations/driver_support.h"
#include "foundations/ldet.h"
#include "foundations/rescaling.h"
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

// M 2^e, entry by entry: 2^e itself may not be a double.
arma::mat times_power_of_two(const arma::mat& M, int e) {
  if (e == 0) return M;
  return arma::mat(M).transform([e](double v) { return std::ldexp(v, e); });
}

// The pipeline from the statistics on, which both entry points share. xbar
// and ldetxbarg are on the working scale 2^-e of the data (e = 0 for
// ordinary data); the reported statistics and the draws of mu are scaled back.
Rcpp::List infer_from_statistics(int n, int p, const arma::mat& xbar, double ldetxbarg,
                                 const arma::mat& prior_mu0, bool improper, double beta,
                                 double eta, double kappa, int nsamp, double tol, bool verbose,
                                 int max_em_iter, int max_nr_iter, Proposal proposal, int e,
                                 SteadyTime t0) {
  const arma::mat mu0_work = times_power_of_two(prior_mu0, -e);
  const Rcpp::NumericVector mode =
      improper ? mode_alphaEM_improper(n, p, xbar, ldetxbarg, tol, verbose, max_em_iter,
                                       max_nr_iter)
               : mode_alphaEM_proper(n, p, xbar, ldetxbarg, mu0_work, beta, eta, kappa, tol,
                                     verbose, max_em_iter, max_nr_iter);
  const double ahat = mode[0];
  const double mxlfa = mode[1];
  const double lambda = cover_rate(n, xbar, ldetxbarg, mu0_work, beta, eta, kappa, improper);
  const double nu_star = 1 + ahat * lambda;

  const Rcpp::List s = rejection_sample_unified(ahat, p, n, xbar, ldetxbarg, mu0_work, mxlfa,
                                                beta, eta, kappa, lambda, nu_star, improper,
                                                nsamp, proposal);
  Rcpp::NumericVector mu_draws = s["mu_sample"];
  scale_draws_back(mu_draws, e, false);
  const arma::mat muhat = improper ? xbar : weighted_mean(n, xbar, mu0_work, kappa);
  // ln |2^e A| = ln |A| + p e ln 2
  const double ldetxbarg_data = e == 0 ? ldetxbarg : ldetxbarg + p * e * std::log(2.0);
  const double elapsed = seconds_since(t0);

  return inference_result(s, ahat, times_power_of_two(xbar, e), times_power_of_two(muhat, e),
                          ldetxbarg_data, nu_star, lambda, elapsed);
}

}  // namespace

Rcpp::List scatter_shape(const arma::cube& X, Rcpp::Nullable<Rcpp::NumericMatrix> mu0,
                         double beta, double eta, double kappa, int nsamp, double tol,
                         bool verbose, int max_em_iter, int max_nr_iter, Proposal proposal) {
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
    // Extreme data are worked on at a power-of-two scale (see rescaling.h);
    // 2^-e itself may not be a double, so each entry is scaled by ldexp.
    const int e = rescaling_exponent(X.memptr(), X.n_elem);
    const arma::cube scaled =
        e == 0 ? arma::cube()
               : arma::cube(X).transform([e](double v) { return std::ldexp(v, -e); });
    const arma::cube& data = e == 0 ? X : scaled;
    const arma::mat xbar = slice_mean(data);
    const double ldetxbarg = mean_log_det(data);
    return infer_from_statistics(n, p, xbar, ldetxbarg, prior_mu0, improper, beta, eta, kappa,
                                 nsamp, tol, verbose, max_em_iter, max_nr_iter, proposal, e,
                                 t0);
  });
}

namespace {

// The argument checks of the fit from statistics, in argument order; returns
// the prior's mean (the identity when mu0 is NULL) and whether it is improper.
struct StatisticsPrior {
  arma::mat mu0;
  bool improper;
};

StatisticsPrior check_statistics_call(int n, const arma::mat& xbar, double ldetxbarg,
                                      const Rcpp::Nullable<Rcpp::NumericMatrix>& mu0, double beta,
                                      double eta, double kappa, int nsamp, double tol,
                                      int max_em_iter, int max_nr_iter) {
  check_wishart_statistics(n, xbar, ldetxbarg);
  const int p = static_cast<int>(xbar.n_rows);
  check_nsamp(nsamp);
  check_tol(tol);
  check_iteration_limits(max_em_iter, max_nr_iter);
  const bool improper = is_improper_prior(mu0, beta, eta, kappa);
  StatisticsPrior prior{prior_mean(mu0, p), improper};
  check_proper_prior_params(p, beta, eta, kappa, prior.mu0, improper);
  return prior;
}

// Statistics beyond 2^+-500 are worked on at a power-of-two scale, as the
// raw data are.
Rcpp::List fit_statistics(int n, const arma::mat& xbar, double ldetxbarg,
                          const StatisticsPrior& prior, double beta, double eta, double kappa,
                          int nsamp, double tol, bool verbose, int max_em_iter, int max_nr_iter,
                          Proposal proposal, SteadyTime t0) {
  const int p = static_cast<int>(xbar.n_rows);
  const int e = rescaling_exponent(xbar.memptr(), xbar.n_elem);
  const double ldetxbarg_work = e == 0 ? ldetxbarg : ldetxbarg - p * e * std::log(2.0);
  return infer_from_statistics(n, p, times_power_of_two(xbar, -e), ldetxbarg_work, prior.mu0,
                               prior.improper, beta, eta, kappa, nsamp, tol, verbose, max_em_iter,
                               max_nr_iter, proposal, e, t0);
}

}  // namespace

Rcpp::List scatter_shape_stats(int n, const arma::mat& xbar, double ldetxbarg,
                               Rcpp::Nullable<Rcpp::NumericMatrix> mu0, double beta, double eta,
                               double kappa, int nsamp, double tol, bool verbose, int max_em_iter,
                               int max_nr_iter, Proposal proposal) {
  const StatisticsPrior prior = check_statistics_call(n, xbar, ldetxbarg, mu0, beta, eta, kappa,
                                                      nsamp, tol, max_em_iter, max_nr_iter);
  return run_guarded([&](SteadyTime t0) {
    return fit_statistics(n, xbar, ldetxbarg, prior, beta, eta, kappa, nsamp, tol, verbose,
                          max_em_iter, max_nr_iter, proposal, t0);
  });
}

Rcpp::List scatter_shape_stats_or_throw(int n, const arma::mat& xbar, double ldetxbarg,
                                        Rcpp::Nullable<Rcpp::NumericMatrix> mu0, double beta,
                                        double eta, double kappa, int nsamp, double tol,
                                        int max_em_iter, int max_nr_iter, Proposal proposal) {
  const SteadyTime t0 = std::chrono::steady_clock::now();
  const StatisticsPrior prior = check_statistics_call(n, xbar, ldetxbarg, mu0, beta, eta, kappa,
                                                      nsamp, tol, max_em_iter, max_nr_iter);
  return fit_statistics(n, xbar, ldetxbarg, prior, beta, eta, kappa, nsamp, tol, false,
                        max_em_iter, max_nr_iter, proposal, t0);
}
