// Data at the ends of the floating-point range. The posterior of the shape
// does not depend on the scale of the data, and mu scales with it, so such
// data are worked on multiplied by 2^-e (exact in floating point) and mu is
// multiplied back by 2^e.
#ifndef SCATTERSHAPE_RESCALING_H
#define SCATTERSHAPE_RESCALING_H

#include <cstddef>

#include <vector>

#include <RcppArmadillo.h>

// e with the largest |x| times 2^-e in [0.5, 1) when that largest |x| is
// beyond 2^+-500, where products and determinants leave the range of
// doubles; 0 otherwise, so that ordinary data are used exactly as given.
int rescaling_exponent(const double* x, std::size_t n);

// Multiplies the draws by 2^e in place; throws when a draw is not finite,
// leaves the range of doubles, or is 0 where every draw must be positive (a
// degenerate draw is never returned as a result).
void scale_draws_back(Rcpp::NumericVector& draws, int e, bool positive);

// Per-variable exponents f for working on D xbar D, D = diag(2^f), which
// puts the diagonal near 1: variables in any units, even 2^+-1000 apart,
// keep their precision, and the log-determinant shifts by 2 ln 2 sum(f).
// Empty (no rescaling) when every entry of xbar is within 2^+-500 and the
// diagonal above 2^-500, so that ordinary data are used exactly as given.
std::vector<int> equilibrating_exponents(const arma::mat& xbar);

// Multiplies entry (j, k) of every p x p slice of the draws by 2^(f_j + f_k)
// in place, with the checks of scale_draws_back; an empty f leaves them.
void scale_matrix_draws_back(Rcpp::NumericVector& draws, int p, const std::vector<int>& f);

#endif
