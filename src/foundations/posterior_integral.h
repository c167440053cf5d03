// The integral of a normalised log posterior, I = integral of
// exp(log f(alpha) - mxlfa) over alpha > lower, for a unimodal log f whose
// maximum mxlfa is at ahat. Both models' acceptance rates (and marginal
// likelihoods) rest on it.
//
// The integration runs on the posterior's own scale: t = (alpha - ahat) / spread,
// with spread the standard deviation of the covering Gamma density, so that
// the peak spans many nodes whatever the sample size. The axis is cut into
// pieces at t = 0, +-3, +-9, +-21, ... (the last piece on the left ending at the
// lower bound), each integrated by the 15-point Gauss-Kronrod rule; a side
// ends where the integrand has fallen below exp(-30) of its peak (the rest
// of the side is then far below the accuracy asked). Pieces whose error estimate
// exceeds their share of rel_tol are halved until it does not.
#ifndef SCATTERSHAPE_POSTERIOR_INTEGRAL_H
#define SCATTERSHAPE_POSTERIOR_INTEGRAL_H

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

#include <boost/math/quadrature/gauss_kronrod.hpp>

#include "foundations/cover.h"

// sd of the Gamma density with shape 1 + ahat * rate and this rate.
double cover_spread(double ahat, double rate);

// The value of the integrand at one node: the scaled density alone, or the
// density carried with K functions of alpha weighted by it (PosteriorWeighted
// below), so that one pass over the nodes integrates all of them.
inline double density_part(double value) { return value; }

namespace posterior_integral_detail {

using Rule = boost::math::quadrature::gauss_kronrod<double, 15>;

// exp(-30) of the peak, about 1e-13: where a side of the integrand ends,
// far below the relative accuracy asked of the integral.
const double negligible = 9.357622968840175e-14;
const int max_pieces_per_side = 64;
const int max_halvings = 12;

template <typename V>
struct Piece {
  double a;
  double b;
  V value;
  double error;
};

template <typename V, typename G>
Piece<V> integrate_piece(const G& g, double a, double b) {
  double error = 0;
  const V value = Rule::integrate(g, a, b, 0, 0, &error);
  return {a, b, value, error};
}

// Halves a piece until its error estimate is within `allowed`.
template <typename V, typename G>
V refine(const G& g, const Piece<V>& piece, double allowed, int depth) {
  if (piece.error <= allowed || depth >= max_halvings) return piece.value;
  const double mid = 0.5 * (piece.a + piece.b);
  const Piece<V> left = integrate_piece<V>(g, piece.a, mid);
  const Piece<V> right = integrate_piece<V>(g, mid, piece.b);
  V out = refine(g, left, 0.5 * allowed, depth + 1);
  out += refine(g, right, 0.5 * allowed, depth + 1);
  return out;
}

// Pieces from t = 0 outwards in one direction: widths 3, 6, 12, ..., the
// left side stopping at t_lower. The 15-point rule integrates a peak three
// spreads wide to about 1e-10.
template <typename V, typename G>
void add_side(const G& g, double direction, double t_lower, std::vector<Piece<V>>& pieces) {
  double near = 0;
  double width = 3;
  for (int k = 0; k < max_pieces_per_side; ++k) {
    double far = near + direction * width;
    const bool last = direction < 0 && far <= t_lower;
    if (last) far = t_lower;
    pieces.push_back(direction > 0 ? integrate_piece<V>(g, near, far)
                                   : integrate_piece<V>(g, far, near));
    if (last || density_part(g(far)) < negligible) return;
    near = far;
    width *= 2;
  }
}

}  // namespace posterior_integral_detail

// The integral over t > t_lower of g, whose density part is judged for the
// pieces' ends and errors; V is double or PosteriorWeighted.
template <typename V, typename G>
V integrate_scaled_as(const G& g, double t_lower, double rel_tol) {
  using namespace posterior_integral_detail;
  std::vector<Piece<V>> pieces;
  if (t_lower < 0) add_side<V>(g, -1, t_lower, pieces);
  add_side<V>(g, 1, t_lower, pieces);
  double total = 0;
  for (const Piece<V>& piece : pieces) total += density_part(piece.value);
  const double allowed = rel_tol * total / static_cast<double>(pieces.size());
  V refined = 0.0;
  for (const Piece<V>& piece : pieces) refined += refine(g, piece, allowed, 0);
  return refined;
}

// The integrand in t, as exp(log f - mxlfa) (0 where that is not finite or
// alpha <= lower).
using ScaledIntegrand = std::function<double(double)>;

double integrate_scaled(const ScaledIntegrand& g, double t_lower, double rel_tol);

// The scaled density exp(log f - mxlfa) and the K functions h_k(alpha) times
// it, added and scaled as one: a Kronrod sum of these is the integral and the
// K unnormalised expectations on the same nodes.
template <int K>
struct PosteriorWeighted {
  double density;
  std::array<double, K> weighted;

  // Implicit: the rule starts its sums from 0 and scales by plain numbers.
  PosteriorWeighted(double d = 0.0) : density(d) { weighted.fill(d); }  // NOLINT
  PosteriorWeighted& operator+=(const PosteriorWeighted& o) {
    density += o.density;
    for (int k = 0; k < K; ++k) weighted[k] += o.weighted[k];
    return *this;
  }
  PosteriorWeighted operator+(const PosteriorWeighted& o) const {
    PosteriorWeighted out = *this;
    out += o;
    return out;
  }
  PosteriorWeighted operator-(const PosteriorWeighted& o) const { return *this + (-1.0) * o; }
  PosteriorWeighted operator-() const { return (-1.0) * *this; }
  PosteriorWeighted operator*(double s) const {
    PosteriorWeighted out = *this;
    out.density *= s;
    for (int k = 0; k < K; ++k) out.weighted[k] *= s;
    return out;
  }
  friend PosteriorWeighted operator*(double s, const PosteriorWeighted& v) { return v * s; }
  // The quadrature judges its error on the density alone.
  friend double abs(const PosteriorWeighted& v) { return std::fabs(v.density); }
  friend double density_part(const PosteriorWeighted& v) { return v.density; }
};

template <typename LogF>
double integrate_normalised_posterior(const LogF& log_f, double mxlfa, double ahat, double lower,
                                      double spread, double rel_tol) {
  if (!std::isfinite(ahat) || std::isnan(lower)) {
    throw std::domain_error(
        "The domain of integration is not sensible; please check the bounds.");
  }
  // A rate that gives no spread (not positive) leaves the distance to the bound as the scale.
  if (!(spread > 0) || !std::isfinite(spread)) spread = std::max(1.0, ahat - lower);
  const ScaledIntegrand g = [&](double t) {
    const double alpha = ahat + spread * t;
    if (!(alpha > lower)) return 0.0;
    const double d = log_f(alpha) - mxlfa;
    return std::isfinite(d) ? std::exp(d) : 0.0;
  };
  return spread * integrate_scaled(g, (lower - ahat) / spread, rel_tol);
}

// The integral of exp(log f - mxlfa) and the posterior expectations of K
// functions h(alpha), from one pass over the same nodes.
template <int K>
struct WeightedIntegral {
  double integral;
  std::array<double, K> expectations;
};

// The same integral on the same nodes, with the posterior expectations of
// h(alpha) (K values). h is called only where the density is positive. The
// integral is the one integrate_normalised_posterior gives, to the last bit.
template <int K, typename LogF, typename H>
WeightedIntegral<K> integrate_normalised_posterior_moments(const LogF& log_f, const H& h,
                                                           const Mode& peak, double lower,
                                                           double spread, double rel_tol) {
  const double ahat = peak.ahat;
  const double mxlfa = peak.mxlfa;
  if (!std::isfinite(ahat) || std::isnan(lower)) {
    throw std::domain_error(
        "The domain of integration is not sensible; please check the bounds.");
  }
  if (!(spread > 0) || !std::isfinite(spread)) spread = std::max(1.0, ahat - lower);
  using V = PosteriorWeighted<K>;
  const auto g = [&](double t) {
    const double alpha = ahat + spread * t;
    if (!(alpha > lower)) return V(0.0);
    const double d = log_f(alpha) - mxlfa;
    if (!std::isfinite(d)) return V(0.0);
    V v(std::exp(d));
    const std::array<double, K> values = h(alpha);
    for (int k = 0; k < K; ++k) v.weighted[k] = v.density * values[k];
    return v;
  };
  const V integral = integrate_scaled_as<V>(g, (lower - ahat) / spread, rel_tol);
  WeightedIntegral<K> out;
  for (int k = 0; k < K; ++k) out.expectations[k] = integral.weighted[k] / integral.density;
  out.integral = spread * integral.density;
  return out;
}

#endif
