/*
 * Derives standard errors from a Hessian by inverting its negative.
 */
#include "foundations/curvature.h"

Rcpp::List curvature_summary(const arma::mat& hessian) {
  arma::vec se(hessian.n_rows);
  arma::mat covariance;
  const arma::mat information = -hessian;
  // The order matters: covariance is read only after inv_sympd has succeeded on finite entries.
  if (hessian.is_finite() && arma::inv_sympd(covariance, information) &&
      arma::all(covariance.diag() > 0)) {
    se = arma::sqrt(covariance.diag());
  } else {
    se.fill(R_NaN);
  }
  return Rcpp::List::create(Rcpp::Named("hessian") = hessian,
                            Rcpp::Named("se") = Rcpp::NumericVector(se.begin(), se.end()));
}
