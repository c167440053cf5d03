// What the two inference drivers share: the protected section, in which a
// failure of the computation itself becomes an R warning and
// list(error = message); the elapsed time, read from a monotonic clock, which
// no clock adjustment during the call can make negative; and the layout of
// the result.
#ifndef SCATTERSHAPE_DRIVER_SUPPORT_H
#define SCATTERSHAPE_DRIVER_SUPPORT_H

#include <chrono>
#include <exception>
#include <string>

#include <RcppArmadillo.h>

#include "foundations/cover.h"

using SteadyTime = std::chrono::steady_clock::time_point;

double seconds_since(SteadyTime t0);

// Raises the R warning and returns the one-element "error" list.
Rcpp::List failure_list(const std::string& message);

// Runs body(t0) with t0 read just before; any standard exception it throws is
// answered by failure_list.
template <typename Body>
Rcpp::List run_guarded(Body body) {
  const SteadyTime t0 = std::chrono::steady_clock::now();
  std::string message;
  try {
    return body(t0);
  } catch (const std::exception& e) {
    message = e.what();
  }
  return failure_list(message);
}

// list(results, statistics) from the sampler's list, whose draws are placed
// as they are, and the cover it drew under. Stat is a matrix for the Wishart
// model, a number for the gamma model.
template <typename Stat>
Rcpp::List inference_result(const Rcpp::List& sample, const Cover& cover, const Stat& xbar,
                            const Stat& muhat, double ldetxbarg, double elapsed_seconds) {
  const Rcpp::List statistics = Rcpp::List::create(
      Rcpp::Named("xbar") = xbar, Rcpp::Named("muhat") = muhat,
      Rcpp::Named("log_det_geometric_mean") = ldetxbarg,
      Rcpp::Named("cover_shape") = cover.nu_star, Rcpp::Named("cover_rate") = cover.lambda,
      Rcpp::Named("elapsed_seconds") = elapsed_seconds);
  const Rcpp::List results = Rcpp::List::create(
      Rcpp::Named("alpha_samples") = sample["alpha_sample"],
      Rcpp::Named("mu_samples") = sample["mu_sample"], Rcpp::Named("ahat") = cover.ahat,
      Rcpp::Named("theoretical_acpt_rate") = sample["theoretical_acpt_rate"],
      Rcpp::Named("empirical_acpt_rate") = sample["empirical_acpt_rate"]);
  return Rcpp::List::create(Rcpp::Named("results") = results,
                            Rcpp::Named("statistics") = statistics);
}

#endif
