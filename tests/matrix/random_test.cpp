// The generator against an independently written minimal-standard generator and shuffle,
// the special functions against closed forms and tables, and the deviates and random
// matrices against their distributions and defining properties on large samples.
#include "matrix/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "error/error.h"
#include "matrix/matrix.h"
#include "support/child_process.h"
#include "support/dense_reference.h"
#include "support/leibniz.h"
#include "support/dense_rows.h"
#include "support/records.h"

namespace {

// ---------------------------------------------------------------------------------------
// Reference generator: Park and Miller's minimal standard stepped with a 64-bit product,
// behind a Bays-Durham table of 32 entries filled after 8 warm-up steps.

int64_t MinimalStandardStep(int64_t s) { return 16807 * s % 2147483647; }

// The state stays within 1 to 2147483646 when the seed does, so the 64-bit product in the step
// cannot overflow. last_ holds the previous raw output and picks the table entry that the next
// call hands out.
class ReferenceGenerator {
 public:
  explicit ReferenceGenerator(int64_t seed) : state_(seed) {
    for (int i = 0; i < 8; i++) state_ = MinimalStandardStep(state_);
    // Filled from the top down, so entry 0 holds the newest state, and that entry chooses the
    // first slot.
    for (int i = 31; i >= 0; i--) table_[i] = state_ = MinimalStandardStep(state_);
    last_ = table_[0];
  }
  double Uniform() {
    state_ = MinimalStandardStep(state_);
    // 67108864 is 2^26 and the raw values are below 2^31, so the slot lies in 0 to 31; the largest
    // value, 2147483646, gives 31.
    int64_t slot = last_ / 67108864;
    // The old entry must be read before the new state replaces it: the number handed out is an
    // earlier state, not the one just computed.
    last_ = table_[slot];
    table_[slot] = state_;
    // The factor is 1/2147483647. The largest state would give about 0.9999999995, which the cap
    // lowers to 0.99999988; the smallest gives a value above 0.
    return std::min(last_ * 4.656612875245797e-10, 0.99999988);
  }
  // The polar method: (the value returned first, the value cached for the next call).
  std::pair<double, double> NormalPair() {
    double x1, x2, r;
    do {
      // x1 takes the earlier uniform and x2 the later one. A rejected point costs two uniforms, so
      // the number of generator steps per pair varies and a replay must follow the same
      // rejections.
      x1 = 2.0 * Uniform() - 1.0;
      x2 = 2.0 * Uniform() - 1.0;
      r = x1 * x1 + x2 * x2;
    } while (r >= 1.0);
    // One factor serves both halves: r = 0.5 gives sqrt(-2 ln 0.5 / 0.5), about 1.665.
    double f = std::sqrt(-2.0 * std::log(r) / r);
    return {x2 * f, x1 * f};
  }
  int64_t state() const { return state_; }

 private:
  int64_t state_;
  int64_t table_[32];
  int64_t last_;
};

// Seeds the library's generator after making sure that no normal value is cached from an
// earlier draw, so that its normal draws can be replayed from the reference.
void FreshSeed(int seed) {
  // The cache cannot be queried, so it is inferred from the uniforms. With a cached half, the
  // normal call uses no uniform and the next one equals the first of seed 1; otherwise a pair is
  // drawn, the uniform differs, and one more normal call empties the cache. This relies on
  // reseeding leaving the cache alone.
  kb_initialize_generator(1);
  double first = kb_uniform_rnd();
  kb_initialize_generator(1);
  kb_gaussian_rnd();
  if (kb_uniform_rnd() != first) kb_gaussian_rnd();  // a pair was drawn: take its cached half
  kb_initialize_generator(seed);
}

// Largest distance between the empirical and the given distribution function.
double KolmogorovSmirnov(std::vector<double> sample, const std::function<double(double)> &cdf) {
  // The sample is passed by value, so sorting leaves the caller's draws in their original order.
  std::sort(sample.begin(), sample.end());
  const double n = static_cast<double>(sample.size());
  double d = 0.0;
  for (size_t i = 0; i < sample.size(); i++) {
    double f = cdf(sample[i]);
    // The empirical function jumps from i/n to (i+1)/n at each point, so both sides of the step
    // are measured. With n = 4, i = 1 and f = 0.6 they give -0.1 and 0.35, and 0.35 counts.
    d = std::max({d, (i + 1) / n - f, f - i / n});
  }
  return d;
}
// The 0.1% critical value of the statistic.
double KSCritical(size_t n) { return 1.95 / std::sqrt(static_cast<double>(n)); }

std::vector<double> Sample(size_t n, const std::function<double()> &draw) {
  std::vector<double> s(n);
  for (double &v : s) v = draw();
  return s;
}

// Needs at least two values, because the variance divides by n - 1. The mean may be off by five of
// its standard errors, the variance by 3% of its expected value.
void ExpectMoments(const std::vector<double> &s, double mean, double variance) {
  double m = 0.0;
  for (double v : s) m += v;
  m /= s.size();
  double v2 = 0.0;
  for (double v : s) v2 += (v - m) * (v - m);
  v2 /= s.size() - 1;
  const double n = static_cast<double>(s.size());
  EXPECT_NEAR(m, mean, 5.0 * std::sqrt(variance / n));
  EXPECT_NEAR(v2 / variance, 1.0, 0.03);
}

double MaxDiff(const std::vector<double> &a, const std::vector<double> &b) {
  // Vectors of different length are infinitely far apart, so a size mismatch fails any finite
  // tolerance instead of comparing only the common part.
  double m = a.size() == b.size() ? 0.0 : INFINITY;
  for (size_t i = 0; i < a.size() && i < b.size(); i++) m = std::fmax(m, std::fabs(a[i] - b[i]));
  return m;
}

// Using erfc rather than 1 + erf keeps the digits of the lower tail, where the result is tiny.
double NormalCdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// P(a, x) in closed form for an integer or half-integer shape a.
double RegularisedGammaClosedForm(double a, double x) {
  if (x <= 0.0) return 0.0;
  double sum = 0.0;
  // For an integer shape, P = 1 - e^-x times the sum of x^j/j! for j below a. With a = 3 and x = 2
  // the terms are 1, 2 and 2, so P = 1 - 5e^-2, about 0.323.
  if (a == std::floor(a)) {
    double term = 1.0;
    for (int j = 0; j < a; j++) {
      sum += term;
      term *= x / (j + 1);
    }
    return 1.0 - std::exp(-x) * sum;
  }
  // The half-integer case starts from erf(sqrt(x)), which is the whole answer for a = 0.5 as the
  // loop then adds nothing. For a = 2.5 it adds two terms, j = 0 and 1. Other fractional shapes
  // must not be passed in.
  for (int j = 0; j + 0.5 < a; j++) sum += std::pow(x, j + 0.5) / std::tgamma(j + 1.5);
  return std::erf(std::sqrt(x)) - std::exp(-x) * sum;
}

class Random : public ::testing::Test {
 protected:
  // As a fixture member, the guard is built before each test body and destroyed after it, even
  // when an ASSERT leaves the body early.
  QuietErrors guard_;
};

// ---------------------------------------------------------------------------------------
// The generator

TEST(RandomGenerator, UnseededProgramDrawsTheSequenceOfSeedOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, never seeded
  const double expected = ReferenceGenerator(1).Uniform();
  // The draw and the comparison both run in the child, which can only report through its exit
  // status, hence the 0 or 1.
  EXPECT_EXIT(std::exit(kb_uniform_rnd() == expected ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(RandomGenerator, UnderlyingGeneratorIsTheMinimalStandard) {
  int64_t s = 1;
  for (int i = 0; i < 10000; i++) s = MinimalStandardStep(s);
  // An ASSERT, because comparing the library with a faulty reference step would prove nothing.
  ASSERT_EQ(s, 1043618065) << "the reference itself";

  // Seeding and the table take 40 steps, the first draw one more, each later draw one.
  kb_initialize_generator(1);
  for (int i = 0; i < 10000 - 40; i++) kb_uniform_rnd();
  EXPECT_EQ(kb_get_generator_seed(), 1043618065);
}

TEST(RandomGenerator, DrawsMatchTheReferenceShuffle) {
  for (int seed : {1, 5, 42, 123456789, 2147483646}) {
    SCOPED_TRACE(seed);
    ReferenceGenerator ref(seed);
    // Seeding returns the stored seed, which is kept negative until the first draw; from then on
    // the stored value is the positive state.
    EXPECT_EQ(kb_initialize_generator(seed), -seed);
    for (int i = 0; i < 5000; i++) {
      ASSERT_EQ(kb_uniform_rnd(), ref.Uniform()) << "draw " << i;
      // The value drawn comes out of the table while the state is the step just made, so checking
      // both separates a shuffling error from a stepping error.
      ASSERT_EQ(kb_get_generator_seed(), ref.state());
    }
    // A negative seed is the same seed.
    ReferenceGenerator again(seed);
    EXPECT_EQ(kb_initialize_generator(-seed), -seed);
    for (int i = 0; i < 100; i++) ASSERT_EQ(kb_uniform_rnd(), again.Uniform());
  }
}

TEST(RandomGenerator, ExtremeSeedsNeverStartFromStateZero) {
  // INT_MAX is the modulus itself: its product modulo 2147483647 is 0, and a zero state would stay
  // 0 on every later step. INT_MIN has no positive counterpart in an int.
  for (int seed : {INT_MAX, -INT_MAX, INT_MIN}) {
    SCOPED_TRACE(seed);
    int stored = kb_initialize_generator(seed);
    EXPECT_LT(stored, 0);
    EXPECT_EQ(kb_get_generator_seed(), stored);
    // The reference starts from whatever seed the library stored, so the test does not fix how
    // extreme seeds are mapped. Widening before the negation keeps it from overflowing.
    ReferenceGenerator ref(-static_cast<int64_t>(stored));
    double lo = 1.0, hi = 0.0;
    for (int i = 0; i < 1000; i++) {
      double u = kb_uniform_rnd();
      ASSERT_EQ(u, ref.Uniform());
      lo = std::min(lo, u);
      hi = std::max(hi, u);
    }
    EXPECT_GT(lo, 0.0);
    // A healthy generator misses the lowest hundredth in 1000 draws with a chance of 0.99^1000,
    // about 4 in 100000.
    EXPECT_LT(lo, 0.01);
    EXPECT_GT(hi, 0.99);
    EXPECT_NE(kb_get_generator_seed(), 0);
  }
}

TEST(RandomGenerator, SeedZeroTakesTheClock) {
  // The clock is read on both sides of the call, so a second that ticks over in between does not
  // fail the test.
  int64_t before = time(nullptr);
  int stored = kb_initialize_generator(0);
  int64_t after = time(nullptr);
  EXPECT_GE(-static_cast<int64_t>(stored), before % 2147483647);
  EXPECT_LE(-static_cast<int64_t>(stored), after % 2147483647);
}

TEST(RandomGenerator, UniformsStayInsideTheOpenInterval) {
  kb_initialize_generator(977);
  double lo = 1.0, hi = 0.0;
  for (int i = 0; i < 1000000; i++) {
    double u = kb_uniform_rnd();
    lo = std::min(lo, u);
    hi = std::max(hi, u);
  }
  EXPECT_GT(lo, 0.0);
  // The upper bound is the generator's cap and may be reached, so it is inclusive, while zero must
  // never appear.
  EXPECT_LE(hi, 0.99999988);
}

// ---------------------------------------------------------------------------------------
// Normal and gamma deviates

TEST(RandomDeviates, NormalsAlternateBetweenAPairAndItsCachedHalf) {
  FreshSeed(7);
  ReferenceGenerator ref(7);
  for (int i = 0; i < 1000; i++) {
    auto pair = ref.NormalPair();
    // Exact equality holds only if the library draws, rejects and scales in the same order as the
    // reference, and returns the x2 half first.
    ASSERT_EQ(kb_gaussian_rnd(), pair.first);
    ASSERT_EQ(kb_gaussian_rnd(), pair.second);
  }
  // The cached half survives a reseed.
  FreshSeed(3);
  ReferenceGenerator three(3);
  auto pair = three.NormalPair();
  EXPECT_EQ(kb_gaussian_rnd(), pair.first);
  // Only the uniforms restart here; the pending half must still come out next. FreshSeed depends
  // on this behaviour.
  kb_initialize_generator(3);
  EXPECT_EQ(kb_gaussian_rnd(), pair.second);
}

TEST(RandomDeviates, NormalSampleHasTheNormalDistribution) {
  kb_initialize_generator(2024);
  // Plain seeding is enough here: a half left over from an earlier pair may come first, but it is
  // a normal value too.
  std::vector<double> s = Sample(200000, kb_gaussian_rnd);
  ExpectMoments(s, 0.0, 1.0);
  EXPECT_LT(KolmogorovSmirnov(s, NormalCdf), KSCritical(s.size()));
}

TEST(RandomDeviates, GammaOfShapeOneIsMinusLogUniform) {
  kb_initialize_generator(99);
  ReferenceGenerator ref(99);
  // Exact equality also shows that shape 1 consumes exactly one uniform per deviate.
  for (int i = 0; i < 100; i++) ASSERT_EQ(kb_gamma_rnd(1.0), -std::log(ref.Uniform()));
}

TEST(RandomDeviates, GammaSamplesInEveryBranch) {
  // The shapes lie below, at and above 1, both fractional and whole. Those without a closed form
  // are checked by their moments alone.
  struct Case {
    double a;
    bool closed_form;  // integer or half-integer shape
  } cases[] = {{0.5, true}, {0.2, false}, {0.9, false}, {1.0, true}, {1.5, true},
               {2.5, true}, {3.0, true},  {10.0, true}, {37.3, false}};
  kb_initialize_generator(31337);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.a);
    std::vector<double> s = Sample(100000, [&] { return kb_gamma_rnd(c.a); });
    EXPECT_GT(*std::min_element(s.begin(), s.end()), 0.0);
    // A gamma deviate of unit scale has both mean and variance equal to its shape.
    ExpectMoments(s, c.a, c.a);
    if (c.closed_form) {
      EXPECT_LT(KolmogorovSmirnov(s, [&](double x) { return RegularisedGammaClosedForm(c.a, x); }),
                KSCritical(s.size()));
    }
  }
}

TEST_F(Random, GammaRefusesShapesThatAreNotPositiveAndFinite) {
  for (double a : {0.0, -1.0, -0.0, double(NAN), double(INFINITY), -double(INFINITY)}) {
    SCOPED_TRACE(a);
    // Cleared for each shape, so that the code read below comes from this call and not from the
    // previous one.
    kb_ClearError();
    EXPECT_TRUE(std::isnan(kb_gamma_rnd(a)));
    EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
  }
}

// ---------------------------------------------------------------------------------------
// Special functions

TEST(RandomFunctions, LogGammaMatchesFactorials) {
  const double ln_sqrt_pi = 0.5 * std::log(M_PI);
  struct Case {
    double x, expected;
  } cases[] = {{1.0, 0.0}, {2.0, 0.0}, {0.5, ln_sqrt_pi}, {1.5, ln_sqrt_pi - std::log(2.0)}};
  for (const Case &c : cases) EXPECT_NEAR(kb_log_gamma(c.x), c.expected, 1e-10) << c.x;
  // ln (n-1)! and ln Gamma(n + 1/2) = ln(sqrt(pi) * prod_{k=1..n} (k - 1/2)).
  double log_factorial = 0.0, log_half = ln_sqrt_pi;
  // On entry to step n, log_factorial is ln (n-1)! and log_half is ln Gamma(n - 1/2). The first is
  // therefore checked before its update and the second after: n = 3 checks ln 2!, then adds ln 2.5
  // to reach ln Gamma(3.5).
  for (int n = 1; n <= 60; n++) {
    EXPECT_NEAR(kb_log_gamma(n), log_factorial, 1e-10 * std::max(1.0, log_factorial)) << n;
    log_half += std::log(n - 0.5);
    EXPECT_NEAR(kb_log_gamma(n + 0.5), log_half, 1e-10 * std::max(1.0, log_half)) << n + 0.5;
    log_factorial += std::log(static_cast<double>(n));
  }
  // ln Gamma(x + 1) - ln Gamma(x) = ln x away from the integers.
  for (double x = 0.05; x < 30.0; x *= 1.37)
    EXPECT_NEAR(kb_log_gamma(x + 1.0) - kb_log_gamma(x), std::log(x), 1e-9) << x;
}

TEST(RandomFunctions, NormalCdfWithinItsFractionalError) {
  for (double x = -8.0; x <= 8.0; x += 0.01) {
    double ref = NormalCdf(x);
    // The error is held relative to the smaller tail: at x = 3 that tail is about 0.00135,
    // allowing roughly 1.6e-10. The added 2e-16 covers rounding where the tail is close to double
    // precision.
    EXPECT_LE(std::fabs(kb_normal_cdf(x) - ref), 1.2e-7 * std::min(ref, 1.0 - ref) + 2e-16) << x;
  }
  EXPECT_NEAR(kb_normal_cdf(0.0), 0.5, 1.2e-7);
  EXPECT_NEAR(kb_normal_cdf(1.959963984540054), 0.975, 1e-7);
  EXPECT_NEAR(kb_normal_cdf(-1.0), 0.15865525393145707, 1e-7);
}

TEST_F(Random, ChiSquareCdfMatchesClosedForms) {
  for (int df : {1, 2, 3, 4, 7, 10, 21}) {
    for (double x = 0.0; x < 80.0; x += 0.173) {
      // A chi-square with df degrees of freedom is twice a gamma of shape df/2, so both arguments
      // are halved. Even df give integer shapes and odd df half-integer ones, which the closed
      // form covers.
      EXPECT_NEAR(kb_chi_square_cdf(x, df), RegularisedGammaClosedForm(0.5 * df, 0.5 * x), 2e-6)
          << "df " << df << ", x " << x;
      EXPECT_EQ(kb_GetError(), 0);
    }
  }
  EXPECT_EQ(kb_chi_square_cdf(-1.0, 3), 0.0);
  EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
}

TEST_F(Random, ChiSquareInverseMatchesTables) {
  struct Case {
    double p;
    int df;
    double x;
  } cases[] = {{0.95, 1, 3.841458820694124},  {0.95, 2, 5.991464547107979},
               {0.99, 10, 23.209251158954356}, {0.5, 1, 0.454936423119572},
               {0.05, 3, 0.351846317749143},  {0.999, 4, 18.46682695290317},
               {0.01, 30, 14.953456528455506}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.p) + ", " + std::to_string(c.df));
    double x = kb_chi_square_invcdf(c.p, c.df);
    // A ratio, because the tabulated quantiles run from about 0.35 to 23 and one absolute
    // tolerance would not suit them all.
    EXPECT_NEAR(x / c.x, 1.0, 1e-4);
    // Going back through the library's own distribution function tests the inversion apart from
    // the accuracy of that function.
    EXPECT_LE(std::fabs(kb_chi_square_cdf(x, c.df) - c.p), 1.06e-8);
  }
  // Probabilities 0 and 1 are valid and give the ends of the range; values outside give the nearer
  // end as well, but set an error.
  struct Edge {
    double p;
    double result;
    int error;
  } edges[] = {{0.0, 0.0, 0}, {1.0, DBL_MAX, 0}, {1.5, DBL_MAX, ERR_ARGUMENT}, {-0.5, 0.0, ERR_ARGUMENT}};
  for (const Edge &e : edges) {
    kb_ClearError();
    EXPECT_EQ(kb_chi_square_invcdf(e.p, 3), e.result) << e.p;
    EXPECT_EQ(kb_GetError(), e.error) << e.p;
  }
}

// ---------------------------------------------------------------------------------------
// Random vectors and matrices

TEST_F(Random, FillersDrawFromTheLastElementToTheFirst) {
  VectorPtr x(CreateVector(5));
  MatrixPtr X(CreateMatrix(2, 3));
  FreshSeed(17);
  ReferenceGenerator ref(17);
  kb_UniformVector(x.get());
  for (int i = 4; i >= 0; i--) EXPECT_EQ(x->v[i], ref.Uniform());
  kb_UniformMatrix(X.get());
  for (int k = 5; k >= 0; k--) EXPECT_EQ(X->M[k], ref.Uniform());
  kb_NormalVector(x.get());
  // Five elements take three pairs: (4, 3), (2, 1), and 0 with the second half left in the
  // library's cache.
  for (int i = 4; i >= 0; i -= 2) {
    auto pair = ref.NormalPair();
    EXPECT_EQ(x->v[i], pair.first);
    if (i > 0) {
      EXPECT_EQ(x->v[i - 1], pair.second);
    }
  }
  kb_gaussian_rnd();  // the cached half of the last pair
  kb_NormalMatrix(X.get());
  // Six elements use exactly three pairs, so k - 1 never falls below 0 and nothing stays cached.
  for (int k = 5; k >= 0; k -= 2) {
    auto pair = ref.NormalPair();
    EXPECT_EQ(X->M[k], pair.first);
    EXPECT_EQ(X->M[k - 1], pair.second);
  }

  // All shapes are 1, which reduces each element to -ln(u) times its scale. The scales 1 to 6
  // differ, so a mix-up of elements would show.
  MatrixPtr A = MatrixFrom(FromRows(2, 3, {1, 1, 1, 1, 1, 1})), B = MatrixFrom(FromRows(2, 3, {1, 2, 3, 4, 5, 6}));
  // A null destination makes the function create the result, which the smart pointer then owns.
  MatrixPtr G(kb_GammaMatrix(nullptr, A.get(), B.get()));
  ASSERT_TRUE(G);
  for (int k = 5; k >= 0; k--) EXPECT_EQ(G->M[k], -std::log(ref.Uniform()) * B->M[k]);

  EXPECT_EQ(kb_UniformVector(nullptr), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
  EXPECT_EQ(kb_NormalMatrix(nullptr), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
}

TEST_F(Random, GammaMatrixChecksItsArguments) {
  MatrixPtr A = MatrixFrom(FromRows(2, 2, {0.5, 1, 2.5, 3})), B = MatrixFrom(FromRows(2, 2, {1, 1, 1, 1}));
  MatrixPtr small(CreateMatrix(1, 2)), X(CreateMatrix(2, 2));
  EXPECT_EQ(kb_GammaMatrix(X.get(), A.get(), B.get()), X.get());
  EXPECT_EQ(kb_GammaMatrix(nullptr, nullptr, B.get()), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
  EXPECT_EQ(kb_GammaMatrix(nullptr, A.get(), small.get()), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  EXPECT_EQ(kb_GammaMatrix(small.get(), A.get(), B.get()), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  kb_ClearError();
  A->M[2] = -1.0;
  // One bad shape does not stop the fill: the destination is still returned, with NaN in that
  // element and the error set.
  EXPECT_EQ(kb_GammaMatrix(X.get(), A.get(), B.get()), X.get());
  EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
  EXPECT_TRUE(std::isnan(X->M[2]));
}

TEST_F(Random, UniformOrthogonalIsHaarDistributed) {
  kb_initialize_generator(555);
  MatrixPtr Q(CreateMatrix(3, 3));
  const int draws = 20000;
  std::vector<double> first(draws);
  double sum_q00 = 0.0, sum_sq[9] = {0};
  int negative_det = 0;
  for (int t = 0; t < draws; t++) {
    ASSERT_EQ(kb_UniformOrthogonal(Q.get()), Q.get());
    Dense q = DenseOf(Q.get());
    ASSERT_LT(MaxAbsDifference(NaiveProduct(NaiveTranspose(q), q), IdentityDense(3)), 1e-14);
    first[t] = q(0, 0);
    sum_q00 += q(0, 0);
    for (int k = 0; k < 9; k++) sum_sq[k] += q.a[k] * q.a[k];
    // The determinant of an orthogonal matrix is 1 or -1, so only its sign matters; reflections
    // should make up half of the draws.
    if (LeibnizDeterminant(q) < 0) negative_det++;
  }
  EXPECT_EQ(kb_GetError(), 0);
  // Each column uniform on the sphere: in three dimensions one coordinate is uniform on [-1, 1].
  EXPECT_LT(KolmogorovSmirnov(first, [](double x) { return (x + 1.0) / 2.0; }), KSCritical(draws));
  // A uniform coordinate on [-1, 1] has variance 1/3, which sets the standard error of this mean
  // and the expected squares on the next line.
  EXPECT_NEAR(sum_q00 / draws, 0.0, 5.0 * std::sqrt(1.0 / 3 / draws));
  for (double s : sum_sq) EXPECT_NEAR(s / draws, 1.0 / 3, 0.01);
  EXPECT_NEAR(static_cast<double>(negative_det) / draws, 0.5, 5.0 * std::sqrt(0.25 / draws));

  MatrixPtr rect(CreateMatrix(3, 2));
  EXPECT_EQ(kb_UniformOrthogonal(rect.get()), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  EXPECT_EQ(kb_UniformOrthogonal(nullptr), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
}

TEST_F(Random, WishartIsTheOuterProductOfScaledNormals) {
  const int m = 3, nu = 5;
  const Dense s = DenseOf(MatrixFrom(FromRows(m, m, {1, 0, 0, 0.5, 2, 0, -1, 0.25, 1.5})).get());
  MatrixPtr S = MatrixFrom(s), X(CreateMatrix(m, m)), N(CreateMatrix(m, nu));

  // Replayed from the same normal draws.
  FreshSeed(8);
  kb_NormalMatrix(N.get());
  Dense sn = NaiveProduct(s, DenseOf(N.get()));
  Dense expected = NaiveProduct(sn, NaiveTranspose(sn));
  // The 3 by 5 matrix took 15 normals, an odd number, so one half is still cached. Reseeding alone
  // would let it shift the replay.
  FreshSeed(8);
  ASSERT_EQ(kb_Wishart(X.get(), S.get(), nu), X.get());
  EXPECT_LT(MaxAbsDifference(DenseOf(X.get()), expected), 1e-13);

  // E[X] = nu S S'.
  const int draws = 20000;
  Dense mean(m, m), sigma = NaiveProduct(s, NaiveTranspose(s));
  for (int t = 0; t < draws; t++) {
    kb_Wishart(X.get(), S.get(), nu);
    for (int k = 0; k < m * m; k++) mean.a[k] += X->M[k] / draws;
  }
  for (int i = 0; i < m; i++)
    for (int j = 0; j < m; j++) {
      // The variance of a Wishart element is nu (sigma_ij^2 + sigma_ii sigma_jj). For element (0,
      // 0), sigma is 1, so the variance is 10 and the tolerance 5 sqrt(10 / 20000), about 0.11.
      double var = nu * (sigma(i, j) * sigma(i, j) + sigma(i, i) * sigma(j, j));
      EXPECT_NEAR(mean(i, j), nu * sigma(i, j), 5.0 * std::sqrt(var / draws)) << i << ", " << j;
    }

  MatrixPtr rect(CreateMatrix(3, 2)), small(CreateMatrix(2, 2));
  EXPECT_EQ(kb_Wishart(X.get(), rect.get(), nu), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  EXPECT_EQ(kb_Wishart(small.get(), S.get(), nu), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  // Zero degrees of freedom count as a conformability error here, whereas kb_StudentT reports a
  // bad argument.
  EXPECT_EQ(kb_Wishart(X.get(), S.get(), 0), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  EXPECT_EQ(kb_Wishart(nullptr, S.get(), nu), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
}

TEST_F(Random, StudentTIsAScaledNormalOverAChiSquare) {
  const int n = 3, nu = 4;
  const Dense t = DenseOf(MatrixFrom(FromRows(n, n, {2, 0, 0, 1, 1, 0, -0.5, 3, 1})).get());
  MatrixPtr T = MatrixFrom(t);
  VectorPtr x(CreateVector(n));

  FreshSeed(12);
  VectorPtr z(CreateVector(n));
  // The order is part of what is tested: first the n normals of the vector, then the nu normals
  // whose squares form the chi-square.
  kb_NormalVector(z.get());
  double chi2 = 0.0;
  for (int i = 0; i < nu; i++) {
    double g = kb_gaussian_rnd();
    chi2 += g * g;
  }
  Dense expected = NaiveProduct(t, ColumnDense(ValuesOf(z.get())));
  for (double &v : expected.a) v *= std::sqrt(nu / chi2);
  // Three plus four normals leave a cached half, which must be dropped before the library repeats
  // the same draws.
  FreshSeed(12);
  ASSERT_EQ(kb_StudentT(x.get(), T.get(), nu), x.get());
  EXPECT_LT(MaxDiff(ValuesOf(x.get()), expected.a), 1e-14);

  // One dimension, closed-form distribution functions for 1 and 2 degrees of freedom.
  MatrixPtr one = MatrixFrom(FromRows(1, 1, {1}));
  VectorPtr x1(CreateVector(1));
  struct Case {
    int nu;
    double (*cdf)(double);
  } cases[] = {{1, [](double v) { return 0.5 + std::atan(v) / M_PI; }},
               {2, [](double v) { return 0.5 + v / (2.0 * std::sqrt(2.0 + v * v)); }}};
  kb_initialize_generator(4321);
  for (const Case &c : cases) {
    // Each call overwrites x1 and returns it, so the value is copied out before the next draw.
    std::vector<double> s = Sample(100000, [&] { return kb_StudentT(x1.get(), one.get(), c.nu)->v[0]; });
    EXPECT_LT(KolmogorovSmirnov(s, c.cdf), KSCritical(s.size())) << c.nu;
  }

  VectorPtr wrong(CreateVector(2));
  EXPECT_EQ(kb_StudentT(wrong.get(), T.get(), nu), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NOT_CONFORMABLE);
  EXPECT_EQ(kb_StudentT(x.get(), T.get(), 0), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
  EXPECT_EQ(kb_StudentT(x.get(), nullptr, nu), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
}

TEST_F(Random, SpherePointsHaveUnitNormAndUniformDirection) {
  kb_initialize_generator(606);
  // Starts at dimension 1, where the sphere is just the two points -1 and 1.
  for (int n = 1; n <= 6; n++) {
    VectorPtr x(CreateVector(n));
    for (int t = 0; t < 100; t++) {
      ASSERT_EQ(kb_UniformUnitSphere(x.get()), x.get());
      double norm2 = 0.0;
      for (double v : ValuesOf(x.get())) norm2 += v * v;
      ASSERT_NEAR(norm2, 1.0, 1e-15) << n;
    }
  }
  // On the sphere in three dimensions each coordinate is uniform on [-1, 1].
  VectorPtr x(CreateVector(3));
  std::vector<double> s = Sample(100000, [&] { return kb_UniformUnitSphere(x.get())->v[1]; });
  EXPECT_LT(KolmogorovSmirnov(s, [](double v) { return (v + 1.0) / 2.0; }), KSCritical(s.size()));
}

TEST(RandomMatrices, SphereWithANullVectorReturnsAtOnce) {
  ChildResult r = RunInChild(
      [] {
        // This test has no fixture guard, so the child sets the error reporting modes itself.
        kb_SetTerminalErrors(0);
        kb_SetVerboseErrors(0);
        std::exit(kb_UniformUnitSphere(nullptr) == nullptr && kb_GetError() == ERR_NULL_POINTER ? 0 : 1);
      },
      20);
  EXPECT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.status, 0);
}

TEST_F(Random, BallPointsHaveTheirRadiusUniformInVolume) {
  kb_initialize_generator(707);
  VectorPtr x(CreateVector(3));
  std::vector<double> cubes;
  for (int t = 0; t < 100000; t++) {
    double s = kb_UniformUnitBall(x.get());
    ASSERT_GT(s, 0.0);
    ASSERT_LT(s, 1.0);
    double norm2 = 0.0;
    for (double v : ValuesOf(x.get())) norm2 += v * v;
    ASSERT_NEAR(std::sqrt(norm2), s, 1e-15);
    // A radius of 0.5 encloses 0.125 of the volume, so the cubes should be uniform on (0, 1).
    cubes.push_back(s * s * s);  // P(radius <= r) = r^3
  }
  EXPECT_LT(KolmogorovSmirnov(cubes, [](double v) { return v; }), KSCritical(cubes.size()));
  // A real radius lies strictly between 0 and 1, so -1 cannot be mistaken for one.
  EXPECT_EQ(kb_UniformUnitBall(nullptr), -1.0);
  EXPECT_EQ(kb_GetError(), ERR_NULL_POINTER);
}

}  // namespace
