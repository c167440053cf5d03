/*
 * Evaluates the function Q1 whose root in alpha is an M-step of the mode search, and its slope Q2.
 * The search first computes c^t from the current alpha_t, then passes it unchanged to the q1
 * routines at successive Newton points, where only alpha moves. The proper prior's terms read the
 * log posterior's fields; the improper prior's need just the statistics, or n and p. No state is
 * kept between calls.
 */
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

double compute_ct(const WishartLogPosterior& f, double alpha_t) {
  const int n = f.n;
  const int p = f.p;
  const double m = n + f.kappa;
  const double A = m * alpha_t;
  check_shape_domain(A, p);
  // The multigamma argument is m alpha_t, so the domain test is on A rather than on alpha_t: with
  // p = 3 and m = 10, alpha_t = 0.5 passes because A = 5 exceeds 1.
  return f.beta * f.eta + m * (f.ldet_muhat + p * std::log(A) - digammap(A, p)) -
         n * f.ldetxbarg - f.kappa * f.ldet_mu0;
}

double q1_proper_given_ct(const WishartLogPosterior& f, double alpha, double ct) {
  const int n = f.n;
  const int p = f.p;
  const double kappa = f.kappa;
  check_shape_domain(alpha, p);
  const double b = domain_bound(p);
  return (f.beta - 1) / (alpha - b) +
         (int_product(n, p) * std::log(alpha) - n * digammap(alpha, p)) +
         p * kappa * std::log(kappa * alpha) - kappa * digammap(kappa * alpha, p) - ct;
}

double Q1fun_proper(const WishartLogPosterior& f, double alpha, double alpha_t) {
  return q1_proper_given_ct(f, alpha, compute_ct(f, alpha_t));
}

double Q2fun_proper(const WishartLogPosterior& f, double alpha) {
  const int n = f.n;
  const int p = f.p;
  const double kappa = f.kappa;
  check_shape_domain(alpha, p);
  const double b = domain_bound(p);
  const double first = (n + kappa) * p / alpha - (f.beta - 1) / ((alpha - b) * (alpha - b)) -
                       n * trigammap(alpha, p);
  // Differentiating kappa digammap(kappa alpha) brings out a second factor kappa, hence the
  // square.
  return first - kappa * kappa * trigammap(kappa * alpha, p);
}

double compute_ct_improper(const WishartStats& stats, double alpha_t) {
  const int n = stats.n;
  const int p = stats.p;
  // Scaling a p x p matrix by c adds p ln c to its ldet: for p = 2, n = 10, alpha_t = 3 the factor
  // 60 adds 2 ln 60, and taking off 2 ln 2 leaves 2 ln 30.
  const arma::mat T = (2.0 * n * alpha_t) * stats.xbar;
  // ldet(2 n alpha_t xbar) - p ln 2 is ldet(n alpha_t xbar), kept in this form.
  return n * (ldet(T) - p * log_2 - digammap(n * alpha_t, p) - stats.ldetxbarg);
}

// Needs alpha > b, as the term from the prior divides by alpha - b.
double q1_improper_given_ct(double alpha, int n, int p, double ct) {
  const double b = domain_bound(p);
  return n * (p * std::log(alpha) - digammap(alpha, p)) - 1 / (alpha - b) - ct;
}

double Q1fun_improper(const WishartStats& stats, double alpha, double alpha_t) {
  return q1_improper_given_ct(alpha, stats.n, stats.p, compute_ct_improper(stats, alpha_t));
}

double Q2fun_improper(double alpha, int n, int p) {
  check_shape_domain(alpha, p);
  const double b = domain_bound(p);
  return int_product(n, p) / alpha - n * trigammap(alpha, p) + 1 / ((alpha - b) * (alpha - b));
}

// Levels off at p (p + 1) / 4 for large alpha, 1.5 at p = 2.
double fpfun(double alpha, int p) {
  check_shape_domain(alpha, p);
  return alpha * (p * std::log(alpha) - digammap(alpha, p));
}
