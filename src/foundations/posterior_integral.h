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
#include <cmath>
#include <functional>
#include <stdexcept>

// sd of the Gamma density with shape 1 + ahat * rate and this rate.
double cover_spread(double ahat, double rate);

// The integrand in t, as exp(log f - mxlfa) (0 where that is not finite or
// alpha <= lower).
using ScaledIntegrand = std::function<double(double)>;

double integrate_scaled(const ScaledIntegrand& g, double t_lower, double rel_tol);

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

#endif
