#include <cmath>

#include "wishart/em_terms.h"

#include "foundations/int_product.h"
#include "foundations/ldet.h"
#include "foundations/multigamma.h"

namespace {

const double log_2 = 0.6931471805599453;

void check_shape_domain(double a, int p) {
  if (a <= domain_bound(p)) Rcpp::stop("a must be > (p-1)/2");
}

}  // namespace

double compute_ct(double alpha_t, int n, int p, double ldet_muhat, double ldetxbarg,
                  double ldet_mu0, double beta, double eta, double kappa) {
  const double m = n + kappa;
  const double A = m * alpha_t;
  check_shape_domain(A, p);
  return beta * eta + m * (ldet_muhat + p * std::log(A) - digammap(A, p)) - n * ldetxbarg -
         kappa * ldet_mu0;
}

double q1_proper_given_ct(double alpha, int n, int p, double beta, double kappa, double ct) {
  check_shape_domain(alpha, p);
  const double b = domain_bound(p);
  return (beta - 1) / (alpha - b) + (int_product(n, p) * std::log(alpha) - n * digammap(alpha, p)) +
         p * kappa * std::log(kappa * alpha) - kappa * digammap(kappa * alpha, p) - ct;
}

double Q1fun_proper(double alpha, double alpha_t, int n, int p, double ldet_muhat,
                    double ldetxbarg, double ldet_mu0, double beta, double eta, double kappa) {
  const double ct =
      compute_ct(alpha_t, n, p, ldet_muhat, ldetxbarg, ldet_mu0, beta, eta, kappa);
  return q1_proper_given_ct(alpha, n, p, beta, kappa, ct);
}

double Q2fun_proper(double alpha, int n, int p, double kappa, double beta) {
  check_shape_domain(alpha, p);
  const double b = domain_bound(p);
  const double first = (n + kappa) * p / alpha - (beta - 1) / ((alpha - b) * (alpha - b)) -
                       n * trigammap(alpha, p);
  return first - kappa * kappa * trigammap(kappa * alpha, p);
}

double compute_ct_improper(double alpha_t, int n, int p, const arma::mat& xbar, double ldetxbarg) {
  const arma::mat T = (2.0 * n * alpha_t) * xbar;
  // ldet(2 n alpha_t xbar) - p ln 2 is ldet(n alpha_t xbar), kept in this form.
  return n * (ldet(T) - p * log_2 - digammap(n * alpha_t, p) - ldetxbarg);
}

double q1_improper_given_ct(double alpha, int n, int p, double ct) {
  const double b = domain_bound(p);
  return n * (p * std::log(alpha) - digammap(alpha, p)) - 1 / (alpha - b) - ct;
}

double Q1fun_improper(double alpha, double alpha_t, int n, int p, const arma::mat& xbar,
                      double ldetxbarg) {
  return q1_improper_given_ct(alpha, n, p, compute_ct_improper(alpha_t, n, p, xbar, ldetxbarg));
}

double Q2fun_improper(double alpha, int n, int p) {
  check_shape_domain(alpha, p);
  const double b = domain_bound(p);
  return int_product(n, p) / alpha - n * trigammap(alpha, p) + 1 / ((alpha - b) * (alpha - b));
}

double fpfun(double alpha, int p) {
  check_shape_domain(alpha, p);
  return alpha * (p * std::log(alpha) - digammap(alpha, p));
}
