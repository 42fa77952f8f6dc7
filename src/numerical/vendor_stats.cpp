// Stand-in for the vendor statistics library: a process-global xoshiro256** generator whose
// four 64-bit state words are the saved table, deviates from the standard library's
// distributions (constructed afresh by every call, so that the state alone fixes what
// follows), distribution functions from Boost.Math.
#include "numerical/vendor_stats.h"

#include <boost/math/distributions/beta.hpp>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>

#include "numerical/containers.h"

namespace {

// Outside the domain: NaN; at a pole or on overflow: infinity. Nothing throws.
using Policy = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::errno_on_error>,
    boost::math::policies::pole_error<boost::math::policies::errno_on_error>,
    boost::math::policies::overflow_error<boost::math::policies::errno_on_error>,
    boost::math::policies::evaluation_error<boost::math::policies::errno_on_error>,
    boost::math::policies::promote_double<false>>;

const char kMsgOption[] = ".../vendor_stats/imsls_random_option(): only generator option 7 is available";
const char kMsgTable[] =
    ".../vendor_stats/imsls_random_GFSR_table_set(): table must be created and hold a state saved by imsls_random_GFSR_table_get";
const char kMsgTableGet[] = ".../vendor_stats/imsls_random_GFSR_table_get(): table address must be given";
const char kMsgCall[] =
    ".../vendor_stats/imsls_d_random(): a count of at least 0, the option IMSLS_RETURN_USER and an output array must be given";
const char kMsgParameter[] =
    ".../vendor_stats/imsls_d_random(): shape, degrees of freedom and standard deviation must be non-negative numbers";

// xoshiro256** (Blackman and Vigna): 256 bits of state, period 2^256 - 1.
class Generator {
 public:
  using result_type = std::uint64_t;
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }

  void seed(int seed) {
    std::uint64_t x = static_cast<std::uint32_t>(seed);
    for (auto &word : s_) word = splitmix(x);
  }
  result_type operator()() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9, t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }
  // Uniform in (0, 1): the top 53 bits, offset by half a step. The largest of them,
  // 2^53 - 1 + 0.5, rounds to 2^53; it gives the largest double below 1 instead.
  double uniform() {
    const double u = ((double)((*this)() >> 11) + 0.5) * 0x1.0p-53;
    return u < 1.0 ? u : 0x1.fffffffffffffp-1;
  }

  void save(int *table) const {
    for (int k = 0; k < 4; k++) {
      table[2 * k] = static_cast<int>(static_cast<std::uint32_t>(s_[k]));
      table[2 * k + 1] = static_cast<int>(static_cast<std::uint32_t>(s_[k] >> 32));
    }
  }
  bool restore(const int *table) {
    std::uint64_t s[4];
    for (int k = 0; k < 4; k++)
      s[k] = static_cast<std::uint32_t>(table[2 * k]) |
             (static_cast<std::uint64_t>(static_cast<std::uint32_t>(table[2 * k + 1])) << 32);
    if ((s[0] | s[1] | s[2] | s[3]) == 0) return false;  // the one state the generator never leaves
    for (int k = 0; k < 4; k++) s_[k] = s[k];
    return true;
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  static std::uint64_t splitmix(std::uint64_t &x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::uint64_t s_[4];
};

static_assert(IMSLS_GFSR_TABLE_LENGTH == 8, "four 64-bit words in 32-bit ints");

struct Library {
  Generator generator;
  int seed = 1;
  int table[IMSLS_GFSR_TABLE_LENGTH] = {};  // the state last handed out by table_get
  Library() { generator.seed(seed); }
};

Library &library() {
  static Library lib;
  return lib;
}

void check_call(int n, int option, const double *x) {
  if (n < 0 || option != IMSLS_RETURN_USER || (n > 0 && !x)) fn_DisplayError(kMsgCall);
}
void check_parameter(double v) {
  if (!(v >= 0.0)) fn_DisplayError(kMsgParameter);
}

// n deviates of dist into x; a fresh distribution per call keeps no cache between calls.
template <class Dist> void fill(int n, double *x, Dist dist) {
  Generator &g = library().generator;
  for (int k = 0; k < n; k++) x[k] = dist(g);
}

}  // namespace

//---------------------------------------------------------------- generator state

void imsls_random_option(int generator_option) {
  if (generator_option != 7) fn_DisplayError(kMsgOption);
}

void imsls_random_seed_set(int seed) {
  library().seed = seed;
  library().generator.seed(seed);
}

int imsls_random_seed_get(void) { return library().seed; }

void imsls_random_GFSR_table_get(int **table, int /*end*/) {
  if (!table) fn_DisplayError(kMsgTableGet);
  library().generator.save(library().table);
  *table = library().table;
}

void imsls_random_GFSR_table_set(const int *table) {
  if (!table || !library().generator.restore(table)) fn_DisplayError(kMsgTable);
}

//---------------------------------------------------------------- deviates

void imsls_d_random_uniform(int n_random, int option, double *x, int /*end*/) {
  check_call(n_random, option, x);
  Generator &g = library().generator;
  for (int k = 0; k < n_random; k++) x[k] = g.uniform();
}

void imsls_d_random_normal(int n_random, int option, double *x, int /*end*/) {
  check_call(n_random, option, x);
  fill(n_random, x, std::normal_distribution<double>(0.0, 1.0));
}

void imsls_d_random_lognormal(int n_random, double mean, double std, int option, double *x, int /*end*/) {
  check_call(n_random, option, x);
  check_parameter(std);
  fill(n_random, x, std::normal_distribution<double>(0.0, 1.0));
  for (int k = 0; k < n_random; k++) x[k] = std::exp(mean + std * x[k]);
}

void imsls_d_random_gamma(int n_random, double a, int option, double *x, int /*end*/) {
  check_call(n_random, option, x);
  check_parameter(a);
  if (a == 0.0) {  // the degenerate distribution at 0
    for (int k = 0; k < n_random; k++) x[k] = 0.0;
    return;
  }
  fill(n_random, x, std::gamma_distribution<double>(a, 1.0));
}

void imsls_d_random_chi_squared(int n_random, double df, int option, double *x, int /*end*/) {
  check_call(n_random, option, x);
  check_parameter(df);
  if (df == 0.0) {
    for (int k = 0; k < n_random; k++) x[k] = 0.0;
    return;
  }
  fill(n_random, x, std::chi_squared_distribution<double>(df));
}

//---------------------------------------------------------------- distribution functions

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
}

double imsls_d_chi_squared_inverse_cdf(double p, double df) {
  if (!(df > 0.0) || !(p >= 0.0 && p <= 1.0)) return kNaN;
  return boost::math::quantile(boost::math::chi_squared_distribution<double, Policy>(df), p);
}

double imsls_d_normal_cdf(double x) {
  if (std::isnan(x)) return kNaN;
  return boost::math::cdf(boost::math::normal_distribution<double, Policy>(), x);
}

double imsls_d_normal_inverse_cdf(double p) {
  if (!(p >= 0.0 && p <= 1.0)) return kNaN;
  if (p == 0.0) return -std::numeric_limits<double>::infinity();
  if (p == 1.0) return std::numeric_limits<double>::infinity();
  return boost::math::quantile(boost::math::normal_distribution<double, Policy>(), p);
}

double imsls_d_beta_inverse_cdf(double p, double pin, double qin) {
  if (!(pin > 0.0 && qin > 0.0) || !(p >= 0.0 && p <= 1.0)) return kNaN;
  return boost::math::quantile(boost::math::beta_distribution<double, Policy>(pin, qin), p);
}

// +inf at 0 and the negative integers.
double imsl_d_log_gamma(double x) { return std::lgamma(x); }

namespace {

// lgamma(x) - ((x - 0.5) log x - x + log sqrt(2 pi)), Stirling's series, for x >= 10
// (truncation below 2e-18 there).
double stirling_correction(double x) {
  static const double c[] = {1.0 / 12.0,         -1.0 / 360.0, 1.0 / 1260.0, -1.0 / 1680.0,
                             1.0 / 1188.0,       -691.0 / 360360.0, 1.0 / 156.0, -3617.0 / 122400.0};
  const double r = 1.0 / x, r2 = r * r;
  double sum = 0.0;
  for (int k = 7; k >= 0; --k) sum = sum * r2 + c[k];
  return sum * r;
}

const double kLogSqrt2Pi = 0.91893853320467274178;

}  // namespace

// With one argument large, lgamma(a) + lgamma(b) - lgamma(a + b) would cancel the digits
// that lgamma of the large one carries above the result; the large parts are therefore
// combined in closed form and only the Stirling corrections are subtracted.
double imsl_d_log_beta(double x, double y) {
  if (!(x > 0.0 && y > 0.0)) return kNaN;
  const double p = std::fmin(x, y), q = std::fmax(x, y);
  if (std::isinf(q)) return -std::numeric_limits<double>::infinity();
  const double ratio = p / (p + q);
  if (p >= 10.0) {
    const double corr = stirling_correction(p) + stirling_correction(q) - stirling_correction(p + q);
    return -0.5 * std::log(q) + kLogSqrt2Pi + corr + (p - 0.5) * std::log(ratio) + q * std::log1p(-ratio);
  }
  if (q >= 10.0) {
    const double corr = stirling_correction(q) - stirling_correction(p + q);
    return imsl_d_log_gamma(p) + corr + p - p * std::log(p + q) + (q - 0.5) * std::log1p(-ratio);
  }
  return imsl_d_log_gamma(p) + imsl_d_log_gamma(q) - imsl_d_log_gamma(p + q);
}
