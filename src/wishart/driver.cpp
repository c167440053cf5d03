#include <cmath>
#include <vector>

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

// D M D for D = diag(2^f): entry (j, k) times 2^(f_j + f_k), exact, and
// applied entry by entry because 2^f itself may not be a double. An empty f
// is the identity.
arma::mat equilibrate(const arma::mat& M, const std::vector<int>& f) {
  if (f.empty()) return M;
  arma::mat out(M);
  for (arma::uword k = 0; k < out.n_cols; ++k) {
    for (arma::uword j = 0; j < out.n_rows; ++j) out(j, k) = std::ldexp(out(j, k), f[j] + f[k]);
  }
  return out;
}

std::vector<int> negated(const std::vector<int>& f) {
  std::vector<int> out(f);
  for (int& v : out) v = -v;
  return out;
}

// The pipeline from the statistics on, which both entry points share. Data
// beyond the comfortable range of doubles are worked on as D xbar D with D a
// diagonal of powers of two (see rescaling.h), which leaves the posterior of
// alpha unchanged and scales mu; the reported statistics and the draws of mu
// are on the data's scale.
Rcpp::List infer_from_statistics(int n, int p, const arma::mat& xbar_data,
                                 double ldetxbarg_data, const arma::mat& prior_mu0,
                                 bool improper, double beta, double eta, double kappa, int nsamp,
                                 double tol, bool verbose, int max_em_iter, int max_nr_iter,
                                 Proposal proposal, SteadyTime t0) {
  const std::vector<int> f = equilibrating_exponents(xbar_data);
  const std::vector<int> back = negated(f);
  const arma::mat xbar = equilibrate(xbar_data, f);
  double shift = 0;  // ln |D A D| = ln |A| + 2 ln 2 (f_1 + ... + f_p)
  for (int v : f) shift += 2 * v * std::log(2.0);
  const double ldetxbarg = ldetxbarg_data + shift;
  const arma::mat mu0_work = equilibrate(prior_mu0, f);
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
  scale_matrix_draws_back(mu_draws, p, back);
  const arma::mat muhat = improper ? xbar : weighted_mean(n, xbar, mu0_work, kappa);
  const double elapsed = seconds_since(t0);

  return inference_result(s, ahat, xbar_data, equilibrate(muhat, back), ldetxbarg_data,
                          nu_star, lambda, elapsed);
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
    // The statistics of the data as they are; any rescaling acts on them, so
    // that the fit from the same statistics draws the same.
    const arma::mat xbar = slice_mean(X);
    const double ldetxbarg = mean_log_det(X);
    return infer_from_statistics(n, p, xbar, ldetxbarg, prior_mu0, improper, beta, eta, kappa,
                                 nsamp, tol, verbose, max_em_iter, max_nr_iter, proposal, t0);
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

Rcpp::List fit_statistics(int n, const arma::mat& xbar, double ldetxbarg,
                          const StatisticsPrior& prior, double beta, double eta, double kappa,
                          int nsamp, double tol, bool verbose, int max_em_iter, int max_nr_iter,
                          Proposal proposal, SteadyTime t0) {
  return infer_from_statistics(n, static_cast<int>(xbar.n_rows), xbar, ldetxbarg, prior.mu0,
                               prior.improper, beta, eta, kappa, nsamp, tol, verbose, max_em_iter,
                               max_nr_iter, proposal, t0);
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
