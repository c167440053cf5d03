// The multivariate gamma family: ln Gamma_p(a) and its first two derivatives in a.
#ifndef SCATTERSHAPE_MULTIGAMMA_H
#define SCATTERSHAPE_MULTIGAMMA_H

// Lower end (p - 1) / 2 of the shape's domain in dimension p.
double domain_bound(int p);

// ln Gamma_p(a) = p (p - 1) / 4 ln(pi) + sum_{i=0}^{p-1} lgamma(a - i/2).
double lgammap(double a, int p);
double lgammap_export(double a, int p);

// The same sum by the recurrence lgamma(x + 1) = lgamma(x) + ln x along the
// two chains a, a - 1, ... and a - 1/2, a - 3/2, ...: two lgamma calls and
// p - 2 logarithms instead of p lgamma calls (most of a log posterior's cost
// for small shapes, where R's lgamma is slowest). It rounds differently from
// lgammap, which the default sampler and the mode finders keep so that their
// results stay as they were. For a > (p - 1)/2, not checked.
double lgammap_by_recurrence(double a, int p);

// sum_{i=0}^{p-1} digamma(a - i/2) and the same with trigamma.
double digammap(double a, int p);
double trigammap(double a, int p);

#endif
