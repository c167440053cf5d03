/*
 * Evaluates log f(alpha) by one of two closed formulas, chosen by the improper flag. A
 * WishartLogPosterior is filled from the statistics, prior and posterior centre, and with_rate
 * then derives its last field; the formulas read that field, so it must be set before an
 * evaluation. Points outside the domain give -Inf rather than an error, which lets a search or
 * sampler simply reject them.
 */
#include <cmath>

#include "wishart/log_posterior.h"

#include "foundations/int_product.h"
#include "foundations/ldet.h"
#include "foundations/multigamma.h"

double improper_rate(int n, double ldet_xbar, double ldetxbarg) {
  // The floor comes first because std::max returns its first argument when the comparison is
  // false, so a NaN also gives 1e-10. mode_alphaEM_improper therefore tests the unfloored value
  // itself.
  return std::max(1e-10, n * (ldet_xbar - ldetxbarg));
}

namespace {

// The two formulas, with the multivariate log-gamma function as a parameter:
// lgammap for the values every routine reports, lgammap_by_recurrence for the
// direct sampler's faster evaluation of the same function.
template <double (*Lgammap)(double, int)>
double improper_formula(const WishartLogPosterior& f, double alpha) {
  const int n = f.n;
  const int p = f.p;
  const double b = domain_bound(p);
  if (!std::isfinite(alpha) || alpha <= b) return R_NegInf;
  // The alpha ln n term comes from |n xbar| = n^p |xbar|; the |xbar| part sits in the rate.
  return Lgammap(n * alpha, p) - n * Lgammap(alpha, p) - int_product(n, p) * alpha * std::log(n) -
         std::log(alpha - b) - alpha * f.rate;
}

template <double (*Lgammap)(double, int)>
double proper_formula(const WishartLogPosterior& f, double alpha) {
  const int n = f.n;
  const int p = f.p;
  const double kappa = f.kappa;
  const double b = domain_bound(p);
  const double m = n + kappa;
  // Each multigamma argument must exceed b, not just alpha: with p = 3 and kappa = 0.5, alpha =
  // 1.5 is above b = 1 but kappa alpha = 0.75 is not. The isfinite test catches NaN, which the
  // comparisons would let through.
  if (!std::isfinite(alpha) || alpha <= b || kappa * alpha <= b || m * alpha <= b) return R_NegInf;
  return Lgammap(m * alpha, p) - n * Lgammap(alpha, p) - Lgammap(kappa * alpha, p) +
         p * alpha * (kappa * std::log(kappa) - m * std::log(m)) +
         (f.beta - 1) * std::log(alpha - b) - alpha * f.rate;
}

}  // namespace

WishartLogPosterior with_rate(WishartLogPosterior f) {
  // The rate is not refreshed if a field it is built from changes later; call this again after
  // such a change.
  f.rate = f.improper ? improper_rate(f.n, f.ldet_muhat, f.ldetxbarg)
                      : f.beta * f.eta + f.n * (f.ldet_muhat - f.ldetxbarg) +
                            f.kappa * (f.ldet_muhat - f.ldet_mu0);
  return f;
}

WishartLogPosterior wishart_log_posterior(const WishartStats& stats, const WishartPrior& prior,
                                          const PosteriorCentre& centre) {
  // The values follow the field order of the struct, and neighbouring doubles swapped by mistake
  // would still compile. The closing 0.0 is overwritten by with_rate.
  return with_rate({prior.improper, stats.n, stats.p, centre.ldet_muhat, stats.ldetxbarg,
                    centre.ldet_mu0, prior.beta, prior.eta, prior.kappa, 0.0});
}

double lfafun_improper(double alpha, const WishartStats& stats) {
  // Outside the domain the value is -Inf whatever xbar's determinant.
  if (!std::isfinite(alpha) || alpha <= domain_bound(stats.p)) return R_NegInf;
  // The values after ldetxbarg are placeholders that the improper branch does not read.
  const WishartLogPosterior f =
      with_rate({true, stats.n, stats.p, ldet(stats.xbar), stats.ldetxbarg, 0.0, 0.0, 1.0, 0.0, 0.0});
  return improper_formula<lgammap>(f, alpha);
}

double lfafun_proper(double alpha, const WishartLogPosterior& log_f) {
  return proper_formula<lgammap>(log_f, alpha);
}

double WishartLogPosterior::operator()(double alpha) const {
  return improper ? improper_formula<lgammap>(*this, alpha) : proper_formula<lgammap>(*this, alpha);
}

double WishartLogPosterior::by_recurrence(double alpha) const {
  return improper ? improper_formula<lgammap_by_recurrence>(*this, alpha)
                  : proper_formula<lgammap_by_recurrence>(*this, alpha);
}
