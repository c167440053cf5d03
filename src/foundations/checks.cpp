/*
 * Validates arguments and stops through Rcpp::stop, an exception, so code after a check can rely
 * on what it tested. The matrix checks form a chain: check_pd_matrix tests entries and shape, then
 * symmetry, then hands over to spd_log_det, which takes its verdict from check_spd and words a
 * singular one with singular_words. check_wishart_statistics runs that chain and ends with the
 * Jensen bound. Finiteness comes before the range tests because a comparison such as beta < 0 is
 * false for NaN and would let it through. No state is kept between calls.
 */
#include <cmath>
#include <string>
#include <vector>

#include "foundations/checks.h"

#include "foundations/ldet.h"
#include "foundations/spd_check.h"

void check_finite(double x, const char* name) {
  if (!std::isfinite(x)) Rcpp::stop("%s must be finite (got %f)", name, x);
}

void check_finite_square(const arma::mat& M, int p, const char* name) {
  if (!M.is_finite()) Rcpp::stop("%s contains non-finite (NaN/Inf) entries", name);
  // The cast makes a negative p a huge unsigned number, so it fails here as a shape mismatch.
  if (M.n_rows != static_cast<arma::uword>(p) || M.n_cols != static_cast<arma::uword>(p)) {
    Rcpp::stop("%s must be %d x %d, got %d x %d", name, p, p,
               static_cast<int>(M.n_rows), static_cast<int>(M.n_cols));
  }
}

void check_pd_matrix(const arma::mat& M, int p, const char* name) {
  check_finite_square(M, p, name);
  // A 0 x 0 matrix with p = 0 passes the shape test and has no asymmetry to measure.
  if (M.n_elem > 0) {
    const double asymmetry = arma::norm(M - M.t(), "fro");
    double scale = arma::norm(M, "fro");
    if (scale <= 1) scale = 1;  // absolute tolerance for small matrices
    // A Frobenius norm of 1000 allows an asymmetry of 1e-5; a norm of 0.01 still allows 1e-8,
    // because scale is raised to 1.
    if (asymmetry > 1e-8 * scale) Rcpp::stop("%s must be symmetric", name);
  }
  // Called for its refusal alone; the log-determinant it returns is dropped.
  spd_log_det(M, name);
}

double spd_log_det(const arma::mat& M, const char* name) {
  // Judged as every observation is, on the correlation scale, from the
  // symmetric part (the asymmetry allowed above is rounding): a matrix
  // that Cholesky factorises only by rounding is refused here, before a
  // log-determinant of it is needed.
  const int p = static_cast<int>(M.n_rows);
  const arma::mat symmetric = 0.5 * (M + M.t());
  // Room for p * p + p doubles, 12 when p = 3, as wishart_group_pass also gives check_spd. The
  // cast comes first so that the product is not formed in int.
  std::vector<double> work(static_cast<std::size_t>(p) * (p + 1));
  const SpdVerdict verdict = check_spd(symmetric.memptr(), p, work.data());
  if (verdict.fault == fault_singular) {
    Rcpp::stop("%s must be positive definite; it is %s", name,
               singular_words(describe_singular(symmetric.memptr(), p), p).c_str());
  }
  // The singular verdict has already stopped with its details, so any other fault gets this plain
  // message.
  if (verdict.fault != fault_none) Rcpp::stop("%s must be positive definite", name);
  return verdict.log_det;
}

std::string singular_words(const SingularDetail& detail, int p) {
  std::string words = tfm::format(
      "numerically singular (smallest pivot %.2g relative to its diagonal; numerical rank %d of "
      "%d", detail.pivot, detail.rank, p);
  // At most one explanation is added: a variable without variance takes precedence, and a
  // combination of fewer than two variables adds nothing.
  if (detail.zero_variance) {
    words += tfm::format("; variable %d has no variance", detail.variable);
  } else if (detail.combination.size() >= 2) {
    // The variable of the dependence whose pivot vanished, on the others.
    const int last = detail.combination.back();
    std::string others;
    // Joins all but the last entry: {1, 2, 3, 5} gives "1, 2 and 3", with variable 5 named as the
    // dependent one.
    for (std::size_t i = 0; i + 1 < detail.combination.size(); ++i) {
      others += (i == 0 ? "" : (i + 2 == detail.combination.size() ? " and " : ", ")) +
                std::to_string(detail.combination[i]);
    }
    words += tfm::format("; variable %d is (nearly) a linear combination of variable%s %s", last,
                         detail.combination.size() > 2 ? "s" : "", others.c_str());
  }
  // Closes the parenthesis opened by the first format string, so it must follow every optional
  // clause.
  words += "): it cannot be factorised in double precision. Possible causes: too few underlying "
           "observations (a covariance matrix of k observations has rank at most k - 1), a "
           "collinear variable, or a shape near its lower bound (p - 1)/2";
  return words;
}

void check_prior_ranges(double beta, double eta, double kappa) {
  check_finite(beta, "beta");
  check_finite(eta, "eta");
  check_finite(kappa, "kappa");
  if (beta < 0) Rcpp::stop("beta must be >= 0 (got %g)", beta);
  if (eta < 0) Rcpp::stop("eta must be >= 0 (got %g)", eta);
  // Zero skips the test; 0.5 and -1 are both refused.
  if (kappa != 0 && !(kappa >= 1)) {
    Rcpp::stop("kappa must be 0 or >= 1 (got %g): it counts the prior mean's weight in "
               "observations", kappa);
  }
}

void check_proper_jensen(int n, double kappa, double ldet_muhat, double ldetxbarg,
                         double ldet_mu0, int p) {
  // ldet is concave: ldet(muhat) >= (n ldet(xbar) + kappa ldet(mu0)) / (n + kappa), and
  // ldet(xbar) >= ldetxbarg.
  const double lower = (n * ldetxbarg + kappa * ldet_mu0) / (n + kappa);
  // The bound takes the smaller quantity first, so lower stands where a mean log-determinant
  // usually goes. With n = 10, kappa = 2, ldetxbarg = 1 and ldet_mu0 = 4, lower is 18 / 12 = 1.5,
  // and an ldet_muhat of 1.4 is refused.
  if (within_jensen_bound(lower, ldet_muhat, p)) return;
  Rcpp::stop("ldet_muhat (%g) is below (n ldetxbarg + kappa ldet_mu0) / (n + kappa) (%g), which "
             "no sample and prior mean can give: ldet is concave, so the log-determinant of the "
             "weighted mean is at least the weighted mean of the log-determinants",
             ldet_muhat, lower);
}

void check_gamma_prior_params(double beta, double eta, double kappa, double mu0,
                              bool improper) {
  // An improper prior returns before any hyper-parameter is examined, so even NaN values are
  // accepted then.
  if (improper) return;
  check_finite(beta, "beta");
  check_finite(eta, "eta");
  check_finite(kappa, "kappa");
  check_finite(mu0, "mu0");
  if (beta < 0) Rcpp::stop("beta must be >= 0 for the gamma (p=1) prior (got %f)", beta);
  if (eta < 0) Rcpp::stop("eta must be >= 0 for the gamma (p=1) prior (got %f)", eta);
  // Weights between 0 and 1 pass here, unlike in check_prior_ranges and check_proper_prior_params.
  if (kappa < 0) Rcpp::stop("kappa must be >= 0 for the gamma (p=1) prior (got %f)", kappa);
  if (mu0 <= 0) Rcpp::stop("mu0 must be > 0 (got %f)", mu0);
}

void check_proper_prior_params(int p, double beta, double eta, double kappa,
                               const arma::mat& mu0, bool improper) {
  if (improper) return;
  check_finite(beta, "beta");
  check_finite(eta, "eta");
  check_finite(kappa, "kappa");
  if (beta < 0) Rcpp::stop("beta must be >= 0 for proper prior (got %f)", beta);
  if (eta < 0) Rcpp::stop("eta must be >= 0 for proper prior (got %f)", eta);
  // Zero is refused here, although check_prior_ranges accepts it as no prior mean.
  if (kappa < 1) Rcpp::stop("kappa must be >= 1 for proper prior (got %f)", kappa);
  check_pd_matrix(mu0, p, "mu0");
}

void check_dimension(int p) {
  if (p < 2) {
    Rcpp::stop("p must be >= 2 (got %d); p = 1 is not a supported use case for this model", p);
  }
}

void check_sample_size(int n) {
  if (n < 2) Rcpp::stop("n must be >= 2 (got %d); need at least two observations", n);
}

void check_nsamp(int nsamp) {
  if (nsamp <= 0) Rcpp::stop("nsamp must be >= 1 (got %d)", nsamp);
}

void check_tol(double tol) {
  check_finite(tol, "tol");
  if (tol <= 0) Rcpp::stop("tol must be > 0 (got %f)", tol);
}

void check_iteration_limits(int max_em_iter, int max_nr_iter) {
  if (max_em_iter < 1) Rcpp::stop("max_em_iter must be >= 1 (got %d)", max_em_iter);
  if (max_nr_iter < 1) Rcpp::stop("max_nr_iter must be >= 1 (got %d)", max_nr_iter);
}

void check_wishart_statistics(int n, const arma::mat& xbar, double ldetxbarg) {
  // Only the row count is read; a matrix that is not square is caught by check_pd_matrix below.
  const int p = static_cast<int>(xbar.n_rows);
  check_dimension(p);
  check_sample_size(n);
  check_pd_matrix(xbar, p, "xbar");
  check_finite(ldetxbarg, "ldetxbarg");
  // Must follow check_pd_matrix and check_finite: the bound needs a log-determinant that exists
  // and a finite ldetxbarg. xbar is factorised again, since check_pd_matrix does not return its
  // result.
  check_jensen_bound(ldetxbarg, spd_log_det(xbar, "xbar"), p);
}

bool within_jensen_bound(double ldetxbarg, double ldet_mean, int p) {
  // The allowance grows with the dimension and both magnitudes: p = 2 with both values near 5
  // gives 1.2e-11. A NaN on either side makes the comparison false, which counts as outside the
  // bound.
  return ldetxbarg <= ldet_mean + 1e-12 * (p + std::fabs(ldet_mean) + std::fabs(ldetxbarg));
}

void check_jensen_bound(double ldetxbarg, double ldet_mean, int p) {
  if (within_jensen_bound(ldetxbarg, ldet_mean, p)) return;
  // The test is the same for every p; p = 1 only changes the wording from log-determinants to
  // logs.
  if (p == 1) {
    Rcpp::stop("ldetxbarg (%g) exceeds log(xbar) (%g): the mean log exceeds the log of the mean, "
               "which no sample can give: check how the statistics were computed",
               ldetxbarg, ldet_mean);
  }
  Rcpp::stop("ldetxbarg (%g) exceeds ldet(xbar) (%g): the mean log-determinant exceeds the "
             "log-determinant of the mean, which no sample can give: check how the statistics "
             "were computed", ldetxbarg, ldet_mean);
}
