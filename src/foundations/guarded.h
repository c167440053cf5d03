// The protected section shared by the two inference drivers: a failure of the
// computation itself becomes an R warning and list(error = message), and the
// elapsed time is read from a monotonic clock, which no clock adjustment
// during the call can make negative.
#ifndef SCATTERSHAPE_GUARDED_H
#define SCATTERSHAPE_GUARDED_H

#include <chrono>
#include <exception>
#include <string>

#include <RcppArmadillo.h>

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

#endif
