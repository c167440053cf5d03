// One verdict per symmetric positive definite matrix, from one Cholesky
// factorisation that also gives its log-determinant.
#ifndef SCATTERSHAPE_SPD_CHECK_H
#define SCATTERSHAPE_SPD_CHECK_H

#include <vector>

#include "foundations/faults.h"

struct SpdVerdict {
  Fault fault;
  double log_det;  // valid only when fault == fault_none
};

// Judges the p x p matrix at `a` (column-major): finite, symmetric to
// rounding, positive definite. Symmetry is judged entry by entry against
// sqrt(a_ii a_jj), and definiteness on the correlation scale (each Cholesky
// pivot against its own diagonal entry), so that X -> D X D with any positive
// diagonal D never changes the verdict. `work` holds p * (p + 1) doubles.
SpdVerdict check_spd(const double* a, int p, double* work);

// Why a finite symmetric matrix is singular to rounding, on the correlation
// scale: the smallest Cholesky pivot relative to its diagonal entry (a pivot
// that vanishes is skipped, so that the ones after it are still judged), the
// numerical rank, the first variable whose pivot vanishes (1-based; 0 when
// none does) and whether its diagonal entry itself is zero, and, when the rank
// is p - 1, the variables of the one (near) linear dependence (1-based).
struct SingularDetail {
  double pivot;
  int rank;
  int variable;
  bool zero_variance;
  std::vector<int> combination;
};
SingularDetail describe_singular(const double* a, int p);

#endif
