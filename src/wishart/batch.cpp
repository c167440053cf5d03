#include "wishart/batch.h"

#include "foundations/batch_support.h"
#include "foundations/checks.h"
#include "wishart/driver.h"
#include "wishart/prior.h"
#include "wishart/proposal.h"

Rcpp::List fit_wishart_chunk(const Rcpp::IntegerVector& n, const arma::cube& xbar,
                             const Rcpp::NumericVector& ldetxbarg,
                             const Rcpp::IntegerMatrix& seeds,
                             Rcpp::Nullable<Rcpp::NumericMatrix> mu0, double beta, double eta,
                             double kappa, int nsamp, double tol, int max_em_iter,
                             int max_nr_iter, bool direct, bool keep) {
  const int groups = static_cast<int>(n.size());
  if (xbar.n_slices != static_cast<arma::uword>(groups) || ldetxbarg.size() != groups) {
    Rcpp::stop("n, xbar and ldetxbarg must describe the same %d groups", groups);
  }
  check_streams(seeds, groups);
  const int p = static_cast<int>(xbar.n_rows);
  check_dimension(p);
  check_nsamp(nsamp);
  check_tol(tol);
  check_iteration_limits(max_em_iter, max_nr_iter);
  const bool improper = is_improper_prior(mu0, beta, eta, kappa);
  check_proper_prior_params(p, beta, eta, kappa, prior_mean(mu0, p), improper);

  const Proposal proposal = direct ? Proposal::direct : Proposal::inversion;
  return run_batch(groups, p, seeds, keep, n, kappa, [&](int g) {
    const arma::mat slice(const_cast<double*>(xbar.slice_memptr(static_cast<arma::uword>(g))),
                          p, p, false, true);
    return scatter_shape_stats_or_throw(n[g], slice, ldetxbarg[g], mu0, beta, eta, kappa, nsamp,
                                        tol, max_em_iter, max_nr_iter, proposal);
  });
}
