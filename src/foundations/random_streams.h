// Per-group random-number streams: each group of a batch draws from its own
// L'Ecuyer-CMRG stream, given as R's seed vector, so that its draws depend
// only on the batch's seed and the group's key (its label, or an index the
// user keeps stable), never on its row, worker or chunk.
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

// 7 x G seeds: stream keys[g] of the generator started at `base` (R's seed
// vector), that is the state advanced by keys[g] x 2^127 steps, as keys[g]
// applications of parallel::nextRNGStream() would give, computed by the
// powers 2^i of the jump matrices modulo m1 and m2. Streams for different
// keys never overlap (2^64 streams of 2^127 draws each). Keys are whole
// numbers in [0, 2^53], given as doubles.
Rcpp::IntegerMatrix streams_for_keys(const Rcpp::IntegerVector& base,
                                     const Rcpp::NumericVector& keys);

// 7 x G seeds keyed by the labels: the key of a label is a 64-bit FNV-1a
// hash of its UTF-8 bytes, so that equal labels draw alike in any table
// (distinct labels share a stream with probability about G^2 / 2^65).
Rcpp::IntegerMatrix streams_for_labels(const Rcpp::IntegerVector& base,
                                       const Rcpp::CharacterVector& labels);

#endif
