#include "foundations/driver_support.h"

double seconds_since(SteadyTime t0) {
  const auto elapsed = std::chrono::steady_clock::now() - t0;
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
         1e9;
}

Rcpp::List failure_list(const std::string& message) {
  Rcpp::List result = Rcpp::List::create(Rcpp::Named("error") = message);
  // R's warning() under unwind protection: when a handler or options(warn = 2)
  // turns the warning into a jump, it continues as a C++ exception, so every
  // destructor (the random-number scope's among them) runs before R resumes it.
  const Rcpp::Language call("warning", message);
  Rcpp::Rcpp_fast_eval(call, R_BaseEnv);
  return result;
}
