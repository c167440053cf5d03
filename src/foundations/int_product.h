// Integer products named by the formulas (n p, p (p + 1)(n + 1), ...) taken in
// 64 bits and handed on as doubles: n and p come from R as 32-bit ints, and
// their product may not fit.
#ifndef SCATTERSHAPE_INT_PRODUCT_H
#define SCATTERSHAPE_INT_PRODUCT_H

inline double int_product(long long a, long long b) { return static_cast<double>(a * b); }
inline double int_product(long long a, long long b, long long c) {
  return static_cast<double>(a * b * c);
}

#endif
