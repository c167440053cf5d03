#include <cmath>

#include "wishart/log_posterior.h"

#include "foundations/checks.h"
#include "foundations/int_product.h"
#include "foundations/ldet.h"
#include "foundations/multigamma.h"

double improper_rate(int n, double ldet_xbar, double ldetxbarg) {
  return std::max(1e-10, n * (ldet_xbar - ldetxbarg));
}

namespace {

// The two formulas, with the multivariate log-gamma function as a parameter:
// lgammap for the values every routine reports, lgammap_by_recurrence for the
// direct sampler's faster evaluation of the same function.
template <double (*Lgammap)(double, int)>
double improper_formula(double alpha, int n, int p, double rate) {
  const double b = domain_bound(p);
  if (!std::isfinite(alpha) || alpha <= b) return R_NegInf;
  return Lgammap(n * alpha, p) - n * Lgammap(alpha, p) - int_product(n, p) * alpha * std::log(n) -
         std::log(alpha - b) - alpha * rate;
}

template <double (*Lgammap)(double, int)>
double proper_formula(double alpha, int n, int p, double ldet_muhat, double ldetxbarg,
                      double ldet_mu0, double beta, double eta, double kappa) {
  const double b = domain_bound(p);
  const double m = n + kappa;
  if (!std::isfinite(alpha) || alpha <= b || kappa * alpha <= b || m * alpha <= b) return R_NegInf;
  return Lgammap(m * alpha, p) - n * Lgammap(alpha, p) - Lgammap(kappa * alpha, p) +
         p * alpha * (kappa * std::log(kappa) - m * std::log(m)) +
         (beta - 1) * std::log(alpha - b) -
         alpha * (beta * eta + n * (ldet_muhat - ldetxbarg) + kappa * (ldet_muhat - ldet_mu0));
}

}  // namespace

double lfa_improper_given_rate(double alpha, int n, int p, double rate) {
  return improper_formula<lgammap>(alpha, n, p, rate);
}

double lfafun_improper(double alpha, int n, int p, const arma::mat& xbar, double ldetxbarg) {
  check_dimension(p);
  check_sample_size(n);
  check_finite_square(xbar, p, "xbar");
  check_finite(ldetxbarg, "ldetxbarg");
  // Outside the domain the value is -Inf whatever xbar's determinant.
  if (!std::isfinite(alpha) || alpha <= domain_bound(p)) return R_NegInf;
  return lfa_improper_given_rate(alpha, n, p, improper_rate(n, ldet(xbar), ldetxbarg));
}

double lfafun_proper(double alpha, int n, int p, double ldet_muhat, double ldetxbarg,
                     double ldet_mu0, double beta, double eta, double kappa) {
  check_dimension(p);
  check_sample_size(n);
  check_finite(ldet_muhat, "ldet_muhat");
  check_finite(ldetxbarg, "ldetxbarg");
  check_finite(ldet_mu0, "ldet_mu0");
  check_finite(beta, "beta");
  check_finite(eta, "eta");
  check_finite(kappa, "kappa");
  return proper_formula<lgammap>(alpha, n, p, ldet_muhat, ldetxbarg, ldet_mu0, beta, eta, kappa);
}

WishartLogPosterior wishart_log_posterior(bool improper, int n, int p, double ldet_muhat,
                                          double ldetxbarg, double ldet_mu0, double beta,
                                          double eta, double kappa) {
  const double rate = improper ? improper_rate(n, ldet_muhat, ldetxbarg) : 0.0;
  return {improper, n, p, rate, ldet_muhat, ldetxbarg, ldet_mu0, beta, eta, kappa};
}

double WishartLogPosterior::operator()(double alpha) const {
  if (improper) return lfa_improper_given_rate(alpha, n, p, rate);
  return lfafun_proper(alpha, n, p, ldet_muhat, ldetxbarg, ldet_mu0, beta, eta, kappa);
}

double WishartLogPosterior::by_recurrence(double alpha) const {
  if (improper) return improper_formula<lgammap_by_recurrence>(alpha, n, p, rate);
  return proper_formula<lgammap_by_recurrence>(alpha, n, p, ldet_muhat, ldetxbarg, ldet_mu0, beta,
                                               eta, kappa);
}

double WishartLogPosterior::cover_rate() const {
  if (improper) return rate;
  return beta * eta + n * (ldet_muhat - ldetxbarg) + kappa * (ldet_muhat - ldet_mu0);
}
