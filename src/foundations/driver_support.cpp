#include "foundations/driver_support.h"

double seconds_since(SteadyTime t0) {
  const auto elapsed = std::chrono::steady_clock::now() - t0;
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
         1e9;
}

Rcpp::List failure_list(const std::string& message) {
  Rcpp::List result = Rcpp::List::create(Rcpp::Named("error") = message);
  Rf_warning("%s", message.c_str());
  return result;
}
