// Makes sure that a mode returned by an EM iteration is the maximum of the
// log posterior it was computed for. The rejection samplers are exact only
// when it is: their cover is scaled by exp(mxlfa).
//
// A point a with log f(a -+ delta) <= log f(a), delta a millionth of the
// posterior's spread, is kept as it is (for a unimodal log f the maximum then
// lies within delta of a, and log f there exceeds log f(a) by about
// 1e-12 / 2). Otherwise the maximum is bracketed by steps that double in the
// uphill direction and located by Brent's method in that bracket.
#ifndef SCATTERSHAPE_MODE_POLISH_H
#define SCATTERSHAPE_MODE_POLISH_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <boost/math/tools/minima.hpp>

#include "foundations/r_memory.h"

struct ModePoint {
  double alpha;
  double log_f;
};

template <typename LogF>
ModePoint polish_mode(const LogF& log_f, double lower, double spread, ModePoint start) {
  if (!std::isfinite(start.alpha) || !std::isfinite(start.log_f)) return start;
  if (!(spread > 0) || !std::isfinite(spread)) spread = std::max(1.0, start.alpha - lower);
  const double delta = std::min(1e-6 * spread, 0.5 * (start.alpha - lower));
  const double f_left = log_f(start.alpha - delta);
  const double f_right = log_f(start.alpha + delta);
  if (!(f_left > start.log_f) && !(f_right > start.log_f)) return start;

  // Walk uphill until log f falls: (behind, best, ahead) brackets a maximum.
  const double direction = f_right > start.log_f ? 1.0 : -1.0;
  double behind = start.alpha - direction * delta;
  ModePoint best = start;
  double step = delta;
  double ahead = best.alpha;
  for (int k = 0; k < 2000; ++k) {
    poll_interrupt(k, 6);
    ahead = best.alpha + direction * step;
    if (ahead <= lower) ahead = 0.5 * (best.alpha + lower);  // halve the way to the bound
    const double f_ahead = log_f(ahead);
    if (!(f_ahead > best.log_f)) break;
    behind = best.alpha;
    best = {ahead, f_ahead};
    step *= 2;
  }

  const auto negative = [&](double a) { return -log_f(a); };
  std::uintmax_t max_iter = 200;
  const auto found = boost::math::tools::brent_find_minima(
      negative, std::min(behind, ahead), std::max(behind, ahead),
      std::numeric_limits<double>::digits / 2, max_iter);
  const double f_found = -found.second;
  if (f_found > best.log_f) best = {found.first, f_found};
  return best;
}

#endif
