// The multivariate gamma family: ln Gamma_p(a) and its first two derivatives in a.
#ifndef SCATTERSHAPE_MULTIGAMMA_H
#define SCATTERSHAPE_MULTIGAMMA_H

// Lower end (p - 1) / 2 of the shape's domain in dimension p.
double domain_bound(int p);

// ln Gamma_p(a) = p (p - 1) / 4 ln(pi) + sum_{i=0}^{p-1} lgamma(a - i/2).
double lgammap(double a, int p);
double lgammap_export(double a, int p);

// sum_{i=0}^{p-1} digamma(a - i/2) and the same with trigamma.
double digammap(double a, int p);
double trigammap(double a, int p);

#endif
