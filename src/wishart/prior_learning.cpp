/*
 * Learns a proper prior from many groups by working on an unconstrained theta. A starting theta
 * comes from pooled statistics; prior_sum_wishart maps a theta to hyper-parameters and adds up the
 * groups' log marginals, with a score per group when the gradient is asked for. The objective and
 * the curvature are both built on that sum. The order of the entries in theta is shared by the
 * start, the mapping and the score, so the three must change together.
 */
#include <cmath>

#include "wishart/prior_learning.h"

#include "foundations/checks.h"
#include "foundations/curvature.h"
#include "foundations/group_sum.h"
#include "foundations/ldet.h"
#include "foundations/multigamma.h"
#include "foundations/prior_objective.h"
#include "foundations/r_memory.h"
#include "wishart/marginal.h"
#include "wishart/prior.h"

namespace {

struct WishartHyper {
  arma::mat chol;  // lower triangular, mu0 = chol chol'
  arma::mat mu0;
  double kappa;
  double beta;
  double eta;
};

// Six numbers leave 3 Cholesky entries, hence p = 2; seven leave 4, the search stops at p = 3 with
// 6 entries, and the mismatch is an error.
int dimension_of(int length) {
  // length = p (p + 1) / 2 + 3
  const int cholesky_entries = length - 3;
  int p = 1;
  while (p * (p + 1) / 2 < cholesky_entries) ++p;
  if (p < 2 || p * (p + 1) / 2 != cholesky_entries) {
    Rcpp::stop("theta must hold p (p + 1) / 2 + 3 numbers for some p >= 2 (got %d)", length);
  }
  return p;
}

// Inverts the layout written by prior_start_wishart. For p = 2 and theta starting (0, 0.5, ln 2),
// the unit-diagonal factor has second row (0.5, 1), scaled by 2 to (1, 2), so mu0 = [1 1; 1 5].
WishartHyper hyper_from_theta(const Rcpp::NumericVector& theta, int p) {
  WishartHyper h;
  h.chol.zeros(p, p);
  arma::vec scale(p);
  int k = 0;
  for (int j = 0; j < p; ++j) {
    for (int i = j; i < p; ++i, ++k) h.chol(i, j) = theta[k];
  }
  // The diagonal is saved in scale before it is set to 1, because multiplying by diagmat(scale)
  // then scales whole rows, off-diagonal ratios included.
  for (int i = 0; i < p; ++i) {
    scale[i] = std::exp(h.chol(i, i));
    h.chol(i, i) = 1;
  }
  h.chol = arma::diagmat(scale) * h.chol;
  h.mu0 = h.chol * h.chol.t();
  h.mu0 = 0.5 * (h.mu0 + h.mu0.t());
  // Adding 1 keeps kappa above 1 unless the exponential is lost to rounding.
  h.kappa = 1 + std::exp(theta[k]);
  h.beta = std::exp(theta[k + 1]);
  h.eta = std::exp(theta[k + 2]);
  return h;
}

}  // namespace

void check_group_statistics_wishart(const Rcpp::NumericVector& n, const arma::cube& xbar,
                                    const Rcpp::NumericVector& ldetxbarg) {
  const R_xlen_t G = n.size();
  if (static_cast<R_xlen_t>(xbar.n_slices) != G || ldetxbarg.size() != G) {
    Rcpp::stop("n, xbar and ldetxbarg must describe the same groups (got %d, %d and %d)",
               static_cast<int>(G), static_cast<int>(xbar.n_slices),
               static_cast<int>(ldetxbarg.size()));
  }
  for (R_xlen_t g = 0; g < G; ++g) {
    // Written as a negated conjunction so that NaN fails too; the upper limit is the largest int,
    // which keeps the cast below exact.
    if (!(n[g] >= 2 && n[g] <= 2147483647.0 && n[g] == std::floor(n[g]))) {
      Rcpp::stop("group %d: n must be a whole number >= 2 (got %f)", static_cast<int>(g + 1), n[g]);
    }
    try {
      check_wishart_statistics(static_cast<int>(n[g]), xbar.slice(g), ldetxbarg[g]);
    } catch (const std::exception& e) {
      Rcpp::stop("group %d: %s", static_cast<int>(g + 1), e.what());
    }
  }
}

Rcpp::NumericVector prior_start_wishart(const Rcpp::NumericVector& n, const arma::cube& xbar,
                                        const Rcpp::NumericVector& ldetxbarg) {
  check_group_statistics_wishart(n, xbar, ldetxbarg);
  const int p = static_cast<int>(xbar.n_rows);
  if (n.size() == 0) Rcpp::stop("there are no groups to learn the prior from");
  arma::mat weighted(p, p, arma::fill::zeros);
  double total = 0, excess = 0, spread = 0;
  for (R_xlen_t g = 0; g < n.size(); ++g) {
    weighted += static_cast<double>(n[g]) * xbar.slice(g);
    total += n[g];
    // Each group adds n times its expected log-determinant gap times alpha, so excess / spread
    // estimates alpha.
    excess += 0.25 * (n[g] - 1.0) * p * (p + 1);
    spread += n[g] * (ldet(xbar.slice(g)) - ldetxbarg[g]);
  }
  const arma::mat mu0 = weighted / total;
  arma::mat L;
  if (!arma::chol(L, 0.5 * (mu0 + mu0.t()), "lower")) {
    Rcpp::stop("the count-weighted mean of xbar is not positive definite");
  }
  const double b = domain_bound(p);
  // With one group, n = 11 and p = 2, excess is 15; a spread of 5 gives alpha0 = 3 and eta = 1 /
  // 2.5 = 0.4. The floor b + 0.5 keeps the logarithm of alpha0 - b finite, and a spread that is
  // not positive takes b + 100 instead of dividing.
  const double alpha0 = spread > 0 ? std::max(b + 0.5, excess / spread) : b + 100;
  Rcpp::NumericVector theta(p * (p + 1) / 2 + 3);
  int k = 0;
  for (int j = 0; j < p; ++j) {
    for (int i = j; i < p; ++i, ++k) theta[k] = i == j ? std::log(L(i, i)) : L(i, j) / L(i, i);
  }
  theta[k] = std::log(1.0);           // kappa = 2
  theta[k + 1] = std::log(2.0);       // beta = 2
  theta[k + 2] = -std::log(alpha0 - b);
  return theta;
}

// The group statistics are not checked here, only their matrix size and theta.
GroupSumResult prior_sum_wishart(const Rcpp::NumericVector& theta, const Rcpp::NumericVector& n,
                                 const arma::cube& xbar, const Rcpp::NumericVector& ldetxbarg,
                                 bool gradient) {
  const int p = dimension_of(static_cast<int>(theta.size()));
  if (static_cast<int>(xbar.n_rows) != p || static_cast<int>(xbar.n_cols) != p) {
    Rcpp::stop("xbar must hold %d x %d matrices for this theta", p, p);
  }
  for (R_xlen_t k = 0; k < theta.size(); ++k) check_finite(theta[k], "theta");
  const WishartHyper h = hyper_from_theta(theta, p);
  const double b = domain_bound(p);
  const double kappa = h.kappa, beta = h.beta, eta = h.eta;
  const int k = static_cast<int>(theta.size());
  double ldet_mu0 = 0;
  arma::mat mu0_inverse;
  // A value-only call needs neither of these, so it skips the inversion.
  if (gradient) {
    ldet_mu0 = ldet(h.mu0);
    if (!arma::inv_sympd(mu0_inverse, h.mu0)) {
      return failed_group_sum(k, true, "mu0 is not positive definite");
    }
  }
  // The part of the derivative in beta shared by all groups, from beta ln(beta eta) - lgamma(beta)
  // plus the eta b of the shifted rate; the lambda adds the posterior expectations.
  const double beta_constant = std::log(beta * eta) + 1 - R::digamma(beta) + eta * b;
  const WishartPrior prior{false, beta, eta, kappa, h.mu0};
  return sum_over_groups(n.size(), k, gradient, [&](R_xlen_t g, arma::vec* score) {
    const int n_g = static_cast<int>(n[g]);
    const arma::mat& x = xbar.slice(g);
    const WishartStats stats{n_g, p, x, ldetxbarg[g]};
    // A null score means that only the value is wanted, so no expectations are requested.
    if (score == nullptr) return log_marginal_wishart(stats, prior);
    ShapeExpectations e;
    const double value = log_marginal_wishart(stats, prior, &e);
    const double m = n_g + kappa;
    const arma::mat muhat = weighted_mean(n_g, x, h.mu0, kappa);
    arma::mat muhat_inverse;
    if (!arma::inv_sympd(muhat_inverse, muhat)) Rcpp::stop("muhat is not positive definite");
    // d ln p(X) / d mu0 = kappa E[alpha] (mu0^-1 - muhat^-1) = S, the entries
    // taken as free; through mu0 = L L', d / dL = 2 S L. Row i of L is
    // exp(theta_ii) times (theta_i1, ..., theta_i,i-1, 1).
    const arma::mat dL = (2 * kappa * e.alpha) * (mu0_inverse - muhat_inverse) * h.chol;
    arma::vec& s = *score;
    int t = 0;
    for (int j = 0; j < p; ++j) {
      for (int i = j; i < p; ++i, ++t) {
        // Row i of L is proportional to exp(theta_ii), so the diagonal entry collects the whole
        // row's derivative; an off-diagonal ratio moves only L_ij, by a factor L_ii.
        s[t] = i == j ? arma::dot(dL.row(i), h.chol.row(i)) : dL(i, j) * h.chol(i, i);
      }
    }
    const double d_kappa = e.alpha * (p * std::log(kappa / m) - ldet(muhat) + ldet_mu0 -
                                      arma::trace(muhat_inverse * h.mu0) + p) +
                           e.digamma_gap;
    // Chain rule for the log scales: kappa - 1, beta and eta are the derivatives of the
    // hyper-parameters in their own entries of theta.
    s[t] = d_kappa * (kappa - 1);
    s[t + 1] = (beta_constant + e.log_excess - eta * e.alpha) * beta;
    s[t + 2] = (beta / eta + beta * b - beta * e.alpha) * eta;
    return value;
  });
}

Rcpp::List prior_objective_wishart(const Rcpp::NumericVector& theta,
                                   const Rcpp::NumericVector& n, const arma::cube& xbar,
                                   const Rcpp::NumericVector& ldetxbarg, bool gradient) {
  const GroupSumResult result = prior_sum_wishart(theta, n, xbar, ldetxbarg, gradient);
  // Runs after the sum, which has already rejected a theta of wrong length or with non-finite
  // entries.
  const WishartHyper h = hyper_from_theta(theta, dimension_of(static_cast<int>(theta.size())));
  return prior_objective_list(result, gradient, {Rcpp::wrap(h.mu0), h.kappa, h.beta, h.eta});
}

Rcpp::List prior_curvature_wishart(const Rcpp::NumericVector& theta, const Rcpp::NumericVector& n,
                                   const arma::cube& xbar, const Rcpp::NumericVector& ldetxbarg) {
  // Every evaluation requests the gradient, since the Hessian comes from differencing it.
  return prior_curvature_list(theta, [&](const Rcpp::NumericVector& at) {
    return prior_sum_wishart(at, n, xbar, ldetxbarg, true);
  });
}
