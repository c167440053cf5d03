/*
 * Writes a fixed load message through R's own output stream.
 */
#include <Rcpp.h>

#include "foundations/hello.h"

int wishart_hello() {
  Rcpp::Rcout << "scattershape: compiled code loaded successfully." << std::endl;
  return 0;
}
