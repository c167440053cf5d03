/*
 * Compiles the double-valued integrator once behind a std::function, beside the covering Gamma
 * density's standard deviation.
 */
#include "foundations/posterior_integral.h"

double cover_spread(double ahat, double rate) { return std::sqrt(1 + ahat * rate) / rate; }

double integrate_scaled(const ScaledIntegrand& g, double t_lower, double rel_tol) {
  return integrate_scaled_as<double>(g, t_lower, rel_tol);
}
