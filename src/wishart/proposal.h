// How the rejection sampler of alpha draws a proposal from the covering
// Gamma(nu_star, rate lambda) density truncated to alpha > (p - 1)/2.
//
// inversion: the quantile function at a uniform rescaled above the mass P0
//   of the cover below the bound; one proposal per uniform, in a fixed order
//   of R's random numbers (the default, whose draws stored results rely on).
// direct: R's Gamma generator on the untruncated cover, a proposal at or
//   below the bound discarded before the acceptance test. The draws kept are
//   exactly the truncated cover's, so the accepted alpha have the same law;
//   a discarded proposal counts as a rejected one, and P0 < 1/2 (the cover's
//   mode ahat lies above the bound and a Gamma of shape >= 1 has its median
//   above its mode), so fewer than half are discarded on average. Its log
//   posterior goes through the faster multigamma recurrence: the inversion
//   path keeps the evaluation its recorded draws were made with.
#ifndef SCATTERSHAPE_WISHART_PROPOSAL_H
#define SCATTERSHAPE_WISHART_PROPOSAL_H

enum class Proposal { inversion, direct };

#endif
