/*
 * Integrates the target with its log lowered by mxlfa, then multiplies by the truncated cover
 * density at ahat to obtain the acceptance rate.
 */
#include <cmath>

#include "wishart/acceptance.h"

#include "foundations/multigamma.h"
#include "foundations/posterior_integral.h"

double integrate_fstar_unified(const WishartLogPosterior& log_f, const Cover& cover,
                               double alpha_min, double rel_tol) {
  return integrate_normalised_posterior(log_f, cover.mxlfa, cover.ahat, alpha_min,
                                        cover_spread(cover.ahat, log_f.rate), rel_tol);
}

double acpt_rate_unified(const WishartLogPosterior& log_f, const Cover& cover) {
  const double alpha_min = domain_bound(log_f.p);
  const double I = integrate_fstar_unified(log_f, cover, alpha_min, 1e-6);
  // The log upper tail directly, not log(1 - lower tail): accurate far out.
  const double log_tail = R::pgamma(alpha_min, cover.nu_star, 1 / cover.lambda, 0, 1);
  const double log_g = R::dgamma(cover.ahat, cover.nu_star, 1 / cover.lambda, 1);
  // Subtracting logs before exponentiating avoids underflow: log_g = -800, log_tail = -798 and I =
  // 1 give exp(-2), about 0.135, though exp(-800) alone is zero.
  return std::exp((log_g - log_tail) + std::log(I));
}
