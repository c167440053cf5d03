// The mode of the log marginal posterior of alpha and the covering Gamma
// density centred there. A mode finder returns a Mode; the sampler, the
// acceptance rate and the reported statistics read the Cover, whose shape
// 1 + ahat * lambda puts the Gamma density's mode at ahat.
#ifndef SCATTERSHAPE_COVER_H
#define SCATTERSHAPE_COVER_H

struct Mode {
  double ahat;   // the posterior mode of alpha
  double mxlfa;  // the log marginal posterior there
};

struct Cover {
  double ahat;
  double mxlfa;
  double lambda;   // rate of the Gamma density
  double nu_star;  // its shape
};

inline Cover cover_at(const Mode& mode, double lambda) {
  return {mode.ahat, mode.mxlfa, lambda, 1 + mode.ahat * lambda};
}

#endif
