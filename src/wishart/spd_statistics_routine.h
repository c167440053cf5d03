// The registered routine of spd_statistics.cpp, declared apart from the
// Armadillo header so that the library's initialisation, which includes R's
// C headers first, can register it.
#ifndef SCATTERSHAPE_WISHART_SPD_STATISTICS_ROUTINE_H
#define SCATTERSHAPE_WISHART_SPD_STATISTICS_ROUTINE_H

// SEXP comes from R's headers, included first by every includer.

extern "C" SEXP _scattershape_spd_statistic(SEXP X, SEXP statistic, SEXP i, SEXP j);

#endif
