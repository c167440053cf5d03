// Per-group random-number streams: each group of a batch draws from its own
// L'Ecuyer-CMRG stream, given as R's seed vector, so that its draws depend
// only on the batch's seed and the group's position, never on which worker
// or chunk fits it.
#ifndef SCATTERSHAPE_RANDOM_STREAMS_H
#define SCATTERSHAPE_RANDOM_STREAMS_H

#include <RcppArmadillo.h>

// Stops unless every column of `seeds` is a seed vector of R's
// L'Ecuyer-CMRG generator (7 integers, the first naming the kinds), so that
// switching to it can never raise an R error past C++ frames.
void check_streams(const Rcpp::IntegerMatrix& seeds, int groups);

// Makes column `g` of `seeds` R's generator state (inside a random-number
// scope, which stores the state back on the way out).
void use_stream(const Rcpp::IntegerMatrix& seeds, int g);

#endif
