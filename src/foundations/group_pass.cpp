#include <algorithm>
#include <cmath>
#include <vector>

#include "foundations/group_pass.h"

#include "foundations/checks.h"
#include "foundations/faults.h"
#include "foundations/r_memory.h"
#include "foundations/spd_check.h"

namespace {

// The group of each observation as 0-based indices, checked once.
std::vector<int> group_indices(SEXP group, R_xlen_t n_obs, int n_groups) {
  if (n_groups < 1) Rcpp::stop("n_groups must be >= 1 (got %d)", n_groups);
  if (Rf_isNull(group)) return std::vector<int>(static_cast<std::size_t>(n_obs), 0);
  if (TYPEOF(group) != INTSXP || XLENGTH(group) != n_obs) {
    Rcpp::stop("group must be an integer vector with one entry per observation (%lld)",
               static_cast<long long>(n_obs));
  }
  const int* g = INTEGER(group);
  std::vector<int> index(static_cast<std::size_t>(n_obs));
  for (R_xlen_t i = 0; i < n_obs; ++i) {
    if (g[i] == NA_INTEGER || g[i] < 1 || g[i] > n_groups) {
      Rcpp::stop("group[%lld] must be a whole number in 1..%d", static_cast<long long>(i + 1),
                 n_groups);
    }
    index[static_cast<std::size_t>(i)] = g[i] - 1;
  }
  return index;
}

// How many observations of each group are unusable, and the first few of
// each kind, kept only for the groups that have any (usually none).
const int listed_per_kind = 5;
const int fault_kinds = 10;

struct GroupOffences {
  int count[fault_kinds] = {};
  int positions[fault_kinds][listed_per_kind] = {};
  int kinds[fault_kinds] = {};  // in order of first appearance
  int n_kinds = 0;
};

// The first singular observation of a group and why it is singular.
struct SingularRecord {
  int group, observation;
  SingularDetail detail;
};

// Per-group bookkeeping shared by both models.
struct GroupState {
  Rcpp::IntegerVector n, fault, observation, offenders;
  std::vector<R_xlen_t> first;  // the group's first observation, or -1
  std::vector<char> differs;    // some observation differs from the first
  std::vector<int> slot;        // the group's entry in `offences`, or -1
  std::vector<int> offence_group;
  std::vector<GroupOffences> offences;
  std::vector<SingularRecord> singular;

  // The R vectors first, through the allocation that fails as an exception,
  // so that a failure leaves nothing behind.
  explicit GroupState(int G)
      : n(allocate_integer(G)), fault(allocate_integer(G)), observation(allocate_integer(G)),
        offenders(allocate_integer(G)), first(static_cast<std::size_t>(G), -1),
        differs(static_cast<std::size_t>(G), 0), slot(static_cast<std::size_t>(G), -1) {}

  // Observation n[g] of group g (1-based) is unusable: the group's verdict
  // is its first such observation's, and each is counted by kind.
  void offend(int g, Fault f) {
    if (fault[g] == fault_none) {
      fault[g] = f;
      observation[g] = n[g];
    }
    ++offenders[g];
    int& s = slot[static_cast<std::size_t>(g)];
    if (s < 0) {
      s = static_cast<int>(offences.size());
      offences.emplace_back();
      offence_group.push_back(g);
    }
    GroupOffences& o = offences[static_cast<std::size_t>(s)];
    if (o.count[f] == 0) o.kinds[o.n_kinds++] = f;
    if (o.count[f] < listed_per_kind) o.positions[f][o.count[f]] = n[g];
    ++o.count[f];
  }

  // Faults of the group as a whole, once every observation has been seen.
  void close(int g) {
    if (fault[g] != fault_none) return;
    if (n[g] == 0) fault[g] = fault_bad_count;
    else if (n[g] >= 2 && !differs[g]) fault[g] = fault_all_identical;
  }

  // The offenders as flat vectors, one row per group and kind of fault:
  // group (1-based), fault, count, and `listed` positions each, in order.
  Rcpp::List offence_table() const {
    std::size_t rows = 0, listed = 0;
    for (const GroupOffences& o : offences) {
      rows += static_cast<std::size_t>(o.n_kinds);
      for (int k = 0; k < o.n_kinds; ++k) listed += std::min(o.count[o.kinds[k]], listed_per_kind);
    }
    Rcpp::IntegerVector group = allocate_integer(static_cast<R_xlen_t>(rows));
    Rcpp::IntegerVector kind = allocate_integer(static_cast<R_xlen_t>(rows));
    Rcpp::IntegerVector count = allocate_integer(static_cast<R_xlen_t>(rows));
    Rcpp::IntegerVector shown = allocate_integer(static_cast<R_xlen_t>(rows));
    Rcpp::IntegerVector positions = allocate_integer(static_cast<R_xlen_t>(listed));
    R_xlen_t row = 0, at = 0;
    for (std::size_t i = 0; i < offences.size(); ++i) {
      const GroupOffences& o = offences[i];
      for (int k = 0; k < o.n_kinds; ++k, ++row) {
        const int f = o.kinds[k];
        group[row] = offence_group[i] + 1;
        kind[row] = f;
        count[row] = o.count[f];
        shown[row] = std::min(o.count[f], listed_per_kind);
        for (int j = 0; j < shown[row]; ++j) positions[at++] = o.positions[f][j];
      }
    }
    return Rcpp::List::create(Rcpp::Named("group") = group, Rcpp::Named("fault") = kind,
                              Rcpp::Named("count") = count, Rcpp::Named("listed") = shown,
                              Rcpp::Named("positions") = positions);
  }

  // The first singular observation of each group that has one: its
  // smallest relative pivot, numerical rank, the first variable whose pivot
  // vanishes (and whether it has no variance), and the variables of the
  // dependence when there is exactly one (`size` of them in `combination`).
  Rcpp::List singular_table() const {
    const R_xlen_t rows = static_cast<R_xlen_t>(singular.size());
    std::size_t total = 0;
    for (const SingularRecord& r : singular) total += r.detail.combination.size();
    Rcpp::IntegerVector group = allocate_integer(rows), obs = allocate_integer(rows),
                        rank = allocate_integer(rows), variable = allocate_integer(rows),
                        zero = allocate_integer(rows), size = allocate_integer(rows),
                        combination = allocate_integer(static_cast<R_xlen_t>(total));
    Rcpp::NumericVector pivot = allocate_numeric(rows);
    R_xlen_t at = 0;
    for (R_xlen_t i = 0; i < rows; ++i) {
      const SingularRecord& r = singular[static_cast<std::size_t>(i)];
      group[i] = r.group + 1;
      obs[i] = r.observation;
      pivot[i] = r.detail.pivot;
      rank[i] = r.detail.rank;
      variable[i] = r.detail.variable;
      zero[i] = r.detail.zero_variance;
      size[i] = static_cast<int>(r.detail.combination.size());
      for (int v : r.detail.combination) combination[at++] = v;
    }
    return Rcpp::List::create(Rcpp::Named("group") = group, Rcpp::Named("observation") = obs,
                              Rcpp::Named("pivot") = pivot, Rcpp::Named("rank") = rank,
                              Rcpp::Named("variable") = variable,
                              Rcpp::Named("zero_variance") = zero, Rcpp::Named("size") = size,
                              Rcpp::Named("combination") = combination);
  }
};

}  // namespace

Rcpp::List wishart_group_pass(const arma::cube& X, SEXP group, int n_groups, bool log_dets) {
  const int p = static_cast<int>(X.n_rows);
  if (p < 1 || X.n_cols != X.n_rows) {
    Rcpp::stop("X must be a p x p x n array with p >= 1 (got %d x %d)", p,
               static_cast<int>(X.n_cols));
  }
  const R_xlen_t N = static_cast<R_xlen_t>(X.n_slices);
  const std::vector<int> index = group_indices(group, N, n_groups);
  const int G = n_groups;
  const std::size_t pp = static_cast<std::size_t>(p) * p;

  GroupState state(G);
  Rcpp::NumericVector xbar = allocate_cube(p, G);
  std::fill(xbar.begin(), xbar.end(), 0.0);
  Rcpp::NumericVector ldetxbarg = allocate_numeric(G);
  std::fill(ldetxbarg.begin(), ldetxbarg.end(), 0.0);
  Rcpp::NumericVector log_det = log_dets ? allocate_numeric(N) : Rcpp::NumericVector(0);
  std::vector<double> work(pp + static_cast<std::size_t>(p));

  for (R_xlen_t i = 0; i < N; ++i) {
    poll_interrupt(static_cast<long long>(i), 14);
    const int g = index[static_cast<std::size_t>(i)];
    ++state.n[g];
    const double* slice = X.slice_memptr(static_cast<arma::uword>(i));
    const SpdVerdict verdict = check_spd(slice, p, work.data());
    if (log_dets) log_det[i] = verdict.fault == fault_none ? verdict.log_det : NA_REAL;
    if (verdict.fault != fault_none) {
      if (verdict.fault == fault_singular &&
          (state.slot[static_cast<std::size_t>(g)] < 0 ||
           state.offences[static_cast<std::size_t>(state.slot[static_cast<std::size_t>(g)])]
                   .count[fault_singular] == 0)) {
        state.singular.push_back({g, state.n[g], describe_singular(slice, p)});
      }
      state.offend(g, verdict.fault);
      continue;
    }
    if (state.fault[g] != fault_none) continue;
    ldetxbarg[g] += verdict.log_det;
    double* sum = &xbar[static_cast<std::size_t>(g) * pp];
    for (std::size_t k = 0; k < pp; ++k) sum[k] += slice[k];
    // Exact comparison with the group's first observation (0 == -0); it
    // normally stops at the first entry.
    R_xlen_t& first = state.first[static_cast<std::size_t>(g)];
    if (first < 0) {
      first = i;
    } else if (!state.differs[static_cast<std::size_t>(g)]) {
      const double* reference = X.slice_memptr(static_cast<arma::uword>(first));
      for (std::size_t k = 0; k < pp; ++k) {
        if (slice[k] != reference[k]) {
          state.differs[static_cast<std::size_t>(g)] = 1;
          break;
        }
      }
    }
  }

  std::vector<int> overflowed;
  for (int g = 0; g < G; ++g) {
    state.close(g);
    double* mean = &xbar[static_cast<std::size_t>(g) * pp];
    if (state.fault[g] != fault_none) {
      std::fill(mean, mean + pp, NA_REAL);
      ldetxbarg[g] = NA_REAL;
      continue;
    }
    const double count = state.n[g];
    // Summed in observation order, then divided, as the mean of a cube is.
    bool finite = true;
    for (std::size_t k = 0; k < pp; ++k) {
      mean[k] /= count;
      finite = finite && std::isfinite(mean[k]);
    }
    if (!finite) overflowed.push_back(g);
    ldetxbarg[g] /= count;
  }
  if (!overflowed.empty()) {
    // Sums beyond the largest double: running means for those groups, as the
    // cube mean falls back to.
    std::vector<char> redo(static_cast<std::size_t>(G), 0);
    std::vector<int> seen(static_cast<std::size_t>(G), 0);
    for (int g : overflowed) {
      redo[static_cast<std::size_t>(g)] = 1;
      std::fill(&xbar[static_cast<std::size_t>(g) * pp],
                &xbar[static_cast<std::size_t>(g) * pp] + pp, 0.0);
    }
    for (R_xlen_t i = 0; i < N; ++i) {
      const int g = index[static_cast<std::size_t>(i)];
      if (!redo[static_cast<std::size_t>(g)]) continue;
      const double k1 = ++seen[static_cast<std::size_t>(g)];
      const double* slice = X.slice_memptr(static_cast<arma::uword>(i));
      double* mean = &xbar[static_cast<std::size_t>(g) * pp];
      for (std::size_t k = 0; k < pp; ++k) mean[k] += (slice[k] - mean[k]) / k1;
    }
  }

  Rcpp::List result = Rcpp::List::create(
      Rcpp::Named("n") = state.n, Rcpp::Named("xbar") = xbar,
      Rcpp::Named("ldetxbarg") = ldetxbarg, Rcpp::Named("fault") = state.fault,
      Rcpp::Named("observation") = state.observation);
  if (log_dets) result["log_det"] = log_det;
  result["offenders"] = state.offenders;
  result["offences"] = state.offence_table();
  result["singular"] = state.singular_table();
  return result;
}

Rcpp::List gamma_group_pass(const Rcpp::NumericVector& x, SEXP group, int n_groups) {
  const R_xlen_t N = x.size();
  const std::vector<int> index = group_indices(group, N, n_groups);
  const int G = n_groups;
  GroupState state(G);
  Rcpp::NumericVector xbar = allocate_numeric(G);
  std::fill(xbar.begin(), xbar.end(), 0.0);
  Rcpp::NumericVector ldetxbarg = allocate_numeric(G);
  std::fill(ldetxbarg.begin(), ldetxbarg.end(), 0.0);

  for (R_xlen_t i = 0; i < N; ++i) {
    poll_interrupt(static_cast<long long>(i), 16);
    const int g = index[static_cast<std::size_t>(i)];
    ++state.n[g];
    const double v = x[i];
    if (!std::isfinite(v)) {
      state.offend(g, fault_not_finite);
      continue;
    }
    if (v <= 0) {
      state.offend(g, fault_not_positive);
      continue;
    }
    if (state.fault[g] != fault_none) continue;
    // Sums in index order, as the inference driver sums.
    xbar[g] += v;
    ldetxbarg[g] += std::log(v);
    R_xlen_t& first = state.first[static_cast<std::size_t>(g)];
    if (first < 0) first = i;
    else if (v != x[first]) state.differs[static_cast<std::size_t>(g)] = 1;
  }
  std::vector<char> redo;
  for (int g = 0; g < G; ++g) {
    state.close(g);
    if (state.fault[g] != fault_none) {
      xbar[g] = NA_REAL;
      ldetxbarg[g] = NA_REAL;
      continue;
    }
    const double count = state.n[g];
    xbar[g] /= count;
    ldetxbarg[g] /= count;
    if (!std::isfinite(xbar[g])) {
      if (redo.empty()) redo.assign(static_cast<std::size_t>(G), 0);
      redo[static_cast<std::size_t>(g)] = 1;
      xbar[g] = 0;
    }
  }
  if (!redo.empty()) {
    // A sum beyond the largest double: running means for those groups, each
    // step a fraction of a finite difference.
    std::vector<int> seen(static_cast<std::size_t>(G), 0);
    for (R_xlen_t i = 0; i < N; ++i) {
      const int g = index[static_cast<std::size_t>(i)];
      if (!redo[static_cast<std::size_t>(g)]) continue;
      const double k1 = ++seen[static_cast<std::size_t>(g)];
      xbar[g] += (x[i] - xbar[g]) / k1;
    }
  }
  return Rcpp::List::create(Rcpp::Named("n") = state.n, Rcpp::Named("xbar") = xbar,
                            Rcpp::Named("ldetxbarg") = ldetxbarg,
                            Rcpp::Named("fault") = state.fault,
                            Rcpp::Named("observation") = state.observation,
                            Rcpp::Named("offenders") = state.offenders,
                            Rcpp::Named("offences") = state.offence_table());
}
