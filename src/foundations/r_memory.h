// What long native loops and large results need from R without letting R
// jump over C++ frames: interrupt polling that unwinds through exceptions,
// and allocation of result vectors whose failure is an exception.
#ifndef SCATTERSHAPE_R_MEMORY_H
#define SCATTERSHAPE_R_MEMORY_H

#include <Rcpp.h>

// Answers a pending Ctrl-C, through an exception that runs every destructor
// on its way to R, once every 2^log2_every iterations (never at iteration 0,
// so that short calls do not pay for it).
inline void poll_interrupt(long long iteration, int log2_every = 12) {
  if (iteration != 0 && (iteration & ((1LL << log2_every) - 1)) == 0) Rcpp::checkUserInterrupt();
}

// An uninitialised numeric vector of length n. When R cannot serve the
// request, R's own message ("cannot allocate vector of size ...") comes back
// as a std::runtime_error, after R has unwound only its own frames.
Rcpp::NumericVector allocate_numeric(R_xlen_t n);

// The same for an integer vector, set to zero.
Rcpp::IntegerVector allocate_integer(R_xlen_t n);

// The same for a character vector (every element "") or a list (every
// element NULL), as R initialises them.
Rcpp::CharacterVector allocate_character(R_xlen_t n);
Rcpp::List allocate_list(R_xlen_t n);

// The same with a dim attribute p x p x n.
Rcpp::NumericVector allocate_cube(int p, int n);

// The same with a dim attribute rows x cols (a matrix, filled column by column).
Rcpp::NumericVector allocate_matrix(int rows, int cols);

// A sampler's two result vectors, mu's (p x p x n, or length n when p = 0)
// first. When the second cannot be served the first is released and
// collected at once, so that a failed request leaves nothing behind.
struct DrawStorage {
  Rcpp::NumericVector mu;
  Rcpp::NumericVector alpha;
};
DrawStorage allocate_draws(int p, int n);

#endif
