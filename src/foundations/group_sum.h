// The sum over groups that empirical Bayes maximises, shared by both models:
// each group adds its log marginal likelihood and, when asked, its own
// gradient, whose outer products are summed as well. A group that cannot be
// computed at these hyper-parameters makes the whole sum -Inf with a NaN
// gradient, so that an optimiser steps back, and is named in `failure`.
#ifndef SCATTERSHAPE_GROUP_SUM_H
#define SCATTERSHAPE_GROUP_SUM_H

#include <cmath>
#include <exception>
#include <string>

#include <RcppArmadillo.h>

#include "foundations/curvature.h"
#include "foundations/r_memory.h"

struct GroupSumResult {
  GroupSum sum;
  std::string failure;  // empty when every group was computed
};

// The sum at a point where it cannot be computed.
inline GroupSumResult failed_group_sum(arma::uword k, bool gradient, const std::string& why) {
  GroupSumResult out{{R_NegInf, arma::vec(k, arma::fill::zeros), arma::mat(k, k, arma::fill::zeros)},
                     why};
  if (gradient) {
    out.sum.score.fill(R_NaN);
    out.sum.information.fill(R_NaN);
  }
  return out;
}

// per_group(g, score) returns group g's log marginal likelihood and, when
// score is not null, writes its gradient there (k numbers).
template <typename PerGroup>
GroupSumResult sum_over_groups(R_xlen_t groups, arma::uword k, bool gradient,
                               const PerGroup& per_group) {
  double value = 0;
  arma::vec score(k, arma::fill::zeros);
  arma::mat information(k, k, arma::fill::zeros);
  arma::vec group_score(k);
  std::string failure;
  for (R_xlen_t g = 0; g < groups && failure.empty(); ++g) {
    poll_interrupt(g, 8);
    try {
      const double term = per_group(g, gradient ? &group_score : nullptr);
      if (!std::isfinite(term)) {
        failure = "its log marginal likelihood is not finite";
      } else if (gradient && !group_score.is_finite()) {
        failure = "its gradient is not finite";
      } else {
        value += term;
        if (gradient) {
          score += group_score;
          information += group_score * group_score.t();
        }
      }
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!failure.empty()) {
      failure = "group " + std::to_string(g + 1) + ": " + failure;
    }
  }
  if (!std::isfinite(value) && failure.empty()) failure = "the sum over groups is not finite";
  if (!failure.empty()) return failed_group_sum(k, gradient, failure);
  return {{value, score, information}, failure};
}

#endif
