// The Bartlett construction of Wishart draws, written straight into storage.
#ifndef SCATTERSHAPE_WISHART_BARTLETT_H
#define SCATTERSHAPE_WISHART_BARTLETT_H

// Writes n draws of Wishart(nu, U^T U) into out (p x p x n, column-major),
// U the upper triangular Cholesky factor of the scale (p x p, column-major).
void bartlett_draws(int n, int p, double nu, const double* U, double* out);

#endif
