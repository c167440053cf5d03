// The gamma model (p = 1): each observation is gamma with shape alpha and
// mean mu. Log marginal posterior of alpha and the EM score term Q1.
#ifndef SCATTERSHAPE_GAMMA_LOG_POSTERIOR_H
#define SCATTERSHAPE_GAMMA_LOG_POSTERIOR_H

// beta = 0, eta = 1, kappa = 0: the improper prior, whose hyper-parameters
// go unchecked.
bool is_improper_gamma_prior(double beta, double eta, double kappa);

// n xbar + kappa mu0. With kappa = 0 the prior mean carries no weight and is
// left out, so that an unchecked mu0 (0, Inf, NaN) cannot reach the result.
double gamma_weighted_sum(int n, double xbar, double kappa, double mu0);

// muhat = (n xbar + kappa mu0) / (n + kappa).
double gamma_muhat(int n, double xbar, double kappa, double mu0);

// ln(muhat / mu0) kappa, the prior mean's share of the rate; 0 when kappa = 0.
double gamma_prior_rate_term(double muhat, double kappa, double mu0);

// lambda = n (ln muhat - ldetxbarg) + beta eta + kappa ln(muhat / mu0): the
// coefficient of -alpha in log f and the rate of the covering density.
double gamma_lambda(int n, double xbar, double ldetxbarg, double beta, double eta, double kappa,
                    double mu0);

// log f(alpha) for validated arguments, with everything that does not depend
// on alpha computed once: the target of the sampler and the integrand of the
// acceptance rate. Gives lfafun_gamma's value to the last bit.
struct GammaLogPosterior {
  double N;
  double M;  // N + kappa
  double beta;
  double kappa;
  double lambda;
  double log_N;
  double log_M;
  double log_kappa;

  double operator()(double alpha) const;
  // The same with ln(alpha) already known (the sampler shares it with its cover).
  double at(double alpha, double log_alpha) const;
};

GammaLogPosterior gamma_log_posterior(int n, double xbar, double ldetxbarg, double beta,
                                      double eta, double kappa, double mu0);

double lfafun_gamma(double alpha, int n, double xbar, double ldetxbarg, double beta, double eta,
                    double kappa, double mu0);
double Q1fun_gamma(double alpha, double alpha_t, int n, double xbar, double ldetxbarg, double beta,
                   double eta, double kappa, double mu0);

// The data checks shared by lfafun_gamma and the mode finder.
void check_gamma_statistics(int n, double xbar, double ldetxbarg);

#endif
