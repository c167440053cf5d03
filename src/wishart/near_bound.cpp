#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <boost/math/tools/minima.hpp>

#include "wishart/near_bound.h"

#include "foundations/multigamma.h"
#include "foundations/posterior_integral.h"

double boundary_exponent(const WishartLogPosterior& log_f) {
  if (log_f.improper) return log_f.n - 1.0;
  return log_f.n + (log_f.beta - 1) + (log_f.kappa == 1 ? 1.0 : 0.0);
}

bool mode_near_bound(double ahat, double bound, double cover_rate) {
  return ahat - bound < cover_spread(ahat, cover_rate);
}

BoundCover bound_cover(const WishartLogPosterior& log_f, const Cover& gamma_cover,
                       double tolerance) {
  const double ahat = gamma_cover.ahat;
  const double mxlfa = gamma_cover.mxlfa;
  const double b = domain_bound(log_f.p);
  const double that = ahat - b;
  const double e0 = boundary_exponent(log_f);
  const double target_rate = log_f.rate;
  BoundCover cover{false, b, that, e0 + 1, std::min(e0 / that, target_rate), 0.0};
  if (!(that > 0) || !(e0 > 0) || !(cover.rate > 0) || !std::isfinite(cover.rate)) return cover;
  // A rate equal to lambda leaves the ratio of the tails t^(G(inf) - e0),
  // bounded only when G(inf) <= e0: under the improper prior
  // G(inf) = (n - 1) p (p + 1) / 4 - 1, from Stirling's series of lgammap.
  if (!(cover.rate < target_rate)) {
    const double tail_power =
        log_f.improper ? (log_f.n - 1.0) * log_f.p * (log_f.p + 1) / 4 - 1 - e0 : R_PosInf;
    if (!(tail_power <= 0)) return cover;
  }
  const double spread_in_alpha = std::sqrt(gamma_cover.nu_star) / gamma_cover.lambda;
  const double spread_in_t = std::sqrt(cover.shape) / cover.rate;
  if (!(spread_in_t < 0.5 * spread_in_alpha)) return cover;

  // R(t) - R(that), R the log ratio of target to cover.
  const auto excess = [&](double t) {
    const double alpha = b + t;
    if (!(alpha > b)) return R_NegInf;
    const double d = log_f(alpha) - mxlfa;
    if (std::isnan(d)) return R_PosInf;  // cannot be judged: rules the cover out
    if (d == R_NegInf) return R_NegInf;
    return d - bound_cover_log_ratio(cover, alpha - b);
  };
  // t = that 2^(k/8), k = -320 .. 320, to the right only while the target
  // is above exp(-60) of its peak: beyond, the rounding of log f (whose
  // terms grow like lambda t) would swamp the ratio, and a proposal there is
  // rarer than 1e-26 (the sampler still checks each one).
  const int steps = 320;
  double best = excess(that);
  int best_k = 0;
  for (int k = -steps; k <= steps; ++k) {
    const double t = that * std::exp2(k / 8.0);
    if (k > 0 && !(log_f(b + t) - mxlfa > -60)) break;
    const double value = excess(t);
    if (value > best) {
      best = value;
      best_k = k;
    }
  }
  if (!(best <= 1)) return cover;
  if (best_k != 0) {
    const auto negative = [&](double t) { return -excess(t); };
    std::uintmax_t max_iter = 100;
    const auto found = boost::math::tools::brent_find_minima(
        negative, that * std::exp2((best_k - 1) / 8.0), that * std::exp2((best_k + 1) / 8.0),
        std::numeric_limits<double>::digits / 2, max_iter);
    best = std::max(best, -found.second);
  }
  cover.log_shift = best > tolerance ? best : 0.0;  // within rounding of R(that)
  if (!(cover.log_shift <= 1)) return cover;
  cover.chosen = true;
  return cover;
}
