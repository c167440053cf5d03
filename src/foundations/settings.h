// How a fit runs, as opposed to what it fits: the number of draws, the mode
// finder's tolerance and iteration limits, whether it traces its iterations,
// and how the sampler draws its proposals. Built once at the interface (or
// at the top of a batch), checked there, and read by const reference.
#ifndef SCATTERSHAPE_SETTINGS_H
#define SCATTERSHAPE_SETTINGS_H

// How proposals are drawn from the covering Gamma density truncated to
// alpha > (p - 1)/2: by inverting its distribution function above the mass
// below the bound (one uniform a proposal, the reference generator), or
// drawn untruncated and kept above the bound (faster per proposal; a draw
// below the bound is a rejection).
enum class Proposal { inversion, direct };

struct FitSettings {
  int nsamp;        // accepted draws wanted
  double tol;       // the mode finder's change test
  int max_em_iter;  // EM iterations
  int max_nr_iter;  // Newton steps per M-step (the Wishart mode finder's)
  bool verbose;     // one trace line per EM iteration
  Proposal proposal;
};

#endif
