/*
 * Checks the statistics routines against hand-worked cases, closed forms and reference
 * computations: running quantile markers, sorts, cumulative sums, matrix summaries, log-scale
 * accumulators and distribution functions. Many cases sit in local Row tables walked by a loop,
 * which streams a label or key from the row into the failure message. Input records come from
 * support helpers such as MakeVector and MakeMatrix, whose optional second argument sets the
 * record's flag. Calls that must be refused are gathered in ToolkitRefusal tables, each pairing a
 * lambda with its expected message, and handed to ExpectToolkitRefusals. The moments test runs in
 * a child process because its routine keeps process-wide state.
 */
#include "numerical/statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/toolkit_containers.h"
#include "support/toolkit_fatal.h"

namespace {

// NaN compares unequal even to itself, so expected NaN results are tested with std::isnan rather
// than EXPECT_EQ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Lets unique_ptr release a record through the library's own destroy function, also when an ASSERT
// leaves the test early. The pointer that DestroyP2m5 returns is dropped.
struct P2m5Deleter {
  void operator()(TSdp2m5 *x) const { DestroyP2m5(x); }
};
using P2m5 = std::unique_ptr<TSdp2m5, P2m5Deleter>;

// Copies the five heights, so a snapshot taken before an update stays unchanged and can be
// compared element by element afterwards.
std::vector<double> Heights(const TSdp2m5 *x) { return std::vector<double>(x->q, x->q + 5); }
std::vector<int> Positions(const TSdp2m5 *x) { return std::vector<int>(x->m, x->m + 5); }


// A vector record over caller storage, for lengths the constructors refuse.
TSdvector VectorOver(double *v, int n, int flag = V_SET) { return TSdvector{v, n, flag}; }

//---------------------------------------------------------------- P-square

TEST(StatisticsPSquare, PublishedTwentyValueExample) {
  const double values[] = {0.02, 0.15, 0.74, 3.39, 0.83, 22.37, 10.15, 15.43, 38.62, 15.92,
                           34.60, 10.28, 1.47, 0.40, 0.05, 11.39, 0.27, 0.42, 0.09, 11.37};
  // The bound of 1e10 lies far above the largest value, 38.62, so no value is turned away and ndeg
  // must still be 0 at the end.
  P2m5 x(CreateP2m5(0.5, 1e10));
  int cnt = 0;
  for (double v : values) cnt = P2m5Update(x.get(), v);
  EXPECT_EQ(cnt, 20);
  // The outer heights are the sample's minimum and maximum; the inner three are estimates given to
  // four decimals. The tolerance of 5e-5 is therefore half a unit in the last given place.
  const double heights[] = {0.02, 0.4939, 4.4406, 17.2039, 38.62};
  for (int i = 0; i < 5; i++) EXPECT_NEAR(x->q[i], heights[i], 5e-5) << "marker " << i;
  // Positions count from 0, so after 20 accepted values the last marker stands at 19.
  EXPECT_EQ(Positions(x.get()), (std::vector<int>{0, 5, 9, 15, 19}));
  EXPECT_EQ(x->ndeg, 0);
}

TEST(StatisticsPSquare, FirstFiveValuesInAnyOrderAndZeroedStart) {
  P2m5 fresh(CreateP2m5(0.3, 10.0));
  EXPECT_EQ(Heights(fresh.get()), std::vector<double>(5, 0.0)) << "heights start zeroed";
  EXPECT_EQ(Positions(fresh.get()), std::vector<int>(5, 0)) << "positions start zeroed";
  // The five fractions are 0, p/2, p, (1 + p)/2 and 1. With p = 0.3 that gives 0.15, 0.3 and 0.65
  // in the middle.
  EXPECT_EQ(std::vector<double>(fresh->p, fresh->p + 5), (std::vector<double>{0.0, 0.15, 0.3, 0.65, 1.0}));
  EXPECT_EQ(fresh->cnt, 0);
  EXPECT_EQ(fresh->ndeg, 0);

  // Must start sorted: std::next_permutation stops once it wraps round to the smallest order, so
  // only a sorted start visits all 120 orders.
  std::vector<double> order = {1, 2, 3, 4, 5};
  do {
    // Each order needs a new record, since the check concerns the first five values a record
    // receives. Whatever their order, they must end up sorted, at positions 0 to 4.
    P2m5 x(CreateP2m5(0.5, 10.0));
    for (double v : order) P2m5Update(x.get(), v);
    // ASSERT rather than EXPECT, so the test ends at the first failing order instead of reporting
    // up to 120 of them.
    ASSERT_EQ(Heights(x.get()), (std::vector<double>{1, 2, 3, 4, 5}));
    ASSERT_EQ(Positions(x.get()), (std::vector<int>{0, 1, 2, 3, 4}));
    ASSERT_EQ(x->cnt, 5);
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(StatisticsPSquare, RejectedValuesOnlyCount) {
  P2m5 x(CreateP2m5(0.5, 10.0));
  for (double v : {1.0, 2.0, 3.0}) P2m5Update(x.get(), v);
  // Snapshots after three accepted values; the rejected ones below must leave both heights and
  // positions exactly as they are here.
  const std::vector<double> q = Heights(x.get());
  const std::vector<int> m = Positions(x.get());
  int rejected = 0;
  // The bound is exclusive and applies to the magnitude: 10.0 and -10.0 are themselves rejected,
  // as are both infinities, NaN and 1e300.
  for (double v : {10.0, -10.0, kInf, -kInf, kNaN, 1e300}) {
    // The return value is the count of accepted values, so it stays at 3 while ndeg grows by one
    // for each rejection.
    EXPECT_EQ(P2m5Update(x.get(), v), 3) << v;
    EXPECT_EQ(x->ndeg, ++rejected) << v;
    EXPECT_EQ(Heights(x.get()), q) << v;
    EXPECT_EQ(Positions(x.get()), m) << v;
  }
  EXPECT_EQ(P2m5Update(x.get(), 9.999), 4) << "just inside the bound";
}

TEST(StatisticsPSquare, SixthValueAboveEveryHeight) {
  P2m5 x(CreateP2m5(0.5, 1000.0));
  for (double v : {1, 2, 3, 4, 5, 100}) P2m5Update(x.get(), v);
  // Desired positions 1.25, 2.5 and 3.75 are within one of 1, 2 and 3: no marker moves.
  EXPECT_EQ(Heights(x.get()), (std::vector<double>{1, 2, 3, 4, 100}));
  // The new maximum 100 overwrites the last height, 5, and moves only the last position, from 4 to
  // 5. The desired positions are the fractions 0.25, 0.5 and 0.75 times that 5.
  EXPECT_EQ(Positions(x.get()), (std::vector<int>{0, 1, 2, 3, 5}));
}

TEST(StatisticsPSquare, EstimatesQuantilesOfLargeSamples) {
  // The engine is seeded once and shared by the rows, so runs repeat with a given standard library
  // while each row sees different draws.
  std::mt19937 engine(5);
  std::normal_distribution<double> normal;
  struct Row {
    double p, quantile;  // of the standard normal
  } rows[] = {{0.5, 0.0}, {0.9, 1.2815515655446004}, {0.05, -1.6448536269514722}};
  for (auto &row : rows) {
    P2m5 x(CreateP2m5(row.p, 100.0));
    for (int k = 0; k < 200000; k++) P2m5Update(x.get(), normal(engine));
    // Marker 2 is the middle one and holds the estimate of the p-quantile. For 200000 draws the
    // sampling error of a plain sample quantile is about 0.003 to 0.005 at these p, so 0.02 leaves
    // room for chance.
    EXPECT_NEAR(x->q[2], row.quantile, 0.02) << row.p;
    // The last position is the accepted count minus 1, so this also shows that none of the 200000
    // draws reached the bound of 100.
    EXPECT_EQ(x->m[4], 199999);
  }
}

// First row traced: feeding 3 gives heights 0, 1, 3 at positions 0, 1, 3, and the desired middle
// 0.5 * 3 = 1.5 is less than one away, so nothing moves. Feeding 4 gives heights 0, 1, 4 at
// positions 0, 1, 4, and the desired middle is 2, a full step away. The parabola yields 1 + (1/4)
// * (2 * 3/3 + 2 * 1/1) = 2, and the middle marker moves to position 2.
TEST(StatisticsPSquare, GeneralStepOnHandWorkedMarkers) {
  struct Row {
    std::vector<double> q;
    std::vector<int> m;
    std::vector<double> p, feed;
    // Second row traced: a value below the first height replaces that height and pushes the later
    // positions up by one. After -1 and -2 the positions are 0, 4, 6 with a desired middle of 3,
    // so the middle steps down to 3. Its height becomes 2 - (1/6) * (3 * 2/2 + 3 * 4/4) = 1.
    std::vector<double> q_after;
    std::vector<int> m_after;
    const char *why;
  } rows[] = {
      {{0, 1, 2}, {0, 1, 2}, {0, 0.5, 1}, {3, 4}, {0, 2, 4}, {0, 2, 4}, "parabolic step up by 1"},
      {{0, 2, 4}, {0, 2, 4}, {0, 0.5, 1}, {-1, -2}, {-2, 1, 4}, {0, 3, 6}, "parabolic step down by 1"},
      {{0, 1, 1.1}, {0, 1, 3}, {0, 0.5, 1}, {1.2}, {0, 1 + 0.2 / 3, 1.2}, {0, 2, 4}, "linear step instead"},
      {{0, 1}, {0, 1}, {0, 1}, {-1}, {-1, 1}, {0, 2}, "two markers: no adjustment"},
      {{0, 5, 9}, {0, 1, 2}, {0, 0.5, 1}, {7}, {0, 5, 9}, {0, 1, 3}, "inside the last cell"},
  };
  // The third row needs the linear formula. After 1.2 the positions are 0, 1, 4 and the parabola
  // would give about 1.53, above the upper neighbour's 1.2, which would break the ascending order
  // of the heights. The line to that neighbour gives 1 + 0.2/3 instead.
  for (auto &row : rows) {
    const int n = (int)row.q.size();
    // psqr updates the heights and positions in place, so the row's own arrays turn into the
    // result. This is why the table is not const and is walked by reference.
    for (double x : row.feed) psqr(row.q.data(), row.m.data(), x, row.p.data(), n);
    for (int i = 0; i < n; i++) EXPECT_NEAR(row.q[i], row.q_after[i], 1e-15) << row.why << " marker " << i;
    EXPECT_EQ(row.m, row.m_after) << row.why;
  }
}

TEST(StatisticsPSquare, CollectionsFeedEveryRecord) {
  TSdvectorp2m5 *vec = CreateVectorP2m5(3, 0.5, 100.0);
  Vec values = MakeVector({1, 2, 3});
  P2m5VectorUpdate(vec, values.get());
  // After a single update the value sits in the lowest height, so q[0] shows which element of the
  // input reached which record.
  for (int i = 0; i < 3; i++) EXPECT_EQ(vec->v[i]->q[0], i + 1.0);
  DestroyVectorP2m5(vec);

  // The cells are 1 by 2 and 2 by 1. Both hold two elements, so the inner loops can run k to 2 for
  // either shape, while a swap of rows and columns would still show up in nrows and ncols.
  IVec rows = MakeIntVector({1, 2}), cols = MakeIntVector({2, 1});
  TSdfourthp2m5 *d4 = CreateFourthP2m5(2, rows.get(), cols.get(), 0.5, 100.0);
  TSdfourth *values4 = CreateFourth_lf(2, rows.get(), cols.get());
  // Numbers the elements 1 to 8 across two fourths, two cells and two elements, so a value
  // delivered to the wrong record is noticed.
  double next = 1.0;
  for (int i = 0; i < 2; i++)
    for (int c = 0; c < 2; c++) {
      TSdmatrix *m = values4->F[i]->C[c];
      for (int k = 0; k < 2; k++) m->M[k] = next++;
      // The elements were written directly into M, so the flag has to be set by hand to mark the
      // matrix as regular and filled.
      m->flag = M_GE;
    }
  // Feeding the same values twice must give each record a count of 2 and two equal lowest heights,
  // which shows that both passes reached it.
  P2m5FourthUpdate(d4, values4);
  P2m5FourthUpdate(d4, values4);
  next = 1.0;
  for (int i = 0; i < 2; i++)
    for (int c = 0; c < 2; c++) {
      const TSdmatrixp2m5 *m = d4->F[i]->C[c];
      ASSERT_EQ(m->nrows, rows->v[c]);
      ASSERT_EQ(m->ncols, cols->v[c]);
      for (int k = 0; k < 2; k++, next++) {
        EXPECT_EQ(m->M[k]->cnt, 2);
        EXPECT_EQ(m->M[k]->q[0], next);
        EXPECT_EQ(m->M[k]->q[1], next);
      }
    }
  DestroyFourth_lf(values4);
  // The destroy functions return null, so a caller can clear its pointer in the same statement,
  // and they accept null as well.
  EXPECT_EQ(DestroyFourthP2m5(d4), nullptr);
  EXPECT_EQ(DestroyFourthP2m5(nullptr), nullptr);
  EXPECT_EQ(DestroyCellP2m5(nullptr), nullptr);
  EXPECT_EQ(DestroyMatrixP2m5(nullptr), nullptr);
  EXPECT_EQ(DestroyVectorP2m5(nullptr), nullptr);
  EXPECT_EQ(DestroyP2m5(nullptr), nullptr);
}

TEST(StatisticsPSquare, Refusals) {
  const std::string g = ".../gbhx/";
  // A trailing 0 builds a record that has storage but is not flagged as holding values. The pair
  // one and two differ in length, which serves the mismatch rows.
  IVec one = MakeIntVector({1}), two = MakeIntVector({1, 1}), unset = MakeIntVector({1}, 0);
  IVec negative = MakeIntVector({-1});
  Vec v2 = MakeVector({1, 2});
  Vec v_unset = MakeVector({1}, 0);
  // 1 by 2 is set against a 2 by 1 collection below: the element counts agree, so only a check of
  // rows and columns separately can refuse it.
  Mat m12 = MakeMatrix(Rows(1, 2, {1, 2}));
  const ToolkitRefusal rows[] = {
      {[] { CreateP2m5(0.5, 0.0); }, g + "CreateP2m5():  Real bound must be positive"},
      {[] { CreateP2m5(0.5, kNaN); }, g + "CreateP2m5():  Real bound must be positive"},
      {[] { P2m5Update(nullptr, 1.0); }, g + "P2m5Update(): x_dp2m5 must be created"},
      {[] { CreateVectorP2m5(-1, 0.5, 1.0); }, g + "CreateVectorP2m5(): the number of elements n must be non-negative"},
      {[] { CreateMatrixP2m5(2, -1, 0.5, 1.0); },
       g + "CreateMatrixP2m5(): the numbers of rows and columns must be non-negative"},
      {[&] { CreateCellP2m5(unset.get(), one.get(), 0.5, 1.0); },
       g + "CreateCellP2m5(): Input row and column vectors must be (1) created and (2) assigned legal values"},
      {[&] { CreateCellP2m5(negative.get(), one.get(), 0.5, 1.0); },
       g + "CreateCellP2m5(): Input row and column vectors must be (1) created and (2) assigned legal values"},
      {[&] { CreateCellP2m5(one.get(), two.get(), 0.5, 1.0); },
       g + "CreateCellP2m5(): Length of rows_iv must be the same as that of cols_iv"},
      {[&] { CreateFourthP2m5(1, nullptr, one.get(), 0.5, 1.0); },
       g + "CreateFourthP2m5(): Input row and column vectors must be (1) created and (2) assigned legal values"},
      {[&] { CreateFourthP2m5(1, two.get(), one.get(), 0.5, 1.0); },
       g + "CreateFourthP2m5(): Length of rows_iv must be the same as that of cols_iv"},
      {[&] { CreateFourthP2m5(-2, one.get(), one.get(), 0.5, 1.0); },
       g + "CreateFourthP2m5(): the number of cells ndims must be non-negative"},
      {[&] { P2m5VectorUpdate(CreateVectorP2m5(1, 0.5, 1.0), v_unset.get()); },
       g + "P2m5VectorUpdate():  (1) Vector struct x_dvp2m5 must be created and (2) input new value vector must be crated and given legal values"},
      {[&] { P2m5VectorUpdate(CreateVectorP2m5(1, 0.5, 1.0), v2.get()); },
       g + "P2m5VectorUpdate(): dimension of x_dvp2m5 must match that of newval_dv"},
      {[&] { P2m5MatrixUpdate(nullptr, m12.get()); },
       g + "P2m5MatrixUpdate():  (1) Matrix struct X_dmp2m5 must be created and (2) input new value matrix must be crated and given legal values"},
      {[&] { P2m5MatrixUpdate(CreateMatrixP2m5(2, 1, 0.5, 1.0), m12.get()); },
       g + "P2m5MatrixUpdate(): Number of rows and colums in X_dmp2m5 must match those of newval_dm"},
      {[&] { P2m5CellUpdate(CreateCellP2m5(one.get(), one.get(), 0.5, 1.0), nullptr); },
       g + "P2m5CellUpdate():  (1) Cell struct X_dcp2m5 must be created and (2) input new value cell must be crated and given legal values"},
      {[&] { P2m5CellUpdate(CreateCellP2m5(one.get(), one.get(), 0.5, 1.0), CreateCell_lf(two.get(), two.get())); },
       g + "P2m5MatrixUpdate(): Number of cells in X_dcp2m5 must match that of newval_dc"},
      {[&] { P2m5FourthUpdate(nullptr, nullptr); },
       g + "P2m5FourthUpdate():  (1) Fourth struct X_d4p2m5 must be created and (2) input new value fourth must be crated and given legal values"},
      {[&] { P2m5FourthUpdate(CreateFourthP2m5(1, one.get(), one.get(), 0.5, 1.0), CreateFourth_lf(2, one.get(), one.get())); },
       g + "P2m5FourthUpdate(): Number of fourths in X_d4p2m5 must match that of newval_d4"},
      {[] { double q = 0; int m = 0; psqr(&q, &m, 1.0, &q, 0); },
       g + "psqr(): q, m and p must be created with at least one marker"},
  };
  ExpectToolkitRefusals(rows);
}

//---------------------------------------------------------------- comparisons and sorts

TEST(StatisticsSorting, ComparisonsAreStrictWeakOrderingsWithNaN) {
  // Holds NaN twice and both signed zeros, so equivalence is tried between distinct elements as
  // well as between an element and itself.
  const double values[] = {kNaN, -kInf, -1.0, -0.0, 0.0, 2.5, kInf, kNaN};
  for (auto compare : {fjn_CompareDouble, fjn_CompareDouble2}) {
    auto less = [&](double a, double b) { return compare(&a, &b) < 0; };
    auto equiv = [&](double a, double b) { return !less(a, b) && !less(b, a); };
    for (double a : values) {
      EXPECT_FALSE(less(a, a));
      for (double b : values) {
        // Swapping the arguments must exactly negate the result, which also forces 0 both ways for
        // equivalent values.
        EXPECT_EQ(compare(&a, &b), -compare(&b, &a)) << a << " " << b;
        for (double c : values) {
          if (less(a, b) && less(b, c)) {
            EXPECT_TRUE(less(a, c)) << a << " " << b << " " << c;
          }
          // This is the condition that fails if NaN compares equal to everything: -1.0 and 2.5
          // would both be equivalent to NaN, yet not to each other, and a sort could then leave
          // the numbers out of order.
          if (equiv(a, b) && equiv(b, c)) {
            EXPECT_TRUE(equiv(a, c)) << a << " " << b << " " << c;
          }
        }
      }
    }
  }
  double one = 1, two = 2;
  EXPECT_EQ(fjn_CompareDouble(&one, &two), -1);
  EXPECT_EQ(fjn_CompareDouble(&two, &one), 1);
  // fjn_CompareDouble2 is the descending counterpart, so the smaller value compares as 1.
  EXPECT_EQ(fjn_CompareDouble2(&one, &two), 1);
  EXPECT_EQ(fjn_CompareDouble(&one, &one), 0);
}

TEST(StatisticsSorting, VectorsWithNaNsKeepEveryValue) {
  std::mt19937 engine(3);
  std::uniform_real_distribution<double> u(-5, 5);
  std::vector<double> values(500);
  // Every seventh slot from 0 to 497 becomes NaN, which makes 72 NaNs among 428 numbers.
  for (size_t k = 0; k < values.size(); k++) values[k] = k % 7 == 0 ? kNaN : u(engine);
  // The reference leaves the NaNs out before std::sort, because operator< is not a valid ordering
  // when NaNs are present and the sort would have undefined behaviour.
  std::vector<double> numbers;
  for (double v : values)
    if (!std::isnan(v)) numbers.push_back(v);
  std::sort(numbers.begin(), numbers.end());
  const size_t nans = values.size() - numbers.size();

  Vec up = MakeVector(values);
  hx_sort(up.get(), 'a');
  for (size_t k = 0; k < numbers.size(); k++) ASSERT_EQ(up->v[k], numbers[k]);
  for (size_t k = numbers.size(); k < values.size(); k++) ASSERT_TRUE(std::isnan(up->v[k])) << "NaNs last";

  Vec down = MakeVector(values);
  // Descending order is the full reverse of ascending order, NaNs included. They rank above every
  // number, so they come last with 'a' and first with 'D'.
  hx_sort(down.get(), 'D');
  for (size_t k = 0; k < nans; k++) ASSERT_TRUE(std::isnan(down->v[k])) << "NaNs first";
  for (size_t k = 0; k < numbers.size(); k++) ASSERT_EQ(down->v[nans + k], numbers[numbers.size() - 1 - k]);

  // piksrt takes a bare array and a length, and sorts that array ascending in place, hence the
  // copy.
  std::vector<double> insertion = values;
  piksrt(insertion.data(), (int)insertion.size());
  for (size_t k = 0; k < numbers.size(); k++) ASSERT_EQ(insertion[k], numbers[k]);
}

TEST(StatisticsSorting, IndexSorts) {
  // Ascending, the values 1, 2, 3 and NaN lie at indices 1, 3, 0 and 2, which is the expected row.
  // Descending puts the NaN's index 2 first.
  Vec base = MakeVector({3, 1, kNaN, 2});
  struct Row {
    char ad;
    std::vector<int> expected;
  } rows[] = {{'A', {1, 3, 0, 2}}, {'a', {1, 3, 0, 2}}, {'d', {2, 0, 3, 1}}};
  for (auto &row : rows) {
    IVec idx = MakeIntVector({0, 1, 2, 3});
    hx_sortindex_lf(idx.get(), base.get(), row.ad);
    EXPECT_EQ(std::vector<int>(idx->v, idx->v + 4), row.expected) << row.ad;
    // Starts from the reversed indices, so the result must come from the values and not from the
    // order the indices arrive in.
    IVec idx2 = MakeIntVector({3, 2, 1, 0});
    // Only a view of the storage that base owns, so nothing is released here and base must outlive
    // it.
    TSvoidvector vbase{base->v, 4, V_SET};
    hx_sortindex(idx2.get(), &vbase, row.ad);
    EXPECT_EQ(std::vector<int>(idx2->v, idx2->v + 4), row.expected) << row.ad;
  }
  // The indices need not be a permutation. Here they refer to the values 2, 2, 1 and 3, and
  // sorting keeps both copies of index 3.
  IVec repeated = MakeIntVector({3, 3, 1, 0});
  hx_sortindex_lf(repeated.get(), base.get(), 'a');
  EXPECT_EQ(std::vector<int>(repeated->v, repeated->v + 4), (std::vector<int>{1, 3, 3, 0}));
}

TEST(StatisticsSorting, MatrixRowsOrColumns) {
  // With 'c' each column is ordered on its own: 3, 0 becomes 0, 3 while 1, 5 and 2, 4 stay, giving
  // the rows 0 1 2 and 3 5 4. A letter that is neither r nor c leaves the matrix as it was.
  const Dense original = Rows(2, 3, {3, 1, 2, 0, 5, 4});
  struct Row {
    char ad, rc;
    Dense expected;
  } rows[] = {
      {'a', 'r', Rows(2, 3, {1, 2, 3, 0, 4, 5})},
      {'d', 'R', Rows(2, 3, {3, 2, 1, 5, 4, 0})},
      {'a', 'c', Rows(2, 3, {0, 1, 2, 3, 5, 4})},
      {'D', 'C', Rows(2, 3, {3, 5, 4, 0, 1, 2})},
      {'a', 'x', original},
  };
  for (auto &row : rows) {
    Mat m = MakeMatrix(original);
    hx_sort_matrix(m.get(), row.ad, row.rc);
    EXPECT_EQ(ToDense(m.get()).a, row.expected.a) << row.ad << row.rc;
  }
}

TEST(StatisticsSorting, NextPermutation) {
  struct Row {
    std::vector<int> before, after;
    int result;
  } rows[] = {
      {{1, 2, 3}, {1, 3, 2}, 1}, {{3, 2, 1}, {1, 2, 3}, 0}, {{1, 1, 2}, {1, 2, 1}, 1},
      {{1, 2, 1}, {2, 1, 1}, 1}, {{2, 1, 1}, {1, 1, 2}, 0}, {{7}, {7}, 0},
  };
  for (auto &row : rows) {
    std::vector<int> x = row.before;
    // Takes a half-open pointer range and returns 1 when it steps to a larger arrangement. It
    // returns 0 when the input was already the largest, and then leaves the smallest one in place.
    EXPECT_EQ(next_permutation(x.data(), x.data() + x.size()), row.result);
    EXPECT_EQ(x, row.after);
  }
  EXPECT_EQ(next_permutation(nullptr, nullptr), 0);

  // Every distinct arrangement of a multiset once, in increasing order, then back to the start.
  std::vector<int> x = {1, 1, 2, 2, 3, 4};
  const std::vector<int> start = x;
  std::set<std::vector<int>> seen = {x};
  std::vector<int> previous = x;
  while (next_permutation(x.data(), x.data() + x.size())) {
    // Strict increase over the previous arrangement is what rules out repeats among the equal
    // elements 1, 1 and 2, 2.
    EXPECT_TRUE(std::lexicographical_compare(previous.begin(), previous.end(), x.begin(), x.end()));
    EXPECT_TRUE(seen.insert(x).second) << "repeated";
    previous = x;
  }
  EXPECT_EQ(seen.size(), 180u) << "6! / (2! 2!)";
  // The call that returned 0 and ended the loop has also wrapped x back to its sorted start.
  EXPECT_EQ(x, start);
}

TEST(StatisticsSorting, Refusals) {
  Vec base = MakeVector({1, 2});
  Vec unset = MakeVector({1, 2}, 0);
  IVec idx = MakeIntVector({0, 1});
  // Index 2 is one past the end for a base of length 2, whose valid indices are 0 and 1.
  IVec out_of_range = MakeIntVector({0, 2});
  IVec negative = MakeIntVector({-1, 0});
  IVec three = MakeIntVector({0, 1, 2});
  // Flagged as set although there is no storage, so the refusal has to come from the missing
  // storage or zero length and not from the flag.
  TSivector empty_idx{nullptr, 0, V_SET};
  TSdvector empty_base = VectorOver(nullptr, 0);
  TSvoidvector vbase{base->v, 2, V_SET};
  // Holds values but carries a flag other than M_GE, so the refusal depends on the kind of matrix
  // alone.
  Mat symmetric = MakeMatrix(Rows(2, 2, {1, 2, 2, 1}), M_SU);
  const std::string index = "gbhx/hx_sortindex(): input vectors x_iv and base_dv must be (1) created and (2) assigned values";
  const std::string vindex =
      "gbhx/hx_sort_int(): input vectors x_iv and base_voidv must be (1) created and (2) assigned values";
  // mended: indices outside the base would be read out of bounds by the comparisons
  const std::string index_range =
      "gbhx/hx_sortindex(): every index in x_iv must lie between 0 and the length of base_dv minus 1";
  const std::string vindex_range =
      "gbhx/hx_sort_int(): every index in x_iv must lie between 0 and the length of base_voidv minus 1";
  const ToolkitRefusal rows[] = {
      {[&] { hx_sortindex_lf(out_of_range.get(), base.get(), 'a'); }, index_range},
      {[&] { hx_sortindex_lf(negative.get(), base.get(), 'a'); }, index_range},
      {[&] { hx_sortindex_lf(&empty_idx, &empty_base, 'a'); }, index},
      {[&] { hx_sortindex_lf(idx.get(), unset.get(), 'a'); }, index},
      {[&] { hx_sortindex_lf(three.get(), base.get(), 'a'); },
       "gbhx/hx_sortindex(): lengths of the two input vectors must be the same"},
      {[&] { hx_sortindex(out_of_range.get(), &vbase, 'a'); }, vindex_range},
      {[&] { hx_sortindex(idx.get(), nullptr, 'a'); }, vindex},
      {[&] { hx_sortindex(three.get(), &vbase, 'a'); }, "gbhx/hx_sort_int(): lengths of the two input vectors must be the same"},
      {[&] { hx_sort(unset.get(), 'a'); }, "gbhx/hx_sort(): input vector x_dv must be (1) created and (2) assigned values"},
      {[&] { hx_sort_matrix(symmetric.get(), 'a', 'c'); },
       "gbhx/hx_sort_matrix(): input matrix X_dm must be (1) created and (2) assigned values and (3) regular (M_GE)"},
      {[&] { fn_SetBaseArrayForComp(unset.get()); },
       ".../gbhx/fjn_SetBaseArrayForComp(): input vector used for comparison must be given legal values"},
      {[] { piksrt(nullptr, 3); }, ".../gbhx/piksrt(): arr must be allocated with memory"},
  };
  ExpectToolkitRefusals(rows);
}

//---------------------------------------------------------------- cumulative sums

TEST(StatisticsCumsum, SumsAndTotals) {
  std::vector<double> x = {1, 2, 3};
  // Each element is overwritten by the sum up to and including itself, and the return value is the
  // last of these, the total: 1, 3, 6 returns 6.
  EXPECT_EQ(fn_cumsum_lf(x.data(), 3), 6.0);
  EXPECT_EQ(x, (std::vector<double>{1, 3, 6}));
  double single = 4.5;
  EXPECT_EQ(fn_cumsum_lf(&single, 1), 4.5);
  std::vector<int> k = {5, -2, 7, 0};
  EXPECT_EQ(fn_cumsum_int(k.data(), 4), 10);
  EXPECT_EQ(k, (std::vector<int>{5, 3, 10, 10}));

  double v[] = {0.5, 0.25, -1};
  // fn_cumsum, unlike the two in-place versions, hands back a newly allocated array and its length
  // through these pointers. The caller owns the array and releases it with std::free.
  double *s = nullptr;
  int ns = 0;
  fn_cumsum(&s, &ns, v, 3);
  ASSERT_EQ(ns, 3);
  EXPECT_EQ(std::vector<double>(s, s + 3), (std::vector<double>{0.5, 0.75, -0.25}));
  EXPECT_EQ(v[1], 0.25) << "source unchanged";
  std::free(s);

  const std::string cumsum = ".../gbhx/fn_cumsum_lf:  x_v must be allocated with memory";
  const std::string fresh = ".../gbhx/fn_cumsum:  v must be allocated with memory and d_v must be at least 1";
  double d = 1;
  int i = 1;
  double *out = nullptr;
  int nout = 0;
  const ToolkitRefusal rows[] = {
      {[] { fn_cumsum_lf(nullptr, 2); }, cumsum},
      {[&] { fn_cumsum_lf(&d, 0); }, cumsum},
      {[] { fn_cumsum_int(nullptr, 1); }, cumsum},
      {[&] { fn_cumsum_int(&i, -1); }, cumsum},
      {[&] { fn_cumsum(&out, &nout, &d, 0); }, fresh},
      {[&] { fn_cumsum(&out, &nout, nullptr, 2); }, fresh},
  };
  ExpectToolkitRefusals(rows);
}

//---------------------------------------------------------------- summaries

TEST(StatisticsSummaries, PercentilesOfColumnsAndRows) {
  // Columns of 4 values; rows of 3.
  const Dense z = Rows(4, 3, {4, 10, -1,  //
                              1, 30, -2,  //
                              3, 20, -4,  //
                              2, 40, -3});
  Mat Z = MakeMatrix(z);
  // The element picked is number floor(prc * n), counted from 0 in ascending order and held to n -
  // 1. With n = 4, prc 0.74 gives floor(2.96) = 2, the third smallest, while prc 1.0 would give 4
  // and is held to 3.
  struct Row {
    double prc;
    char rc;
    std::vector<double> expected;
    const char *why;
  } rows[] = {
      {0.0, 'C', {1, 10, -4}, "prc 0: smallest"},
      {0.5, 'c', {3, 30, -2}, "prc 0.5 on 4 values: the third smallest"},
      {0.74, 'C', {3, 30, -2}, "floor(2.96) = 2"},
      {0.75, 'C', {4, 40, -1}, "floor(3) = 3"},
      {1.0, 'C', {4, 40, -1}, "prc 1: the largest, not one past"},
      {0.0, 'R', {-1, -2, -4, -3}, "rows, smallest"},
      {1.0, 'x', {10, 30, 20, 40}, "any other letter: rows, largest"},
      {0.5, 'r', {4, 1, 3, 2}, "rows, floor(1.5) = 1"},
  };
  for (auto &row : rows) {
    // A null output makes the function create the result, which the caller must then destroy. Its
    // length is the number of columns for 'C' and the number of rows otherwise.
    TSdvector *p = hx_prctile_matrix(nullptr, row.prc, Z.get(), row.rc);
    EXPECT_EQ(ToStd(p), row.expected) << row.why;
    EXPECT_EQ(p->flag, V_SET);
    DestroyVector_lf(p);
  }
  EXPECT_EQ(ToDense(Z.get()).a, z.a) << "the input is not changed";
  // A supplied output must already have the matching length, here 3 for three columns. It is
  // filled and returned, and the caller keeps ownership.
  Vec given(CreateVector_lf(3));
  EXPECT_EQ(hx_prctile_matrix(given.get(), 0.0, Z.get(), 'c'), given.get());
  EXPECT_EQ(ToStd(given.get()), (std::vector<double>{1, 10, -4}));
}

TEST(StatisticsSummaries, MeansMinimumNormsAndConversions) {
  Mat Z = MakeMatrix(Rows(2, 3, {1, 2, 3, 5, 7, 9}));
  TSdvector *cm = hx_mean_matrix(nullptr, Z.get(), 'C');
  EXPECT_EQ(ToStd(cm), (std::vector<double>{3, 4.5, 6}));
  TSdvector *rm = hx_mean_matrix(nullptr, Z.get(), 'R');
  EXPECT_EQ(ToStd(rm), (std::vector<double>{2, 7}));
  EXPECT_EQ(rm->flag, V_SET);
  DestroyVector_lf(cm);
  DestroyVector_lf(rm);
  const double a[] = {1, 2, 4};
  EXPECT_DOUBLE_EQ(fn_mean(a, 3), 7.0 / 3.0);
  EXPECT_TRUE(std::isnan(fn_mean(a, 0))) << "0/0";

  Vec x = MakeVector({2, -7, kInf, -7.5});
  EXPECT_EQ(MinVector_lf(x.get()), -7.5);

  // The negative entries show that magnitudes are used: 3 and -4 with p = 1 give 7, not -1. Adding
  // 4e-16 to 2.0 rounds to the next double above 2, so p misses an exact match with 2 but must
  // still give 5.
  struct Row {
    std::vector<double> x;
    double p, norm;
  } norms[] = {{{3, 4}, 2.0, 5.0},
               {{3, -4}, 1.0, 7.0},
               {{1, 1}, 3.0, std::cbrt(2.0)},
               {{3, 4}, 2.0 + 4e-16, 5.0},
               {{-2, 0, 2}, 1.5, std::pow(2 * std::pow(2.0, 1.5), 1 / 1.5)}};
  for (auto &row : norms) {
    Vec v = MakeVector(row.x);
    EXPECT_DOUBLE_EQ(hx_normofvector(v.get(), row.p), row.norm) << row.p;
  }

  Vec logs = MakeVector({0, 1, -2});
  TSdvector *e = ConvertVector2exp(nullptr, logs.get());
  EXPECT_EQ(ToStd(e), (std::vector<double>{1, std::exp(1.0), std::exp(-2.0)}));
  EXPECT_EQ(e->flag, V_SET);
  Vec into(CreateVector_lf(3));
  EXPECT_EQ(ConvertVector2log(into.get(), e), into.get());
  EXPECT_EQ(into->flag, V_SET);
  for (int k = 0; k < 3; k++) EXPECT_DOUBLE_EQ(into->v[k], logs->v[k]);
  // Input and output may be the same record, so e now holds the logarithms and is still destroyed
  // only once.
  EXPECT_EQ(ConvertVector2log(e, e), e) << "in place";
  for (int k = 0; k < 3; k++) EXPECT_DOUBLE_EQ(e->v[k], logs->v[k]);
  // Values outside the domain of the logarithm are not refused: -1 gives NaN and 0 gives negative
  // infinity.
  Vec outside = MakeVector({-1, 0});
  TSdvector *l = ConvertVector2log(nullptr, outside.get());
  EXPECT_TRUE(std::isnan(l->v[0]));
  EXPECT_EQ(l->v[1], -kInf);
  DestroyVector_lf(e);
  DestroyVector_lf(l);
}

TEST(StatisticsSummaries, Refusals) {
  Mat Z = MakeMatrix(Rows(2, 3, {1, 2, 3, 4, 5, 6}));
  Mat unset(CreateMatrix_lf(2, 2));
  // Z is 2 by 3, so row results need length 2 and column results length 3. The refusal rows pair
  // each of these vectors with the other direction.
  Vec two(CreateVector_lf(2));
  Vec three(CreateVector_lf(3));
  Vec v_unset = MakeVector({1}, 0);
  TSdvector empty = VectorOver(nullptr, 0);
  Vec x = MakeVector({1, 2});
  const std::string prc = "gbhx/hx_prctile_matrix(): ";
  const std::string mean = "gbhx/hx_mean_matrix(): ";
  // The NaN rows matter because NaN fails every ordered comparison. A range test that looks only
  // for values too small or too large would let it through.
  const ToolkitRefusal rows[] = {
      {[&] { hx_prctile_matrix(nullptr, 0.5, unset.get(), 'C'); },
       prc + "input matrix Z_dm must be (1) created and (2) assigned values"},
      {[&] { hx_prctile_matrix(nullptr, 1.5, Z.get(), 'C'); },
       prc + "percentile mark prc must be between 0.0 and 1.0 inclusive"},
      {[&] { hx_prctile_matrix(nullptr, kNaN, Z.get(), 'C'); },
       prc + "percentile mark prc must be between 0.0 and 1.0 inclusive"},
      {[&] { hx_prctile_matrix(three.get(), 0.5, Z.get(), 'R'); },
       prc + "z_dv->n must be the same as nrows of X_dm when sorting each row"},
      {[&] { hx_prctile_matrix(two.get(), 0.5, Z.get(), 'C'); },
       prc + "z_dv->n must be the same as ncols of X_dm when sorting each column"},
      {[&] { hx_mean_matrix(nullptr, nullptr, 'C'); }, mean + "input matrix Z_dm must be (1) created and (2) assigned values"},
      {[&] { hx_mean_matrix(three.get(), Z.get(), 'r'); },
       mean + "z_dv->n must be the same as nrows of X_dm when computing mean for  each row"},
      {[&] { hx_mean_matrix(two.get(), Z.get(), 'c'); },
       mean + "z_dv->n must be the same as ncols of X_dm when computing mean for each column"},
      {[&] { MinVector_lf(&empty); },
       ".../gbhx/MinVector_lf():  Input vector x_dv must be (1) allocated memory and (2) assigned legal values"},
      {[&] { MinVector_lf(v_unset.get()); },
       ".../gbhx/MinVector_lf():  Input vector x_dv must be (1) allocated memory and (2) assigned legal values"},
      {[&] { hx_normofvector(nullptr, 2.0); }, "/gbhx/hx_normofvector(): Input x_dv must have (1) memory and (2) legal values"},
      {[&] { hx_normofvector(x.get(), 0.5); }, "/gbhx/hx_normofvector(): The input p must be no less than 1.0"},
      {[&] { hx_normofvector(x.get(), kNaN); }, "/gbhx/hx_normofvector(): The input p must be no less than 1.0"},
      {[&] { ConvertVector2log(nullptr, v_unset.get()); },
       ".../gbhx/ConvertVector2exp(): input vector must be (1) created and (2) given legal values"},
      {[&] { ConvertVector2exp(three.get(), x.get()); },
       ".../gbhx/ConvertVector2exp(): output vector y_dv must have the length of x_dv"},
      {[&] { fn_mean(nullptr, 2); }, ".../gbhx/fn_mean(): a_v must be allocated with memory"},
  };
  ExpectToolkitRefusals(rows);
}

//---------------------------------------------------------------- accumulators

TEST(StatisticsAccumulators, LogOfSums) {
  // -DBL_MAX stands for the logarithm of an empty sum. The last argument is the count before the
  // call, and the return value is the count after it.
  double Y = -DBL_MAX, M = -DBL_MAX;
  EXPECT_EQ(hx_update_logofsum(&Y, &M, 0.0, 0), 1);
  EXPECT_EQ(Y, 0.0);
  EXPECT_EQ(hx_update_logofsum(&Y, &M, 0.0, 1), 2);
  EXPECT_DOUBLE_EQ(Y, std::log(2.0));
  EXPECT_EQ(M, 0.0);

  // Against a direct sum shifted by the largest term.
  const std::vector<double> y = {-1000, -1001.5, -999.25, -1003, -998, -1010};
  TSveclogsum *acc = CreateVeclogsum(2);
  EXPECT_EQ(acc->logsum_dv->v[1], -DBL_MAX);
  EXPECT_EQ(acc->logmax_dv->v[0], -DBL_MAX);
  EXPECT_EQ(acc->N_iv->v[1], 0);
  // Only slot 1 is fed, through pointers into the vectors. The routine does not store the count
  // itself, so the returned value is written back for the next call.
  for (double v : y) acc->N_iv->v[1] = fn_update_logofsum(acc->N_iv->v[1], v, &acc->logsum_dv->v[1], &acc->logmax_dv->v[1]);
  const double top = *std::max_element(y.begin(), y.end());
  double direct = 0.0;
  for (double v : y) direct += std::exp(v - top);
  EXPECT_NEAR(acc->logsum_dv->v[1], top + std::log(direct), 1e-12);
  EXPECT_EQ(acc->logmax_dv->v[1], top);
  EXPECT_EQ(acc->N_iv->v[1], 6);
  EXPECT_EQ(DestroyVeclogsum(acc), nullptr);
  EXPECT_EQ(DestroyVeclogsum(nullptr), nullptr);
}

TEST(StatisticsAccumulators, ReplaceLogOfSumsWithSigns) {
  // Each row stores log|a * exp(yold) + b * exp(ynew)| in y and returns the sign of the sum. For
  // example, -1 * 3 + 1 * 1 = -2 stores log 2 and returns -1, and 2 * 2 + 3 * 5 = 19 stores log 19
  // with sign 1.
  struct Row {
    double yold, a, ynew, b, stored, sign;
  } rows[] = {
      {std::log(3.0), 1, 0.0, -1, std::log(2.0), 1.0},
      {std::log(3.0), -1, 0.0, 1, std::log(2.0), -1.0},
      {0.0, -1, std::log(3.0), 1, std::log(2.0), 1.0},
      {std::log(2.0), 2, std::log(5.0), 3, std::log(19.0), 1.0},
  };
  for (auto &row : rows) {
    double y = row.yold;
    EXPECT_EQ(fn_replace_logofsumsbt(&y, row.a, row.ynew, row.b), row.sign);
    EXPECT_NEAR(y, row.stored, 1e-14);
  }
}

TEST(StatisticsAccumulators, FirstAndSecondMoments) {
  // The first-call mark is process-global: run in a process of its own.
  ChildResult r = RunToolkitChild([] {
    Vec a = MakeVector({1, 2, -1}), b = MakeVector({0.5, -3, 4});
    Vec sum(CreateVector_lf(3));
    Mat second(CreateMatrix_lf(3, 3));
    // The first call in a process has to start the totals, since sum and second are created
    // without values being assigned. The second call adds to them.
    UpdateSumFor1st2ndMoments(sum.get(), second.get(), a.get());
    UpdateSumFor1st2ndMoments(sum.get(), second.get(), b.get());
    for (int i = 0; i < 3; i++) {
      // The exit code carries the outcome to the parent: 2 for a wrong sum, 3 for a wrong second
      // moment. Exact comparison works because these small inputs and their products are exact in
      // binary.
      if (sum->v[i] != a->v[i] + b->v[i]) std::exit(2);
      // Only j >= i is checked, the upper triangle, with element (i, j) stored column by column at
      // i + 3 * j.
      for (int j = i; j < 3; j++)
        if (second->M[i + 3 * j] != a->v[i] * a->v[j] + b->v[i] * b->v[j]) std::exit(3);
    }
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.out;
}

//---------------------------------------------------------------- distribution functions

TEST(StatisticsDistributions, TabulatedValues) {
  // Tolerances follow the size of each result. The far tail near 7.6e-24 is allowed 1e-36, about
  // 13 matching digits, which computing it as 1 minus a value close to 1 could not reach. A
  // tolerance of 0 demands the exact value.
  struct Row {
    double got, expected, tolerance;
    const char *why;
  } rows[] = {
      {fn_normalcdf(0.0), 0.5, 1e-16, "Phi(0)"},
      {fn_normalcdf(1.96), 0.9750021048517795, 1e-15, "Phi(1.96)"},
      {fn_normalcdf(-1.0), 0.15865525393145707, 1e-15, "Phi(-1)"},
      {fn_normalcdf(-10.0), 7.619853024160526e-24, 1e-36, "far tail"},
      {fn_normalinv(0.975), 1.959963984540054, 1e-14, "z 0.975"},
      {fn_normalinv(0.05), -1.6448536269514722, 1e-14, "z 0.05"},
      {fn_normalinv(0.5), 0.0, 1e-16, "z 0.5"},
      {fn_chi2inv(0.95, 1), 3.841458820694124, 1e-12, "chi2 0.95, 1"},
      {fn_chi2inv(0.95, 10), 18.307038053275146, 1e-11, "chi2 0.95, 10"},
      {fn_chi2inv(0.05, 2), -2.0 * std::log(0.95), 1e-14, "chi2 with 2 degrees: -2 log(1 - p)"},
      {fn_chi2inv(0.0, 3), 0.0, 0.0, "p 0"},
      {fn_chi2inv(-0.5, 3), 0.0, 0.0, "p below 0"},
      {fn_chi2inv(1.0, 3), DBL_MAX, 0.0, "p 1"},
      {fn_betainv(0.5, 2, 2), 0.5, 1e-15, "symmetric beta"},
      {fn_betainv(0.25, 1, 3), 1.0 - std::cbrt(0.75), 1e-15, "Beta(1, 3): 1 - (1 - x)^3"},
      {fn_betainv(0.9, 2, 1), std::sqrt(0.9), 1e-15, "Beta(2, 1): x^2"},
      {fn_gammalog(0.5), 0.5723649429247001, 1e-15, "log sqrt(pi)"},
      {fn_gammalog(10.0), 12.801827480081469, 1e-13, "log 9!"},
      {gammalog(1.0), 0.0, 0.0, "log 0!"},
      {gammalog(171.5), 709.1431630309282, 1e-10, "large argument"},
      {fn_betalog(2, 3), std::log(1.0 / 12.0), 1e-15, "B(2, 3) = 1/12"},
      {fn_betalog(0.5, 0.5), std::log(M_PI), 1e-15, "B(1/2, 1/2) = pi"},
  };
  for (auto &row : rows) EXPECT_NEAR(row.got, row.expected, row.tolerance) << row.why;
  // Infinite results are compared for equality, because the difference of two equal infinities is
  // NaN and not a distance.
  EXPECT_EQ(fn_normalinv(0.0), -kInf);
  EXPECT_EQ(fn_normalinv(1.0), kInf);
  EXPECT_TRUE(std::isnan(fn_normalinv(1.5)));
  EXPECT_TRUE(std::isnan(fn_betainv(0.5, -1, 2)));
  EXPECT_EQ(gammalog(0.0), kInf);
  // Out-of-range probabilities give limiting values or NaN, but degrees of freedom that are not
  // above 0 end the program, and NaN counts among them.
  ExpectToolkitFatal([] { fn_chi2inv(0.5, 0.0); }, "gbhx/fn_chi2inv(): degrees of freedom df must be greater than 0.0");
  ExpectToolkitFatal([] { fn_chi2inv(0.5, kNaN); }, "gbhx/fn_chi2inv(): degrees of freedom df must be greater than 0.0");
}

TEST(StatisticsDistributions, LogBetaKeepsItsPrecisionForFarApartArguments) {
  // Closed forms: B(x, 1) = 1/x, B(x, 2) = 1/(x (x + 1)), and for y << x
  // log B(x, y) = lgamma(y) - y log x + O(y^2 / x). The sum of three log-gammas loses
  // the digits that lgamma(x) carries above the result.
  const double far = 1.0e12, tiny = 1.0e-3;
  // For x = 1e10, log-gamma of x is about 2.2e11, where neighbouring doubles lie about 3e-5 apart,
  // while the result is only about -23. Subtracting log-gammas of that size would leave just a few
  // correct decimals.
  struct Row {
    double x, y, expected;
    const char *why;
  } rows[] = {
      {1.0e10, 1.0, -std::log(1.0e10), "B(x, 1) = 1/x"},
      {1.0, 1.0e10, -std::log(1.0e10), "arguments in either order"},
      {12.5, 1.0, -std::log(12.5), "both at least 1, one below 10"},
      {1.0e15, 2.0, -(std::log(1.0e15) + std::log1p(1.0e15)), "B(x, 2) = 1/(x (x + 1))"},
      {40.0, 2.0, -(std::log(40.0) + std::log(41.0)), "both moderate"},
      {far, tiny, std::lgamma(tiny) - tiny * std::log(far), "tiny against huge"},
      {1.0e6, 1.0e6, (double)(2.0L * lgammal(1.0e6L) - lgammal(2.0e6L)), "both large"},
      {30.0, 30.0, (double)(2.0L * lgammal(30.0L) - lgammal(60.0L)), "both above 10"},
  };
  // The tolerance is relative, about 18 times the double epsilon, so a row near -50 and one in the
  // millions are held to the same number of digits.
  for (auto &row : rows)
    EXPECT_NEAR(fn_betalog(row.x, row.y), row.expected, 4e-15 * std::fabs(row.expected)) << row.why;
  // Arguments that are zero or negative give NaN instead of ending the program.
  EXPECT_TRUE(std::isnan(fn_betalog(0.0, 1.0)));
  EXPECT_TRUE(std::isnan(fn_betalog(1.0, -2.0)));
}

}  // namespace
