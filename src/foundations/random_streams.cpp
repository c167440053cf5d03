/*
 * Derives one L'Ecuyer-CMRG state per group from a base seed and installs such states in R. A key,
 * given as a number or hashed from a label, says how many streams to jump ahead. keyed_streams
 * checks the base, then multiplies its two three-word components by precomputed matrix powers
 * picked by the key's bits. use_stream checks nothing itself, so check_streams has to come before
 * it.
 */
#include "foundations/random_streams.h"

#include <R_ext/Random.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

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
    // For example 10407 splits into uniform kind 7, normal kind 104 % 100 = 4 and sample kind 1.
    const int normal = (code / 100) % 100;
    if (code == NA_INTEGER || code < 0 || code % 100 != 7 || normal > 5 || normal == 3 ||
        code / 10000 > 1) {
      Rcpp::stop("seeds[, %d] is not a seed of R's L'Ecuyer-CMRG generator", g + 1);
    }
  }
}

void use_stream(const Rcpp::IntegerMatrix& seeds, int g) {
  // GetRNGstate reads .Random.seed from the global environment, so a fresh copy of the column is
  // bound there first; the seeds matrix stays as it was.
  Rcpp::IntegerVector seed(seeds.column(g).begin(), seeds.column(g).end());
  Rf_defineVar(Rf_install(".Random.seed"), seed, R_GlobalEnv);
  GetRNGstate();
}

namespace {

typedef unsigned long long u64;
typedef unsigned __int128 u128;

// The moduli of the two components, 2^32 - 209 and 2^32 - 22853. Results of multiply and apply are
// reduced below them.
const u64 m1 = 4294967087ULL;
const u64 m2 = 4294944443ULL;

// The one-stream jump of the two component recurrences (2^127 steps).
const u64 jump1[3][3] = {{2427906178ULL, 3580155704ULL, 949770784ULL},
                         {226153695ULL, 1230515664ULL, 3580155704ULL},
                         {1988835001ULL, 986791581ULL, 1230515664ULL}};
const u64 jump2[3][3] = {{1464411153ULL, 277697599ULL, 1610723613ULL},
                         {32183930ULL, 1464411153ULL, 1022607788ULL},
                         {2824425944ULL, 32183930ULL, 2093834863ULL}};

struct Matrix3 {
  u64 a[3][3];
};

// x times y modulo m. Factors below 2^32 give products below 2^64, and each is reduced before it
// is added, so the sum of three cannot overflow.
Matrix3 multiply(const Matrix3& x, const Matrix3& y, u64 m) {
  Matrix3 z;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      u128 s = 0;
      for (int k = 0; k < 3; ++k) s += static_cast<u128>(x.a[i][k]) * y.a[k][j] % m;
      z.a[i][j] = static_cast<u64>(s % m);
    }
  }
  return z;
}

// The jumps by 2^i streams, i = 0..63, for one component.
struct JumpPowers {
  Matrix3 power[64];
  JumpPowers(const u64 (&jump)[3][3], u64 m) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) power[0].a[i][j] = jump[i][j];
    }
    // Squaring doubles the jump: power[3] is power[2] times itself, or 8 streams.
    for (int b = 1; b < 64; ++b) power[b] = multiply(power[b - 1], power[b - 1], m);
  }
};

// x times v modulo m. out must not be v itself, because all of v is read again for every row;
// jump_state therefore goes through a temporary.
void apply(const Matrix3& x, const u64 (&v)[3], u64 m, u64 (&out)[3]) {
  for (int i = 0; i < 3; ++i) {
    u128 s = 0;
    for (int k = 0; k < 3; ++k) s += static_cast<u128>(x.a[i][k]) * v[k] % m;
    out[i] = static_cast<u64>(s % m);
  }
}

void check_base(const Rcpp::IntegerVector& base) {
  if (base.size() != 7) Rcpp::stop("the base seed must hold 7 integers (got %d)", base.size());
  // The seed is passed as a one-column matrix so that the base meets the same rules as the seeds
  // of the groups.
  const Rcpp::IntegerMatrix one(7, 1, base.begin());
  check_streams(one, 1);
}

u64 fnv1a(const char* text) {
  u64 h = 14695981039346656037ULL;
  // Reading the bytes as unsigned keeps those of 128 and above from being sign-extended before the
  // exclusive or. The multiplication wraps modulo 2^64, as the hash requires.
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
    h ^= *c;
    h *= 1099511628211ULL;
  }
  return h;
}

}  // namespace

namespace {

// Advances both components by `key` streams, one power of two at a time
// (the powers of one matrix commute).
void jump_state(const JumpPowers& p1, const JumpPowers& p2, const int* base, u64 key, int* out) {
  // R keeps the six state words as signed ints: read and write them as the
  // unsigned 32-bit numbers they are.
  u64 s1[3], s2[3], t[3];
  for (int i = 0; i < 3; ++i) {
    s1[i] = static_cast<std::uint32_t>(base[1 + i]);
    s2[i] = static_cast<std::uint32_t>(base[4 + i]);
  }
  // Key 5, binary 101, applies power[0] and power[2], which is 1 + 4 streams; key 0 leaves the
  // state as it is. The test on b comes first because a shift by 64 is undefined.
  for (int b = 0; b < 64 && (key >> b) != 0; ++b) {
    if (((key >> b) & 1ULL) == 0) continue;
    apply(p1.power[b], s1, m1, t);
    std::copy(t, t + 3, s1);
    apply(p2.power[b], s2, m2, t);
    std::copy(t, t + 3, s2);
  }
  // The kinds word is carried over, so each stream keeps the normal and sample kinds of the base.
  out[0] = base[0];
  for (int i = 0; i < 3; ++i) {
    // Words of 2^31 and above become negative ints: 4294967086 is stored as -210.
    out[1 + i] = static_cast<int>(static_cast<std::uint32_t>(s1[i]));
    out[4 + i] = static_cast<int>(static_cast<std::uint32_t>(s2[i]));
  }
}

template <typename Key>
Rcpp::IntegerMatrix keyed_streams(const Rcpp::IntegerVector& base, R_xlen_t groups, Key key) {
  check_base(base);
  // Both tables are built on the first call and kept for later ones.
  static const JumpPowers p1(jump1, m1);
  static const JumpPowers p2(jump2, m2);
  Rcpp::IntegerMatrix out(7, groups);
  for (R_xlen_t g = 0; g < groups; ++g) {
    jump_state(p1, p2, base.begin(), key(g), &out(0, g));
  }
  return out;
}

}  // namespace

Rcpp::IntegerMatrix streams_for_keys(const Rcpp::IntegerVector& base,
                                     const Rcpp::NumericVector& keys) {
  for (R_xlen_t g = 0; g < keys.size(); ++g) {
    const double k = keys[g];
    // The negated comparison also refuses NaN. Above 2^53 doubles no longer hold every whole
    // number, so different keys could round to the same stream.
    if (!(k >= 0) || k > 9007199254740992.0 || k != std::floor(k)) {
      Rcpp::stop("stream keys must be whole numbers from 0 to 2^53 (key %d is %f)",
                 static_cast<int>(g + 1), k);
    }
  }
  return keyed_streams(base, keys.size(),
                       [&](R_xlen_t g) { return static_cast<u64>(keys[g]); });
}

Rcpp::IntegerMatrix streams_for_labels(const Rcpp::IntegerVector& base,
                                       const Rcpp::CharacterVector& labels) {
  for (R_xlen_t g = 0; g < labels.size(); ++g) {
    // Without this a missing label would be hashed as the text NA and share the stream of a group
    // with that name.
    if (labels[g] == NA_STRING) Rcpp::stop("group label %d is NA", static_cast<int>(g + 1));
  }
  return keyed_streams(base, labels.size(), [&](R_xlen_t g) {
    // A translation may allocate: release it before the next label.
    const void* vmax = vmaxget();
    const u64 key = fnv1a(Rf_translateCharUTF8(labels[g]));
    vmaxset(vmax);
    return key;
  });
}
