// The .Call entry points: one wrapper per registered routine.
#ifndef SCATTERSHAPE_WRAPPERS_H
#define SCATTERSHAPE_WRAPPERS_H

#include <Rinternals.h>

extern "C" {
SEXP _scattershape_wishart_hello();
SEXP _scattershape_lgammap_export(SEXP a, SEXP p);
SEXP _scattershape_ldet(SEXP A);
SEXP _scattershape_wishart_stats(SEXP X);
}

#endif
