// A rejection sampler is exact only when exp(log f - mxlfa) lies under its
// cover, that is when mxlfa is the maximum of log f. These checks turn a
// supplied "mode" that is not the maximum into a failure instead of biased draws.
#ifndef SCATTERSHAPE_COVER_CHECK_H
#define SCATTERSHAPE_COVER_CHECK_H

// How far a log acceptance ratio may exceed 0 from rounding alone: log f
// sums terms as large as n p alpha ln(n alpha), each carrying its rounding.
double cover_tolerance(double n, int p, double ahat);

// The relative accuracy to ask of the integral of exp(log f - mxlfa) when
// the terms of log f reach `scale` in size: 1e-10, or the rounding those terms
// leave in every value of the integrand when that is larger (strong priors,
// huge groups), below which the quadrature would only halve its pieces to
// chase rounding.
double quadrature_tolerance(double scale);

// Stops with "<routine>: the supplied mode is not the maximum ..." when
// log_ratio > tolerance.
void check_log_ratio(const char* routine, double log_ratio, double tolerance, double alpha);

// The same for a theoretical acceptance rate above 1.
void check_theoretical_rate(const char* routine, double rate);

#endif
