#include "foundations/random_streams.h"

#include <R_ext/Random.h>

void check_streams(const Rcpp::IntegerMatrix& seeds, int groups) {
  if (seeds.nrow() != 7 || seeds.ncol() != groups) {
    Rcpp::stop("seeds must be a 7 x %d integer matrix of L'Ecuyer-CMRG seeds (got %d x %d)",
               groups, seeds.nrow(), seeds.ncol());
  }
  for (int g = 0; g < groups; ++g) {
    // The first entry codes the kinds: uniform 7 (L'Ecuyer-CMRG) + 100 *
    // normal kind + 10000 * sample kind; normal kind 3 (user-supplied) is
    // left out because no user generator may be loaded.
    const int code = seeds(0, g);
    const int normal = (code / 100) % 100;
    if (code == NA_INTEGER || code < 0 || code % 100 != 7 || normal > 5 || normal == 3 ||
        code / 10000 > 1) {
      Rcpp::stop("seeds[, %d] is not a seed of R's L'Ecuyer-CMRG generator", g + 1);
    }
  }
}

void use_stream(const Rcpp::IntegerMatrix& seeds, int g) {
  Rcpp::IntegerVector seed(seeds.column(g).begin(), seeds.column(g).end());
  Rf_defineVar(Rf_install(".Random.seed"), seed, R_GlobalEnv);
  GetRNGstate();
}
