// One shape alpha shared by K samples, each with its own mean. With every
// mean integrated out as in a single fit, the log marginal posterior of the
// shared shape is
//
//   S(alpha) = ln prior(alpha) + sum over k of term_k(alpha),
//
// term_k being the sample's part of its single fit's log posterior (that
// formula less its prior). Both models share everything here: a sample
// enters through its count, its prior weight kappa, its dimension (1 for the
// gamma model, whose multivariate gamma functions are the plain ones) and
// the coefficient of -alpha in its term; the value of a term stays the
// single fit's own function (see wishart/shared_shape.h, gamma/shared_shape.h).
#ifndef SCATTERSHAPE_FOUNDATIONS_SHARED_SHAPE_H
#define SCATTERSHAPE_FOUNDATIONS_SHARED_SHAPE_H

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <RcppArmadillo.h>

#include "foundations/bound_cover.h"
#include "foundations/cover.h"
#include "foundations/cover_check.h"
#include "foundations/marginal_constant.h"
#include "foundations/posterior_integral.h"
#include "foundations/r_memory.h"

// The first sample (1-based) whose statistics no sample of n >= 2
// observations can give, and why; sample 0 when all can.
struct SampleFault {
  int sample;
  std::string reason;
};

// What the slope and curvature of a sample's term need. kappa = 0: the
// improper prior on the mean.
struct SampleShape {
  double n;
  double kappa;
  int p;
  double rate;  // the coefficient of -alpha in the term
};

// d/dalpha and d2/dalpha2 of the term:
//   kappa > 0: m digammap(m a) - n digammap(a) - kappa digammap(kappa a)
//              + p (kappa ln kappa - m ln m) - rate,  m = n + kappa;
//   kappa = 0: n digammap(n a) - n digammap(a) - n p ln n - rate.
double sample_term_slope(const SampleShape& s, double alpha);
double sample_term_curvature(const SampleShape& s, double alpha);

// The prior of alpha, (alpha - b)^(beta - 1) exp(-beta eta alpha) on alpha > b;
// the improper prior 1 / (alpha - b) is beta = 0 (beta eta = 0).
struct ShapePrior {
  double beta;
  double eta;
  double bound;  // b: (p - 1)/2, or 0 for the gamma model
};

double shape_prior_log(const ShapePrior& prior, double alpha);
double shape_prior_slope(const ShapePrior& prior, double alpha);
double shape_prior_curvature(const ShapePrior& prior, double alpha);

// S(alpha) with its slope and curvature; Term is a callable sample term.
template <typename Term>
struct SharedLogPosterior {
  ShapePrior prior;
  std::vector<Term> terms;
  std::vector<SampleShape> shapes;

  double operator()(double alpha) const {
    if (!std::isfinite(alpha) || alpha <= prior.bound) return R_NegInf;
    double s = shape_prior_log(prior, alpha);
    for (const Term& term : terms) s += term(alpha);
    return s;
  }
  double slope(double alpha) const {
    double s = shape_prior_slope(prior, alpha);
    for (const SampleShape& shape : shapes) s += sample_term_slope(shape, alpha);
    return s;
  }
  double curvature(double alpha) const {
    double s = shape_prior_curvature(prior, alpha);
    for (const SampleShape& shape : shapes) s += sample_term_curvature(shape, alpha);
    return s;
  }
  // The coefficient of -alpha in S: the rate of the covering Gamma density.
  double cover_rate() const {
    double r = prior.beta * prior.eta;
    for (const SampleShape& shape : shapes) r += shape.rate;
    return r;
  }
  // e0, the power of alpha - b at which exp(S) vanishes at the bound: each
  // sample's -n lgammap(alpha) gives n ln(alpha - b), a prior weight
  // kappa = 1 one more (its -lgammap(kappa alpha)), the prior beta - 1.
  double boundary_exponent() const {
    double e0 = prior.beta - 1;
    for (const SampleShape& shape : shapes) e0 += shape.n + (shape.kappa == 1 ? 1.0 : 0.0);
    return e0;
  }
  // The sizes of S's terms, whose rounding bounds what a quadrature can resolve.
  double term_scale(double ahat) const {
    double s = ahat * std::fabs(cover_rate()) +
               std::fabs(prior.beta - 1) * std::fabs(std::log(ahat - prior.bound));
    for (const SampleShape& shape : shapes) {
      const double m = shape.n + shape.kappa;
      s += m * shape.p * ahat * (1 + std::fabs(std::log(m * ahat)));
    }
    return s;
  }
};

// The root of the slope, by Newton steps kept inside a bracket that shrinks
// with every evaluation (bisection, in ln(alpha - b), whenever a step would
// leave it or the curvature is not negative). The slope is +Inf at the bound
// (n >= 2 in every sample) and tends to -(cover rate) < 0, so a bracket
// exists. Stops when a step moves alpha - b by less than tol of itself.
Mode shared_mode_search(const std::function<double(double)>& slope,
                        const std::function<double(double)>& curvature, double bound,
                        double start, double tol, int max_iter);

template <typename Term>
Mode shared_mode(const SharedLogPosterior<Term>& log_f, double start, double tol, int max_iter) {
  Mode mode = shared_mode_search([&](double a) { return log_f.slope(a); },
                                 [&](double a) { return log_f.curvature(a); }, log_f.prior.bound,
                                 start, tol, max_iter);
  mode.mxlfa = log_f(mode.ahat);
  if (!std::isfinite(mode.mxlfa)) {
    Rcpp::stop("shared_shape: the log posterior is not finite at its mode (alpha = %f)", mode.ahat);
  }
  return mode;
}

// A start for the search: the shape at which the sum of the samples'
// expected spreads, (n_k - 1) p (p + 1) / (4 alpha), matches their rates.
double shared_mode_start(const std::vector<SampleShape>& shapes, double bound);

// The covering Gamma density at the mode, its rate the cover rate of S;
// refused when that rate is not finite and positive.
Cover shared_cover(const Mode& mode, double rate);

// What the sampler proposes from: the Gamma cover in alpha, or, where it
// is chosen, the Gamma cover in t = alpha - b of foundations/bound_cover.h
// (near.bound is b either way); tolerance allows for the rounding of the
// log ratio of target to cover.
struct SharedCover {
  Cover gamma;
  BoundCover near;
  double tolerance;
};

// The Gamma cover in alpha alone, for a posterior that is not judged near
// its bound.
inline SharedCover shared_cover_in_alpha(const Cover& cover, double bound, double tolerance) {
  return {cover, BoundCover{false, bound, cover.ahat - bound, 0.0, 0.0, 0.0}, tolerance};
}

// Near the bound (the Wishart model's (p - 1)/2), the cover in t where it
// serves better; a rate equal to the target's is not taken (its tails'
// ratio is not checked here).
template <typename Term>
SharedCover shared_cover_near_bound(const SharedLogPosterior<Term>& log_f, const Cover& cover,
                                    double tolerance) {
  const BoundShape shape{log_f.prior.bound, log_f.boundary_exponent(), log_f.cover_rate(), false};
  return {cover, fit_bound_cover(log_f, shape, cover, tolerance), tolerance};
}

// Draws alpha by exact rejection under the cover. In alpha, proposals come
// from the untruncated Gamma and those at or below the bound count as
// rejections (the cover's mode lies above the bound and its shape is at
// least 1, so fewer than half are); near the bound, t = alpha - b comes
// from the cover in t. After each acceptance, draw_means(j, alpha) draws
// the means of the samples given alpha. Returns the number of proposals made.
template <typename LogF, typename DrawMeans>
long long draw_shared_shape(const LogF& log_f, const SharedCover& cover,
                            Rcpp::NumericVector& alpha_out, DrawMeans draw_means) {
  const Cover& c = cover.gamma;
  const BoundCover& near = cover.near;
  const double bound = near.bound;
  const int nsamp = static_cast<int>(alpha_out.size());
  const double scale = near.chosen ? 1 / near.rate : 1 / c.lambda;
  const double log_ahat = std::log(c.ahat);
  const long long cap = 100000LL * nsamp;
  long long proposals = 0;
  int j = 0;
  while (j < nsamp) {
    if (++proposals > cap) {
      Rcpp::stop("shared_shape: exceeded %lld draws -- check that the covering bound is valid",
                 cap);
    }
    poll_interrupt(proposals);
    const double alpha = near.chosen ? bound + R::rgamma(near.shape, scale)
                                     : R::rgamma(c.nu_star, scale);
    if (!(alpha > bound)) continue;
    const double d = log_f(alpha) - c.mxlfa;
    if (!std::isfinite(d)) continue;
    // log of f*(alpha) g(ahat) / g(alpha) (in t: less the cover's log
    // shift): the cover's constant cancels.
    const double r =
        near.chosen
            ? d - bound_cover_log_ratio(near, alpha - bound) - near.log_shift
            : d + ((c.nu_star - 1) * (log_ahat - std::log(alpha)) - c.lambda * (c.ahat - alpha));
    check_log_ratio("shared_shape", r, cover.tolerance, alpha);
    if (!(r > std::log(R::runif(0, 1)))) continue;
    alpha_out[j] = alpha;
    draw_means(j, alpha);
    ++j;
  }
  return proposals;
}

// I g(ahat): the probability that one proposal is accepted, I the integral
// of exp(S - mxlfa) and g the (untruncated) cover's density; for the cover
// in t, I g(that) exp(-log_shift).
template <typename LogF>
double shared_acceptance_rate(const LogF& log_f, const SharedCover& cover) {
  const Cover& c = cover.gamma;
  const BoundCover& near = cover.near;
  const double spread =
      near.chosen ? std::sqrt(near.shape) / near.rate : cover_spread(c.ahat, c.lambda);
  const double I =
      integrate_normalised_posterior(log_f, c.mxlfa, c.ahat, near.bound, spread, 1e-6);
  const double log_g = near.chosen
                           ? R::dgamma(near.that, near.shape, 1 / near.rate, 1) - near.log_shift
                           : R::dgamma(c.ahat, c.nu_star, 1 / c.lambda, 1);
  const double rate = std::exp(log_g + std::log(I));
  check_theoretical_rate("shared_shape", rate);
  return rate;
}

// ln p(X_1, ..., X_K) = prior normaliser + sum of the samples' constants
// + mxlfa + ln I, under a proper prior; constants[k] is sample k's part of
// its single fit's marginal likelihood that does not depend on alpha.
template <typename Term>
double shared_log_marginal(const SharedLogPosterior<Term>& log_f,
                           const std::vector<double>& constants) {
  const Mode mode =
      shared_mode(log_f, shared_mode_start(log_f.shapes, log_f.prior.bound), 1e-12, 500);
  const double rel_tol = quadrature_tolerance(std::fabs(mode.mxlfa) + log_f.term_scale(mode.ahat));
  const double I = integrate_normalised_posterior(
      log_f, mode.mxlfa, mode.ahat, log_f.prior.bound,
      cover_spread(mode.ahat, log_f.cover_rate()), rel_tol);
  double C = shape_prior_log_normaliser(log_f.prior.beta, log_f.prior.eta, log_f.prior.bound);
  for (double c : constants) C += c;
  return C + mode.mxlfa + std::log(I);
}

// The normalised posterior density of alpha and its distribution function
// at the given points: list(density, cdf). The CDF integrates exp(S - mxlfa)
// over [b, x] in two pieces on either side of the mode, where it is monotone,
// by adaptive Gauss-Kronrod, and divides by the integral over alpha > b;
// beyond 100 spreads of the cover from the mode it is 1.
template <typename Term>
Rcpp::List shared_alpha_posterior(const SharedLogPosterior<Term>& log_f,
                                  const Rcpp::NumericVector& alpha) {
  const Mode mode =
      shared_mode(log_f, shared_mode_start(log_f.shapes, log_f.prior.bound), 1e-12, 500);
  const double b = log_f.prior.bound;
  const double spread = cover_spread(mode.ahat, log_f.cover_rate());
  const double I = integrate_normalised_posterior(
      log_f, mode.mxlfa, mode.ahat, b, spread,
      quadrature_tolerance(std::fabs(mode.mxlfa) + log_f.term_scale(mode.ahat)));
  const auto f = [&](double a) {
    const double d = log_f(a) - mode.mxlfa;
    return std::isfinite(d) ? std::exp(d) : 0.0;
  };
  using Rule = boost::math::quadrature::gauss_kronrod<double, 61>;
  const double left = Rule::integrate(f, b, mode.ahat, 15, 1e-12);
  Rcpp::NumericVector density(alpha.size()), cdf(alpha.size());
  for (R_xlen_t i = 0; i < alpha.size(); ++i) {
    const double x = alpha[i];
    density[i] = f(x) / I;
    if (!(x > b)) {
      cdf[i] = 0;
    } else if (x <= mode.ahat) {
      cdf[i] = Rule::integrate(f, b, x, 15, 1e-12) / I;
    } else {
      const double upper = std::min(x, mode.ahat + 100 * spread);
      cdf[i] = std::min(1.0, (left + Rule::integrate(f, mode.ahat, upper, 15, 1e-12)) / I);
    }
  }
  return Rcpp::List::create(Rcpp::Named("density") = density, Rcpp::Named("cdf") = cdf);
}

// What a shared fit drew: the alpha draws, each sample's mu draws, the
// proposals made and the theoretical acceptance rate.
struct SharedDraws {
  Rcpp::NumericVector alpha;
  Rcpp::List mu_samples;
  long long proposals;
  double theoretical_rate;
};

// list(results, statistics) of a shared fit; muhat holds each sample's
// posterior centre (a p x p x K array, or K numbers).
Rcpp::List shared_fit_result(const SharedDraws& draws, const Cover& cover, SEXP muhat,
                             double elapsed_seconds);

// list(log_ml = c(same, shape, free), single), free the sum of the single
// fits' log marginal likelihoods.
Rcpp::List comparison_result(double same, double shape, const Rcpp::NumericVector& single);

#endif
