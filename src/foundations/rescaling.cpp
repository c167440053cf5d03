/*
 * Chooses powers of two for data of extreme size and applies powers of two to the draws of mu in
 * place. Scalar data take one exponent, matrix data one per variable; 0 or an empty vector means
 * no scaling. Both scaling functions check draw by draw, so a throw part way leaves the earlier
 * draws already changed.
 */
#include <cmath>
#include <stdexcept>

#include "foundations/rescaling.h"

int rescaling_exponent(const double* x, std::size_t n) {
  double largest = 0;
  for (std::size_t i = 0; i < n; ++i) largest = std::max(largest, std::fabs(x[i]));
  // Empty and all-zero input end here, as does an infinity. NaN entries never replace the maximum,
  // since comparisons with them are false.
  if (!(largest > 0) || !std::isfinite(largest)) return 0;
  int e = 0;
  // 2^600 is 0.5 x 2^601 and returns 601; 1000 has exponent 10 and returns 0.
  std::frexp(largest, &e);
  return (e > 500 || e < -500) ? e : 0;
}

std::vector<int> equilibrating_exponents(const arma::mat& xbar) {
  bool ordinary = rescaling_exponent(xbar.memptr(), xbar.n_elem) == 0;
  for (arma::uword j = 0; j < xbar.n_rows && ordinary; ++j) {
    // A zero, negative or NaN diagonal entry fails this too.
    ordinary = std::ldexp(xbar(j, j), 500) >= 1;  // the diagonal above 2^-500
  }
  if (ordinary) return std::vector<int>();
  std::vector<int> f(xbar.n_rows, 0);
  for (arma::uword j = 0; j < xbar.n_rows; ++j) {
    const double d = xbar(j, j);
    if (!(d > 0) || !std::isfinite(d)) continue;
    int e = 0;
    std::frexp(d, &e);
    // Half the exponent, because the diagonal is multiplied by 2^(2 f): 2^600 has e = 601, so f =
    // -300 and the entry becomes 1.
    f[j] = -e / 2;
  }
  return f;
}

namespace {

void check_scaled_draw(double d, double back) {
  if (!std::isfinite(d)) {
    throw std::runtime_error("a draw of mu is not finite: the data lie too close to the ends of "
                             "the floating-point range");
  }
  if (!std::isfinite(back) || (back == 0 && d != 0)) {
    throw std::runtime_error("a draw of mu lies outside the range of double precision numbers "
                             "once scaled back to the data: rescale the data");
  }
}

}  // namespace

void scale_matrix_draws_back(Rcpp::NumericVector& draws, int p, const std::vector<int>& f) {
  if (f.empty()) return;
  const R_xlen_t pp = static_cast<R_xlen_t>(p) * p;
  for (R_xlen_t i = 0; i < draws.size(); ++i) {
    const R_xlen_t entry = i % pp;
    const double d = draws[i];
    // Slices are stored by column: with p = 3, entry 5 is row 2, column 1, and takes f[2] + f[1].
    const double back = std::ldexp(d, f[entry % p] + f[entry / p]);
    check_scaled_draw(d, back);
    draws[i] = back;
  }
}

void scale_draws_back(Rcpp::NumericVector& draws, int e, bool positive) {
  for (double& d : draws) {
    if (!std::isfinite(d)) {
      throw std::runtime_error("a draw of mu is not finite: the data lie too close to the ends of "
                               "the floating-point range");
    }
    const double back = e == 0 ? d : std::ldexp(d, e);
    if (!std::isfinite(back) || (back == 0 && (d != 0 || positive))) {
      throw std::runtime_error("a draw of mu lies outside the range of double precision numbers "
                               "once scaled back to the data: rescale the data");
    }
    d = back;
  }
}
