/*
 * Handles the log posterior of one shape alpha shared by several samples: derivatives of the
 * sample terms and of the prior, the search for the mode, and the lists returned to R.
 * shared_mode_start offers a starting point, shared_mode_search finds the root of the slope it is
 * handed, and shared_cover turns a mode and a rate into the covering density whose parameters
 * shared_fit_result reports.
 */
#include <cmath>

#include "foundations/shared_shape.h"

#include "foundations/multigamma.h"

double sample_term_slope(const SampleShape& s, double alpha) {
  // kappa = 0 needs its own formula: 0 * ln 0 is NaN in floating point, and digammap would be
  // evaluated at 0.
  if (s.kappa == 0) {
    return s.n * digammap(s.n * alpha, s.p) - s.n * digammap(alpha, s.p) -
           s.n * s.p * std::log(s.n) - s.rate;
  }
  const double m = s.n + s.kappa;
  return m * digammap(m * alpha, s.p) - s.n * digammap(alpha, s.p) -
         s.kappa * digammap(s.kappa * alpha, s.p) +
         s.p * (s.kappa * std::log(s.kappa) - m * std::log(m)) - s.rate;
}

// The derivative of sample_term_slope in alpha. The inner factor of digammap(m * alpha) makes its
// coefficient m * m, while the logarithms and the rate drop out; both functions must change
// together.
double sample_term_curvature(const SampleShape& s, double alpha) {
  if (s.kappa == 0) {
    return s.n * s.n * trigammap(s.n * alpha, s.p) - s.n * trigammap(alpha, s.p);
  }
  const double m = s.n + s.kappa;
  return m * m * trigammap(m * alpha, s.p) - s.n * trigammap(alpha, s.p) -
         s.kappa * s.kappa * trigammap(s.kappa * alpha, s.p);
}

// The log of (alpha - bound)^(beta - 1) exp(-beta eta alpha), without its normalising constant.
// alpha must lie above the bound.
double shape_prior_log(const ShapePrior& prior, double alpha) {
  return (prior.beta - 1) * std::log(alpha - prior.bound) - prior.beta * prior.eta * alpha;
}

double shape_prior_slope(const ShapePrior& prior, double alpha) {
  return (prior.beta - 1) / (alpha - prior.bound) - prior.beta * prior.eta;
}

double shape_prior_curvature(const ShapePrior& prior, double alpha) {
  const double t = alpha - prior.bound;
  // Positive when beta < 1, so the curvature of the whole need not be negative; shared_mode_search
  // allows for that.
  return -(prior.beta - 1) / (t * t);
}

double shared_mode_start(const std::vector<SampleShape>& shapes, double bound) {
  double excess = 0, rate = 0;
  for (const SampleShape& s : shapes) {
    // For large alpha and kappa = 0 a sample's slope is close to 0.25 (n - 1) p (p + 1) / alpha -
    // rate, so the sum vanishes near excess / rate. One sample with p = 1, n = 11 and rate 2 gives
    // 5 / 2 = 2.5.
    excess += 0.25 * (s.n - 1) * s.p * (s.p + 1);
    rate += s.rate;
  }
  const double guess = rate > 0 ? excess / rate : 1.0;
  return std::isfinite(guess) && guess > bound ? guess : bound + 1;
}

// Newton's method on the slope, kept inside a bracket that each step narrows. Only derivatives are
// evaluated, so the second field of the returned Mode is a plain 0 and not the height of the log
// posterior.
Mode shared_mode_search(const std::function<double(double)>& slope,
                        const std::function<double(double)>& curvature, double bound,
                        double start, double tol, int max_iter) {
  // The bracket in t = alpha - b: the slope is positive at lo, negative at hi.
  double lo = 0, hi = R_PosInf;
  double t = start - bound;
  if (!(t > 0) || !std::isfinite(t)) t = 1;
  for (int iter = 0; iter < max_iter; ++iter) {
    poll_interrupt(iter, 6);
    const double g = slope(bound + t);
    if (std::isnan(g)) {
      Rcpp::stop("shared_shape: the slope of the log posterior is NaN at alpha = %f", bound + t);
    }
    if (g == 0) return {bound + t, 0.0};
    if (g > 0) lo = t; else hi = t;
    const double h = curvature(bound + t);
    double next = t - g / h;
    // A step is taken only where the curvature is negative, since elsewhere Newton may head away
    // from the maximum. A zero curvature gives an infinite or NaN step, which is refused here too.
    const bool inside = h < 0 && std::isfinite(next) && next > lo && next < hi;
    if (!inside) {
      // Grow outwards until the root is bracketed, then halve in ln t.
      if (!std::isfinite(hi)) {
        next = 2 * t;
      } else if (lo == 0) {
        // The geometric mean would be 0 while lo is 0, which is the bound itself.
        next = 0.5 * hi;
      } else {
        // A bracket from 1 to 100 is cut at 10, which suits ends of very different size.
        next = std::sqrt(lo * hi);
      }
    }
    // The tolerance is relative to the distance from the bound, so a mode close to the bound is
    // still resolved: at t = 0.001 and tol = 1e-8 the step must fall to 1e-11.
    if (std::fabs(next - t) <= tol * t || (std::isfinite(hi) && hi - lo <= tol * lo)) {
      return {bound + next, 0.0};
    }
    t = next;
  }
  Rcpp::stop("shared_shape: the mode search did not converge in %d steps (alpha = %f)", max_iter,
             bound + t);
}

Cover shared_cover(const Mode& mode, double rate) {
  // Written as a negation so that NaN is refused as well.
  if (!(rate > 0) || !std::isfinite(rate)) {
    Rcpp::stop("shared_shape: the cover rate must be finite and positive (got %f)", rate);
  }
  return cover_at(mode, rate);
}

Rcpp::List shared_fit_result(const SharedDraws& draws, const Cover& cover, SEXP muhat,
                             double elapsed_seconds) {
  const double empirical =
      static_cast<double>(draws.alpha.size()) / static_cast<double>(draws.proposals);
  const Rcpp::List results = Rcpp::List::create(
      Rcpp::Named("alpha_samples") = draws.alpha, Rcpp::Named("mu_samples") = draws.mu_samples,
      Rcpp::Named("ahat") = cover.ahat, Rcpp::Named("theoretical_acpt_rate") = draws.theoretical_rate,
      Rcpp::Named("empirical_acpt_rate") = empirical);
  const Rcpp::List statistics = Rcpp::List::create(
      Rcpp::Named("muhat") = muhat, Rcpp::Named("mxlfa") = cover.mxlfa,
      Rcpp::Named("cover_shape") = cover.nu_star, Rcpp::Named("cover_rate") = cover.lambda,
      Rcpp::Named("elapsed_seconds") = elapsed_seconds);
  return Rcpp::List::create(Rcpp::Named("results") = results,
                            Rcpp::Named("statistics") = statistics);
}

Rcpp::List comparison_result(double same, double shape, const Rcpp::NumericVector& single) {
  double free = 0;
  // With a separate shape for each sample the marginal likelihoods multiply, so their logarithms
  // add.
  for (double v : single) free += v;
  const Rcpp::NumericVector log_ml = Rcpp::NumericVector::create(
      Rcpp::Named("same") = same, Rcpp::Named("shape") = shape, Rcpp::Named("free") = free);
  return Rcpp::List::create(Rcpp::Named("log_ml") = log_ml, Rcpp::Named("single") = single);
}
