// Log-determinant of a matrix whose determinant is positive.
#ifndef SCATTERSHAPE_LDET_H
#define SCATTERSHAPE_LDET_H

#include <RcppArmadillo.h>

// ln |det A|; throws std::runtime_error when det A is not positive. Symmetry
// and definiteness are the caller's business.
double ldet(const arma::mat& A);

#endif
