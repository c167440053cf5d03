// What the prior-learning objective of either model hands back to R: the sum
// over groups at theta and the hyper-parameters theta stands for.
#ifndef SCATTERSHAPE_PRIOR_OBJECTIVE_H
#define SCATTERSHAPE_PRIOR_OBJECTIVE_H

#include <RcppArmadillo.h>

#include "foundations/curvature.h"
#include "foundations/group_sum.h"

// The hyper-parameters at theta as the objective reports them; mu0 is a
// number for the gamma model, a matrix for the Wishart model.
struct ReportedHyper {
  Rcpp::RObject mu0;
  double kappa;
  double beta;
  double eta;
};

// list(value, gradient, information, mu0, kappa, beta, eta, failure):
// gradient and information NULL unless asked for, failure NULL unless a
// group failed, when it names the group and the cause.
inline Rcpp::List prior_objective_list(const GroupSumResult& result, bool gradient,
                                       const ReportedHyper& hyper) {
  const GroupSum& sum = result.sum;
  Rcpp::RObject grad, info, failure;
  if (!result.failure.empty()) failure = Rcpp::wrap(result.failure);
  if (gradient) {
    grad = Rcpp::NumericVector(sum.score.begin(), sum.score.end());
    info = Rcpp::wrap(sum.information);
  }
  return Rcpp::List::create(Rcpp::Named("value") = sum.value, Rcpp::Named("gradient") = grad,
                            Rcpp::Named("information") = info, Rcpp::Named("mu0") = hyper.mu0,
                            Rcpp::Named("kappa") = hyper.kappa, Rcpp::Named("beta") = hyper.beta,
                            Rcpp::Named("eta") = hyper.eta, Rcpp::Named("failure") = failure);
}

// The curvature of the objective at theta from forward differences of its
// score; score_at(theta) returns the GroupSumResult with the gradient.
template <typename ScoreAt>
Rcpp::List prior_curvature_list(const Rcpp::NumericVector& theta, ScoreAt score_at) {
  const auto gradient = [&](const arma::vec& at) {
    return score_at(Rcpp::NumericVector(at.begin(), at.end())).sum.score;
  };
  const arma::vec at(theta.begin(), theta.size());
  return curvature_summary(forward_difference_hessian(gradient, at, gradient(at)));
}

#endif
