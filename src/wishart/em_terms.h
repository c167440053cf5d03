// EM terms of the Wishart mode finders. mu^-1 is the missing datum: given
// alpha_t it is Wishart, and Q1(alpha | alpha_t) is the alpha-derivative of
// the expected complete-data log posterior under that law; c^t collects the
// part that depends on alpha_t only. Q2 is the alpha-derivative of Q1.
// At alpha = alpha_t, Q1 is the derivative of the matching lfafun.
#ifndef SCATTERSHAPE_WISHART_EM_TERMS_H
#define SCATTERSHAPE_WISHART_EM_TERMS_H

#include <RcppArmadillo.h>

#include "wishart/log_posterior.h"
#include "wishart/statistics.h"

// The proper prior's terms read the log posterior's fixed terms.
double compute_ct(const WishartLogPosterior& f, double alpha_t);
double Q1fun_proper(const WishartLogPosterior& f, double alpha, double alpha_t);
double Q2fun_proper(const WishartLogPosterior& f, double alpha);

// c^t of the improper prior, n (ldet(2 n alpha_t xbar) - p ln 2 - digammap(n alpha_t) - ldetxbarg).
double compute_ct_improper(const WishartStats& stats, double alpha_t);
double Q1fun_improper(const WishartStats& stats, double alpha, double alpha_t);
double Q2fun_improper(double alpha, int n, int p);

// Q1 with c^t already known: c^t does not change within one EM iteration.
double q1_improper_given_ct(double alpha, int n, int p, double ct);
double q1_proper_given_ct(const WishartLogPosterior& f, double alpha, double ct);

double fpfun(double alpha, int p);

#endif
