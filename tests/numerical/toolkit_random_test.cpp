/*
 * Two sources of random numbers are checked: unirnd, gaussrnd and gammrnd, seeded through
 * initialize_generator, and the vendor layer, seeded through InitializeGlobleSeed. Each keeps one
 * state for the whole process, so the order of seeding and drawing matters and a draw moves the
 * state on for the next one. Exact checks replay a stream from the same seed or from a SavedState
 * and compare values. Statistical checks hold a large sample against a Boost distribution through
 * KsDistance, with KsCritical as the limit. The gammrnd refusals run in a child process whose
 * output and exit status are compared.
 */
#include "numerical/toolkit_random.h"

#include <gtest/gtest.h>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/gamma.hpp>
#include <boost/math/distributions/normal.hpp>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "numerical/vendor_stats.h"
#include "support/toolkit_containers.h"
#include "support/toolkit_fatal.h"

namespace {

// Advances the shared generator by n draws, so the caller seeds first when it needs a known
// stream.
std::vector<double> Uniforms(int n) {
  std::vector<double> u(n);
  for (auto &x : u) x = unirnd();
  return u;
}

// Kolmogorov-Smirnov distance between a sample and a distribution function.
double KsDistance(std::vector<double> x, const std::function<double(double)> &cdf) {
  // The sample is passed by value, so sorting leaves the caller's draws in their original order.
  std::sort(x.begin(), x.end());
  const double n = (double)x.size();
  double d = 0.0;
  for (size_t i = 0; i < x.size(); i++) {
    const double f = cdf(x[i]);
    // The empirical distribution jumps from i/n to (i+1)/n at the i-th sorted value, so both sides
    // of the step are measured. For the uniform sample {0.2, 0.9}, the first value gives 0.2 and
    // 0.3, the second 0.4 and 0.1, and the distance is 0.4.
    d = std::max({d, f - i / n, (i + 1) / n - f});
  }
  return d;
}
// Critical distance at the 0.1% level.
double KsCritical(size_t n) { return 1.95 / std::sqrt((double)n); }

std::vector<double> Draw(int n, const std::function<double()> &draw) {
  std::vector<double> x(n);
  for (auto &v : x) v = draw();
  return x;
}

// Compares representations rather than values: 0.0 and -0.0 differ here, while two NaNs with the
// same bits agree. The size test comes first so that memcmp stays within both arrays.
bool SameBits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}


// The vendor generator's state, copied out of the library's table, which the next call of
// GetSeedTableGFSR_IMSL overwrites.
struct SavedState {
  int seed;
  std::vector<int> table;
  SavedState() {
    int *library_table = nullptr;
    seed = GetSeedTableGFSR_IMSL(&library_table);
    table.assign(library_table, library_table + IMSLS_GFSR_TABLE_LENGTH);
  }
  // The table is a private copy, so one saved state can be restored as often as a test needs.
  void restore() { SetSeedTableGFSR_IMSL(seed, table.data()); }
};

//---------------------------------------------------------------- own generator

TEST(ToolkitGenerator, FirstValuesFromSeedOne) {
  const std::vector<double> published = {0.285380899095, 0.253358189266, 0.093468531009, 0.608496890740,
                                         0.903420260079};
  // A fresh process starts from seed 1 (the child inherits this process's state, so this
  // runs before anything here draws: CTest starts every test in a process of its own); so do
  // the seeds 1 and -1.
  ChildResult fresh = RunInChild([] {
    // Twelve decimals are printed because the parent compares text, and the published values are
    // given to twelve decimals.
    for (double u : Uniforms(5)) std::printf("%.12f\n", u);
  });
  std::string expected;
  char line[32];
  for (double u : published) {
    // The same format as in the child turns the published numbers into the expected text. A line
    // takes 15 characters and the terminator, well within the buffer.
    std::snprintf(line, sizeof line, "%.12f\n", u);
    expected += line;
  }
  EXPECT_EQ(fresh.out, expected) << "first draws of a fresh process";
  for (long seed : {1L, -1L}) {
    EXPECT_EQ(initialize_generator(seed), -1L);
    std::vector<double> u = Uniforms(5);
    // The tolerance is half a unit of the twelfth decimal, the precision of the published values.
    for (int k = 0; k < 5; k++) EXPECT_NEAR(u[k], published[k], 5e-13) << "seed " << seed << " draw " << k;
  }
}

TEST(ToolkitGenerator, SeedsAndTheirResults) {
  // The reductions can be checked by hand with 2^31 = 1 modulo 2^31 - 1. INT_MIN has size 2^31 and
  // gives 1; 2^63 = 2^31 * 2^31 * 2 gives 2; 2^32 + 3 gives 2 + 3 = 5. The seed 2147483647 equals
  // the modulus, yet it is kept as it is and does not become 0.
  struct Row {
    long init, state;
    long same_stream_as;  // 0: nothing to compare
    const char *why;
  } rows[] = {
      {5, -5, -5, "positive seed is negated"},
      {-5, -5, 5, "negative seed kept"},
      {2147483647L, -2147483647L, 0, "largest 32-bit seed"},
      {(long)INT_MIN, -1, 1, "INT_MIN reduces to 1 instead of overflowing"},
      {LONG_MIN, -2, 2, "LONG_MIN: 2^63 mod (2^31 - 1) = 2"},
      {4294967296L + 3, -5, 5, "beyond 32 bits: reduced modulo 2^31 - 1"},
  };
  for (auto &row : rows) {
    EXPECT_EQ(initialize_generator(row.init), row.state) << row.why;
    // The draws are taken before the generator is seeded again below, since the second seeding
    // replaces the state.
    std::vector<double> u = Uniforms(1000);
    for (double x : u) ASSERT_TRUE(x > 0.0 && x < 1.0) << row.why;
    if (row.same_stream_as) {
      initialize_generator(row.same_stream_as);
      EXPECT_TRUE(SameBits(u, Uniforms(1000))) << row.why;
    }
  }
  // The clock: the state is minus the current second, and two seconds give two streams.
  const long before = (long)std::time(nullptr);
  const long state = initialize_generator(0);
  const long after = (long)std::time(nullptr);
  EXPECT_TRUE(-state >= before && -state <= after);
  std::vector<double> now = Uniforms(10);
  // This is the seed the clock would give one second later; being positive, it is negated to state
  // - 1.
  initialize_generator(-state + 1);
  EXPECT_FALSE(SameBits(now, Uniforms(10)));
}

TEST(ToolkitGenerator, NeverZeroOrOneAndCappedAt0_99999988) {
  initialize_generator(12345);  // this stream reaches the cap within its first two million draws
  double smallest = 1.0, largest = 0.0;
  for (int k = 0; k < 2000000; k++) {
    const double u = unirnd();
    smallest = std::min(smallest, u);
    largest = std::max(largest, u);
  }
  EXPECT_GT(smallest, 0.0);
  // Equality covers two things at once: no draw exceeded the cap, and the stream did reach it. A
  // seed that stays below the cap for two million draws would fail here.
  EXPECT_EQ(largest, 0.99999988);
}

TEST(ToolkitGenerator, PolarNormalsFromTheirUniforms) {
  initialize_generator(1);
  // Ten rounds use at least 30 uniforms, two for the accepted pair and one for the check after it.
  // The other ten leave room for five rejected pairs.
  std::vector<double> u = Uniforms(40);
  initialize_generator(1);
  size_t k = 0;
  for (int pair = 0; pair < 10; pair++) {
    double s1, s2, r;
    do {  // the polar method by hand over the same uniforms
      s1 = 2.0 * u[k] - 1.0;
      s2 = 2.0 * u[k + 1] - 1.0;
      k += 2;
      r = s1 * s1 + s2 * s2;
    } while (r >= 1.0);
    const double fac = std::sqrt(-2.0 * std::log(r) / r);
    // Both values of a pair are drawn in every round, so the cached one is used up before the next
    // pair is formed.
    EXPECT_DOUBLE_EQ(gaussrnd(), s2 * fac) << "pair " << pair << ": the second-formed value first";
    EXPECT_DOUBLE_EQ(gaussrnd(), s1 * fac) << "pair " << pair << ": then the cached one";
    EXPECT_EQ(unirnd(), u[k]) << "two uniforms per accepted pair";
    // The check above consumed a uniform itself, so the index moves on to stay in step with the
    // generator.
    k++;
  }
}

TEST(ToolkitGenerator, GammaShapeOneUsesOneUniform) {
  initialize_generator(3);
  std::vector<double> u = Uniforms(2);
  initialize_generator(3);
  // For shape 1 the gamma distribution is the exponential one, and -log(u) is its inverse
  // transform. The next check shows that no second uniform was taken.
  EXPECT_DOUBLE_EQ(gammrnd(1.0), -std::log(u[0]));
  EXPECT_EQ(unirnd(), u[1]);
}

TEST(ToolkitGenerator, GammaAndNormalSamplesFollowTheirDistributions) {
  const int n = 100000;
  // The samples below come from one stream, so adding or moving a shape changes those after it and
  // can push a statistic over its limit. For n = 100000 the limit is 1.95 / 316.2, about 0.0062.
  initialize_generator(77);
  for (double a : {0.3, 0.75, 1.0, 2.5, 30.0}) {
    boost::math::gamma_distribution<double> dist(a, 1.0);
    std::vector<double> x = Draw(n, [a] { return gammrnd(a); });
    // Boost's gamma distribution function raises an error for a negative argument, so a negative
    // value is scored as probability 0 instead.
    EXPECT_LT(KsDistance(x, [&](double v) { return boost::math::cdf(dist, std::max(v, 0.0)); }), KsCritical(n))
        << "shape " << a;
    double mean = 0;
    for (double v : x) mean += v / n;
    // A gamma deviate of scale 1 has variance a, so the mean has standard error sqrt(a/n) and the
    // tolerance is five of them. For a = 2.5 that is 5 * 0.005 = 0.025.
    EXPECT_NEAR(mean, a, 5.0 * std::sqrt(a / n)) << "shape " << a;
  }
  boost::math::normal_distribution<double> normal;
  std::vector<double> z = Draw(n, gaussrnd);
  EXPECT_LT(KsDistance(z, [&](double v) { return boost::math::cdf(normal, v); }), KsCritical(n));
}

TEST(ToolkitGenerator, GammaRefusesShapesThatAreNotPositiveOrTooLarge) {
  const std::string not_positive = "\nThe input argument x for gammrnd(x) in rand must be a positive double.";
  // mended: from about 1.5e307 on, c/w overflows for every w <= 1/4 and the rejection step
  // would never accept, although 3a is still finite up to about 6e307
  const std::string too_large =
      "\nThe input argument x for gammrnd(x) in rand is too large: 24*x must be a finite double.";
  const double smallest_refused = DBL_MAX / 24.0;  // 24a rounds to infinity
  // The rows hold references to the two message strings, which must therefore be declared before
  // the table and outlive it. NaN belongs to the first message, infinity to the second.
  const struct {
    double a;
    const std::string &message;
  } rows[] = {{0.0, not_positive}, {-1.0, not_positive},   {std::nan(""), not_positive},
              {HUGE_VAL, too_large}, {1e308, too_large},   {6e307, too_large},
              {3e307, too_large},    {1.5e307, too_large}, {smallest_refused, too_large}};
  for (const auto &row : rows) {
    // A refusal ends the process with status 1, so each shape gets its own child. The message is
    // expected on both standard output and standard error.
    ChildResult r = RunToolkitChild([a = row.a] { gammrnd(a); });
    EXPECT_TRUE(r.exited && r.status == 1) << row.a;
    EXPECT_EQ(r.out, row.message) << row.a;
    EXPECT_EQ(r.err, row.message) << row.a;
  }
}

TEST(ToolkitGenerator, GammaKeepsItsSpreadAtHugeShapes) {
  // Mean a and standard deviation sqrt(a), in units of sqrt(a) over 20000 draws: both estimates
  // have a standard error of about 0.007. The acceptance test's difference of two terms of size
  // sqrt(a) used to drown in the rounding of x/b, which widened the spread from 1e16 on
  // (1.3 at 1e17, 3 from 1e20).
  const int n = 20000;
  initialize_generator(4242);
  for (double a : {1e17, 1e20, 1e25, 1e30}) {
    long double sum = 0, squares = 0;
    for (int i = 0; i < n; i++) {
      // Standardising before summing keeps the sums near n in size; squares of the raw deviates
      // would exceed the range of a double-sized type for larger shapes and lose the spread to
      // rounding long before.
      const long double d = (gammrnd(a) - a) / std::sqrt(a);  // x - a is exact near a
      sum += d;
      squares += d * d;
    }
    const double mean = (double)(sum / n), sd = (double)std::sqrt(squares / n - (sum / n) * (sum / n));
    EXPECT_NEAR(mean, 0.0, 0.05) << "shape " << a;
    // The tolerance is about seven standard errors, yet far below the excess of 0.3 described for
    // 1e17. At 1e30 neighbouring doubles lie 1.4e14 apart against a deviation of 1e15, so rounding
    // to a double hardly widens the spread.
    EXPECT_NEAR(sd, 1.0, 0.05) << "shape " << a;
  }
}

TEST(ToolkitGenerator, GammaServesHugeShapesUpToTheLimit) {
  // The deviate's spread sqrt(a) is far below one unit in the last place of a: every draw is a
  // rounded. At the largest served shape 70% of the draws still give a finite c/w.
  const double largest_served = std::nextafter(DBL_MAX / 24.0, 0.0);
  ASSERT_TRUE(std::isfinite(24.0 * largest_served));
  initialize_generator(5);
  for (double a : {1e300, 1e306, largest_served}) {
    // The ratio is compared because the shapes are too large for an absolute tolerance; 1e-15
    // allows a few units in the last place.
    for (int i = 0; i < 1000; i++) EXPECT_NEAR(gammrnd(a) / a, 1.0, 1e-15) << a;
  }
}

TEST(ToolkitGenerator, CumulativeNormal) {
  boost::math::normal_distribution<double> normal;
  double worst = 0.0;
  for (double x = -9.0; x <= 9.0; x += 0.001) worst = std::max(worst, std::fabs(cumulative_normal(x) - boost::math::cdf(normal, x)));
  EXPECT_LT(worst, 1.5e-7);
  // These rows pin the approximation's own values, not the exact ones: at 0 it gives 0.500000015,
  // and just above 0 it gives 0.499999985. The tolerance of 5e-10 is tight enough that an exact
  // 0.5 would fail.
  struct Row {
    double x, value, tolerance;
  } rows[] = {
      {0.0, 0.500000015, 5e-10}, {1e-12, 0.499999985, 5e-10}, {1.96, 0.97500211, 5e-9}, {-1.96, 0.02499789, 5e-9},
  };
  for (auto &row : rows) EXPECT_NEAR(cumulative_normal(row.x), row.value, row.tolerance) << row.x;
}

//---------------------------------------------------------------- vendor layer

TEST(VendorGenerator, SaveDrawRestoreDrawRepeatsTheStream) {
  InitializeGlobleSeed(17);
  // One draw is taken so that the state saved below is not the freshly seeded one. The later
  // seedings repeat it to reach the same point.
  UniformDouble();
  auto sequence = [] {
    std::vector<double> x;
    x.push_back(UniformDouble());
    x.push_back(StandardNormalDouble());
    x.push_back(LogNormalDouble(0.5, 2.0));
    x.push_back(GammaDouble(0.7, 2.0));
    x.push_back(ChisquareDouble(3.5));
    Vec v(CreateVector_lf(7));
    StandardNormalVector(v.get());
    // This overwrites the normals just drawn, so they are not compared directly. They count
    // through the state they leave for the values that follow.
    UniformVector(v.get());
    for (double d : ToStd(v.get())) x.push_back(d);
    Mat m(CreateMatrix_lf(3, 2));
    StandardNormalMatrix(m.get());
    for (int k = 0; k < 6; k++) x.push_back(m->M[k]);
    return x;
  };
  SavedState saved;
  // The seed is still 17 after a draw: it names the stream, while the position is in the table.
  EXPECT_EQ(saved.seed, 17);
  std::vector<double> first = sequence();
  saved.restore();
  EXPECT_TRUE(SameBits(first, sequence()));
  EXPECT_FALSE(SameBits(first, sequence())) << "the state moves on";
  InitializeGlobleSeed(17);
  UniformDouble();
  EXPECT_TRUE(SameBits(first, sequence())) << "the same seed repeats the stream";
  InitializeGlobleSeed(18);
  UniformDouble();
  EXPECT_FALSE(SameBits(first, sequence()));
}

// The table is the library's own: every call hands out the same address, refreshed with the
// state of that moment, and the caller frees nothing (the sanitizer build checks for a leak).
TEST(VendorGenerator, SeedTableIsOwnedByTheLibraryAndRefreshed) {
  InitializeGlobleSeed(23);
  int *first = nullptr, *second = nullptr;
  EXPECT_EQ(GetSeedTableGFSR_IMSL(&first), 23);
  ASSERT_NE(first, nullptr);
  // Copied, because the next request for the table overwrites the memory behind first.
  const std::vector<int> before(first, first + IMSLS_GFSR_TABLE_LENGTH);
  const double u = UniformDouble();
  EXPECT_EQ(GetSeedTableGFSR_IMSL(&second), 23);
  EXPECT_EQ(second, first);
  EXPECT_NE(std::vector<int>(second, second + IMSLS_GFSR_TABLE_LENGTH), before) << "refreshed after a draw";
  const double v = UniformDouble();
  // The library's own table is handed back to it. The draw of v moved the generator but did not
  // refresh this table, so it still holds the state before v.
  SetSeedTableGFSR_IMSL(23, second);
  EXPECT_EQ(UniformDouble(), v) << "the refreshed table restores the later state";
  std::vector<int> copy = before;
  SetSeedTableGFSR_IMSL(23, copy.data());
  EXPECT_EQ(UniformDouble(), u);
}

TEST(VendorGenerator, UniformStaysBelowOneAtTheLargestOutput) {
  // A saved state whose next 64-bit output is all ones (second word 0x4fc71c71c71c71c7
  // under xoshiro256**); (2^53 - 1 + 0.5) 2^-53 would round to exactly 1.
  int table[IMSLS_GFSR_TABLE_LENGTH] = {1, 2, -954437177, 1338449009, 3, 4, 5, 6};
  imsls_random_GFSR_table_set(table);
  const double u = UniformDouble();
  EXPECT_LT(u, 1.0);
  // The bound rounds to 1 - 2^-52, so the one double that passes both checks is 1 - 2^-53, the
  // largest below 1.
  EXPECT_GT(u, 1.0 - 2.3e-16);
  imsls_random_GFSR_table_set(table);
  double v[2];
  // The batch call starts from the same state and must treat the extreme output as the single draw
  // does. The closing 0 ends the option list.
  imsls_d_random_uniform(2, IMSLS_RETURN_USER, v, 0);
  EXPECT_EQ(u, v[0]);
  EXPECT_LT(v[1], 1.0);
}

TEST(VendorGenerator, SamplesFollowTheirDistributions) {
  const int n = 100000;
  // The rows share one stream, so changing their order or adding a row gives the later rows other
  // samples.
  InitializeGlobleSeed(2024);
  struct Row {
    std::function<double()> draw;
    std::function<double(double)> cdf;
    const char *why;
  } rows[] = {
      {UniformDouble, [](double x) { return x; }, "uniform"},
      {StandardNormalDouble, [](double x) { return boost::math::cdf(boost::math::normal_distribution<double>(), x); },
       "normal"},
      {[] { return std::log(LogNormalDouble(1.0, 0.5)); },
       [](double x) { return boost::math::cdf(boost::math::normal_distribution<double>(1.0, 0.5), x); },
       "log of the log-normal"},
      {[] { return GammaDouble(0.4, 3.0); },
       [](double x) { return boost::math::cdf(boost::math::gamma_distribution<double>(0.4, 3.0), x); },
       "gamma, shape 0.4 scale 3"},
      {[] { return GammaDouble(6.0, 1.0); },
       [](double x) { return boost::math::cdf(boost::math::gamma_distribution<double>(6.0, 1.0), x); },
       "gamma, shape 6"},
      {[] { return ChisquareDouble(1.0); },
       [](double x) { return boost::math::cdf(boost::math::chi_squared_distribution<double>(1.0), x); },
       "chi-squared, 1 degree"},
      {[] { return ChisquareDouble(4.5); },
       [](double x) { return boost::math::cdf(boost::math::chi_squared_distribution<double>(4.5), x); },
       "chi-squared, 4.5 degrees"},
  };
  for (auto &row : rows) EXPECT_LT(KsDistance(Draw(n, row.draw), row.cdf), KsCritical(n)) << row.why;
  std::vector<double> u(n);
  imsls_d_random_uniform(n, IMSLS_RETURN_USER, u.data(), 0);
  EXPECT_GT(*std::min_element(u.begin(), u.end()), 0.0);
  EXPECT_LT(*std::max_element(u.begin(), u.end()), 1.0);
}

TEST(VendorGenerator, GammaScaleAndZeroShape) {
  InitializeGlobleSeed(5);
  SavedState saved;
  const double unscaled = GammaDouble(2.5, 1.0);
  saved.restore();
  double raw;
  imsls_d_random_gamma(1, 2.5, IMSLS_RETURN_USER, &raw, 0);
  EXPECT_EQ(unscaled, raw) << "b = 1 returns the deviate itself";
  saved.restore();
  // Exact equality holds because the scale is applied as one multiplication of the same raw
  // deviate.
  EXPECT_EQ(GammaDouble(2.5, 3.0), 3.0 * raw);
  EXPECT_EQ(GammaDouble(0.0, 3.0), 0.0) << "shape 0: the degenerate deviate";
  EXPECT_EQ(ChisquareDouble(0.0), 0.0);
}

TEST(VendorGenerator, GammaMatrixPaths) {
  InitializeGlobleSeed(9);
  Mat x(CreateMatrix_lf(2, 3));
  Mat a_const = MakeMatrix(Rows(2, 3, {2, 2, 2, 2, 2, 2}), M_GE | M_CO);
  Mat b_const = MakeMatrix(Rows(2, 3, {3, 3, 3, 3, 3, 3}), M_GE | M_CO);
  Mat b_one = MakeMatrix(Rows(2, 3, {1, 1, 1, 1, 1, 1}), M_GE | M_CO);
  Mat b_var = MakeMatrix(Rows(2, 3, {1, 2, 3, 4, 5, 6}));
  Mat a_var = MakeMatrix(Rows(2, 3, {0.5, 0, 2, 3, 4, 5}));
  Mat a_zero = MakeMatrix(Rows(2, 3, {0, 0, 0, 0, 0, 0}), M_GE | M_CO);
  SavedState saved;
  std::vector<double> raw(6);
  // The reference for the constant-shape rows: six deviates of shape 2 from the saved state, which
  // GammaMatrix must reproduce element by element before scaling.
  imsls_d_random_gamma(6, 2.0, IMSLS_RETURN_USER, raw.data(), 0);

  struct Row {
    TSdmatrix *a, *b;
    const char *why;
  } rows[] = {{a_const.get(), b_const.get(), "constant shapes and scales"},
              {a_const.get(), b_one.get(), "scale exactly 1"},
              {a_const.get(), b_var.get(), "constant shapes, scales per element"}};
  for (auto &row : rows) {
    saved.restore();
    // Cleared so that the flag set for one row cannot satisfy the check in the next.
    x->flag = 0;
    GammaMatrix(x.get(), row.a, row.b);
    for (int k = 0; k < 6; k++) EXPECT_EQ(x->M[k], raw[k] * row.b->M[k]) << row.why << " element " << k;
    EXPECT_EQ(x->flag, M_GE);
  }

  // Shapes per element: one draw each from the last element to the first, none for a zero.
  saved.restore();
  std::vector<double> expected(6);
  for (int k = 5; k >= 0; k--) {
    // A zero shape leaves its 0.0 in place and takes no draw, so the elements before it use the
    // state unchanged. Here five draws serve six elements.
    if (a_var->M[k] == 0.0) continue;
    imsls_d_random_gamma(1, a_var->M[k], IMSLS_RETURN_USER, &expected[k], 0);
    expected[k] *= b_var->M[k];
  }
  saved.restore();
  GammaMatrix(x.get(), a_var.get(), b_var.get());
  EXPECT_EQ(ToDense(x.get()).a, expected);

  // A constant shape of zero gives zeros, as a zero shape does element by element.
  GammaMatrix(x.get(), a_zero.get(), b_var.get());
  EXPECT_EQ(ToDense(x.get()).a, std::vector<double>(6, 0.0));
}

TEST(VendorGenerator, DrawStateFromProbabilities) {
  Vec three = MakeVector({0.2, 0.3, 0.5});
  Vec short_sum = MakeVector({0.2, 0.3});
  InitializeGlobleSeed(11);
  int seen[3] = {0, 0, 0};
  for (int trial = 0; trial < 2000; trial++) {
    // Saved before the draw, so that u can be looked at first and then drawn again inside
    // hx_DrawState.
    SavedState saved;
    const double u = UniformDouble();
    saved.restore();
    // The upper edges are the running sums 0.2 and 0.5 and belong to the lower state: u = 0.5
    // gives 1.
    const int expected = u <= 0.2 ? 0 : (u <= 0.5 ? 1 : 2);
    ASSERT_EQ(hx_DrawState(three.get()), expected) << "u = " << u;
    seen[expected]++;
    saved.restore();
    // The same u against probabilities that add up to 0.5: u = 0.4 gives 1, while u = 0.7 passes
    // every edge and gives 0.
    ASSERT_EQ(hx_DrawState(short_sum.get()), u <= 0.2 ? 0 : (u <= 0.5 ? 1 : 0)) << "sum below u gives 0";
  }
  for (int k = 0; k < 3; k++) EXPECT_GT(seen[k], 0);
}

TEST(VendorGenerator, Refusals) {
  Mat m = MakeMatrix(Rows(1, 2, {1, 1}));
  Mat unset(CreateMatrix_lf(1, 2));
  // It has as many elements as m but the shape turned round, so a comparison of element counts
  // alone would not refuse it.
  Mat other = MakeMatrix(Rows(2, 1, {1, 1}));
  int zeros[IMSLS_GFSR_TABLE_LENGTH] = {};
  const ToolkitRefusal rows[] = {
      {[] { UniformVector(nullptr); }, ".../rand/UniformVector(): Input vector must be created (memory-allocated)"},
      {[] { StandardNormalVector(nullptr); },
       ".../rand/StandardNormalVector(): Input vector must be created (memory-allocated)"},
      {[] { StandardNormalMatrix(nullptr); },
       ".../rand/StandardNormalMatrix(): Input matrix must be created (memory-allocated)"},
      {[&] { GammaMatrix(m.get(), nullptr, m.get()); },
       ".../rand/GammaMatrix():  All input matrices must be created (memory-allocated)"},
      {[&] { GammaMatrix(m.get(), m.get(), unset.get()); },
       ".../rand/GammaMatrix():  Two R input matrices must be given values"},
      {[&] { GammaMatrix(m.get(), other.get(), m.get()); },
       ".../rand/GammaMatrix():  Dimensions of all input matrices must match"},
      {[] { hx_DrawState(nullptr); }, ".../rand/hx_DrawState(): Input vector must be created (memory-allocated)"},
      {[] { GammaDouble(-1.0, 1.0); },
       ".../vendor_stats/imsls_d_random(): shape, degrees of freedom and standard deviation must be non-negative numbers"},
      {[] { ChisquareDouble(std::nan("")); },
       ".../vendor_stats/imsls_d_random(): shape, degrees of freedom and standard deviation must be non-negative numbers"},
      {[] { imsls_random_option(3); }, ".../vendor_stats/imsls_random_option(): only generator option 7 is available"},
      {[&] { SetSeedTableGFSR_IMSL(1, zeros); },
       ".../vendor_stats/imsls_random_GFSR_table_set(): table must be created and hold a state saved by imsls_random_GFSR_table_get"},
  };
  ExpectToolkitRefusals(rows);
}

}  // namespace
