#include <vector>

#include <boost/math/quadrature/gauss_kronrod.hpp>

#include "foundations/posterior_integral.h"

namespace {

using Rule = boost::math::quadrature::gauss_kronrod<double, 15>;

// exp(-30) of the peak, about 1e-13: where a side of the integrand ends,
// far below the relative accuracy asked of the integral.
const double negligible = 9.357622968840175e-14;
const int max_pieces_per_side = 64;
const int max_halvings = 12;

struct Piece {
  double a;
  double b;
  double value;
  double error;
};

Piece integrate_piece(const ScaledIntegrand& g, double a, double b) {
  double error = 0;
  const double value = Rule::integrate(g, a, b, 0, 0, &error);
  return {a, b, value, error};
}

// Halves a piece until its error estimate is within `allowed`.
double refine(const ScaledIntegrand& g, const Piece& piece, double allowed, int depth) {
  if (piece.error <= allowed || depth >= max_halvings) return piece.value;
  const double mid = 0.5 * (piece.a + piece.b);
  const Piece left = integrate_piece(g, piece.a, mid);
  const Piece right = integrate_piece(g, mid, piece.b);
  return refine(g, left, 0.5 * allowed, depth + 1) + refine(g, right, 0.5 * allowed, depth + 1);
}

// Pieces from t = 0 outwards in one direction: widths 3, 6, 12, ..., the
// left side stopping at t_lower. The 15-point rule integrates a peak three
// spreads wide to about 1e-10.
void add_side(const ScaledIntegrand& g, double direction, double t_lower,
              std::vector<Piece>& pieces) {
  double near = 0;
  double width = 3;
  for (int k = 0; k < max_pieces_per_side; ++k) {
    double far = near + direction * width;
    const bool last = direction < 0 && far <= t_lower;
    if (last) far = t_lower;
    pieces.push_back(direction > 0 ? integrate_piece(g, near, far) : integrate_piece(g, far, near));
    if (last || g(far) < negligible) return;
    near = far;
    width *= 2;
  }
}

}  // namespace

double cover_spread(double ahat, double rate) { return std::sqrt(1 + ahat * rate) / rate; }

double integrate_scaled(const ScaledIntegrand& g, double t_lower, double rel_tol) {
  std::vector<Piece> pieces;
  if (t_lower < 0) add_side(g, -1, t_lower, pieces);
  add_side(g, 1, t_lower, pieces);
  double total = 0;
  for (const Piece& piece : pieces) total += piece.value;
  const double allowed = rel_tol * total / static_cast<double>(pieces.size());
  double refined = 0;
  for (const Piece& piece : pieces) refined += refine(g, piece, allowed, 0);
  return refined;
}
