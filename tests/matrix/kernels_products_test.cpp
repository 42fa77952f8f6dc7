// Element-wise, product, transpose, Kronecker and permutation kernels against naive loops.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "matrix/kernels.h"
#include "support/dense_reference.h"

namespace {

// Runs the element-wise, product, transpose, Kronecker and permutation kernels on small inputs and
// compares them with naive loops or hand-worked results. Matrices pass through ToLayout and
// FromLayout as flat buffers, with layout flag 1 for column-major and 0 for row-major, and mask
// loops try each combination of flags. Aliased calls sit beside the plain ones where the output
// may share a buffer with an input. kTol serves the matrix product alone, whose sums may be
// rounded in a different order; the other kernels are held to exact results.
const double kTol = 1e-13;

TEST(Kernels, ElementWiseIncludingAliasedOutputs) {
  const std::vector<double> y = {1.5, -2.0, 0.0, 3.25};
  const std::vector<double> z = {-0.5, 4.0, 2.0, 1.0};
  const int n = 4;
  struct Case {
    const char *name;
    // The lambdas capture nothing, which is what lets them convert to these plain function
    // pointers. The scalars are therefore written out in both the kernel call and the expected
    // formula, and the two must be changed together.
    void (*run)(double *x, const double *y, const double *z, int n);
    double (*expected)(double y, double z);
  };
  const Case cases[] = {
      {"negative", [](double *x, const double *y, const double *, int n) { bNegative(x, y, n); },
       [](double y, double) { return -y; }},
      {"abs", [](double *x, const double *y, const double *, int n) { bAbs(x, y, n); },
       [](double y, double) { return std::fabs(y); }},
      {"add", [](double *x, const double *y, const double *z, int n) { bAdd(x, y, z, n); },
       [](double y, double z) { return y + z; }},
      {"subtract",
       [](double *x, const double *y, const double *z, int n) { bSubtract(x, y, z, n); },
       [](double y, double z) { return y - z; }},
      {"multiply",
       [](double *x, const double *y, const double *, int n) { bMultiply(x, y, -3.0, n); },
       [](double y, double) { return -3.0 * y; }},
      {"combination",
       [](double *x, const double *y, const double *z, int n) {
         bLinearCombination(x, 2.0, y, -0.5, z, n);
       },
       [](double y, double z) { return 2.0 * y - 0.5 * z; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> x(n, 99.0), aliased = y;
    c.run(x.data(), y.data(), z.data(), n);
    c.run(aliased.data(), aliased.data(), z.data(), n);  // output is the first input
    for (int i = 0; i < n; ++i) {
      // The inputs are short binary fractions, so no step rounds and equality is fair. For the
      // first element of the combination, 2 * 1.5 - 0.5 * (-0.5) = 3.25 exactly.
      EXPECT_EQ(x[i], c.expected(y[i], z[i]));
      EXPECT_EQ(aliased[i], c.expected(y[i], z[i]));
    }
  }
  std::vector<double> x = {1.0, 1.0, 1.0, 1.0};
  // This kernel adds to what x already holds, unlike those in the table: the first element becomes
  // 1 + 2 * 1.5 = 4.
  EXPECT_EQ(bLinearUpdateScalar(x.data(), y.data(), 2.0, n), 0);
  for (int i = 0; i < n; ++i) EXPECT_EQ(x[i], 1.0 + 2.0 * y[i]);
}

// x = y +/- z in every combination of the three layouts, with x also aliased to y or z when
// it shares their layout.
TEST(Kernels, MatrixAddSubtractEveryLayout) {
  const int m = 3, n = 4;
  const Dense Y = RandomDense(m, n, 1), Z = RandomDense(m, n, 2);
  for (int mask = 0; mask < 8; ++mask) {
    const int xt = mask & 1, yt = (mask >> 1) & 1, zt = (mask >> 2) & 1;
    SCOPED_TRACE(testing::Message() << "xt " << xt << " yt " << yt << " zt " << zt);
    for (int subtract = 0; subtract < 2; ++subtract) {
      auto run = subtract ? bMatrixSubtract : bMatrixAdd;
      Dense expected(m, n);
      // Both operands are column-major here, so adding by storage index matches entries by row and
      // column.
      for (size_t k = 0; k < expected.a.size(); ++k)
        expected.a[k] = subtract ? Y.a[k] - Z.a[k] : Y.a[k] + Z.a[k];
      std::vector<double> y = ToLayout(Y, yt), z = ToLayout(Z, zt), x(m * n, 7.0);
      EXPECT_EQ(run(x.data(), y.data(), z.data(), m, n, xt, yt, zt), 0);
      EXPECT_EQ(MaxAbsDifference(FromLayout(x.data(), m, n, xt), expected), 0.0);
      // Sharing a buffer works only in a common layout. In this 3 by 4 matrix entry (0, 1) is at
      // index 1 by rows but at index 3 by columns, so with mixed layouts a write could destroy an
      // input entry that is still to be read.
      if (xt == yt) {
        std::vector<double> a = y;
        run(a.data(), a.data(), z.data(), m, n, xt, yt, zt);
        EXPECT_EQ(MaxAbsDifference(FromLayout(a.data(), m, n, xt), expected), 0.0);
      }
      if (xt == zt) {
        std::vector<double> a = z;
        run(a.data(), y.data(), a.data(), m, n, xt, yt, zt);
        EXPECT_EQ(MaxAbsDifference(FromLayout(a.data(), m, n, xt), expected), 0.0);
      }
    }
  }
}

TEST(Kernels, MatrixMultiplyEveryLayoutAndShape) {
  struct Shape { int m, n, p; };
  // The order is m, n, p, where p is the inner dimension: {3, 4, 2} multiplies 3 by 2 with 2 by 4.
  // The list includes an outer product, p = 1, and a single row times a matrix, m = 1.
  const Shape shapes[] = {{3, 4, 2}, {4, 2, 5}, {1, 1, 1}, {2, 3, 1}, {1, 4, 3}};
  for (const Shape &s : shapes) {
    const Dense Y = RandomDense(s.m, s.p, 3), Z = RandomDense(s.p, s.n, 4);
    const Dense expected = NaiveProduct(Y, Z);
    for (int mask = 0; mask < 8; ++mask) {
      const int xt = mask & 1, yt = (mask >> 1) & 1, zt = (mask >> 2) & 1;
      SCOPED_TRACE(testing::Message() << s.m << "x" << s.n << "x" << s.p << " xt " << xt
                                      << " yt " << yt << " zt " << zt);
      std::vector<double> y = ToLayout(Y, yt), z = ToLayout(Z, zt), x(s.m * s.n, 7.0);
      EXPECT_EQ(bMatrixMultiply(x.data(), y.data(), z.data(), s.m, s.n, s.p, xt, yt, zt), 0);
      EXPECT_LT(MaxAbsDifference(FromLayout(x.data(), s.m, s.n, xt), expected), kTol);
    }
  }
  // An empty inner dimension gives the zero matrix.
  std::vector<double> x(6, 7.0);
  // The inputs have no elements, yet the call still gets valid pointers. The result must be
  // written even so, since a sum of no terms is 0 and x starts at 7.
  double unused = 0.0;
  EXPECT_EQ(bMatrixMultiply(x.data(), &unused, &unused, 2, 3, 0, 0, 1, 0), 0);
  for (double v : x) EXPECT_EQ(v, 0.0);
}

TEST(Kernels, TransposeAndTransposeInPlace) {
  const int m = 3, n = 5;
  const Dense Y = RandomDense(m, n, 5);
  for (int t = 0; t < 2; ++t) {
    std::vector<double> y = ToLayout(Y, t), x(m * n);
    EXPECT_EQ(bTranspose(x.data(), y.data(), m, n, t), 0);
    // The transpose of Y in layout t has the same sequence of values as Y itself in the other
    // layout, so reading x back with !t must give Y.
    EXPECT_EQ(MaxAbsDifference(FromLayout(x.data(), m, n, !t), Y), 0.0);
  }
  const Dense S = RandomDense(4, 4, 6);
  std::vector<double> s = S.a;
  // Only one size is passed because the matrix is square, and no layout flag is needed: swapping
  // (i, j) with (j, i) moves the same pairs of values in either layout.
  EXPECT_EQ(bTransposeInPlace(s.data(), 4), 0);
  EXPECT_EQ(MaxAbsDifference(FromLayout(s.data(), 4, 4, 1), NaiveTranspose(S)), 0.0);
}

TEST(Kernels, TensorProductsEveryLayout) {
  const int m = 2, n = 3, r = 3, s = 2;
  const Dense Y = RandomDense(m, n, 7), Z = RandomDense(r, s, 8);
  const Dense expected = NaiveKronecker(Y, Z);
  for (int mask = 0; mask < 8; ++mask) {
    const int xt = mask & 1, yt = (mask >> 1) & 1, zt = (mask >> 2) & 1;
    SCOPED_TRACE(testing::Message() << "xt " << xt << " yt " << yt << " zt " << zt);
    std::vector<double> y = ToLayout(Y, yt), z = ToLayout(Z, zt), x(m * r * n * s, 7.0);
    EXPECT_EQ(bMatrixTensor(x.data(), y.data(), z.data(), m, n, r, s, xt, yt, zt), 0);
    // Each entry is a single product of one value from Y and one from Z, with no sum to round, so
    // exact equality holds.
    EXPECT_EQ(MaxAbsDifference(FromLayout(x.data(), m * r, n * s, xt), expected), 0.0);
  }
  const std::vector<double> u = {1.0, -2.0, 3.0}, v = {0.5, 4.0};
  std::vector<double> x(6);
  EXPECT_EQ(bVectorTensor(x.data(), u.data(), v.data(), 3, 2), 0);
  // The second vector runs fastest: entry i * 2 + j is u[i] * v[j], so index 3 holds -2 * 4 = -8.
  EXPECT_EQ(x, (std::vector<double>{0.5, 4.0, -1.0, -8.0, 1.5, 12.0}));
}

TEST(Kernels, PermutationMultiplyHandCase) {
  // Each entry names the row to swap with, so the repeated 2 is legal. In forward order, swapping
  // 0 with 2 gives (30, 20, 10), swapping 1 with 2 gives (30, 10, 20), and the last swap changes
  // nothing.
  const int p[] = {2, 2, 2};
  std::vector<double> y = {10.0, 20.0, 30.0};  // (a, b, c)
  bPermutationMultiply(p, y.data(), 3, 1, 3, 1, 1);
  EXPECT_EQ(y, (std::vector<double>{30.0, 10.0, 20.0}));  // P'y = (c, a, b)
  y = {10.0, 20.0, 30.0};
  // Without the transpose the swaps run backwards: 1 with 2 gives (10, 30, 20), then 0 with 2
  // gives (20, 30, 10).
  bPermutationMultiply(p, y.data(), 3, 1, 3, 0, 1);
  EXPECT_EQ(y, (std::vector<double>{20.0, 30.0, 10.0}));  // Py = (b, c, a)
}

// bPermutation and bPermutationMultiply against the product of the interchange matrices.
TEST(Kernels, PermutationsAgainstInterchangeProducts) {
  struct Case { std::vector<int> p; int m; };
  // The list may be shorter than m, in which case the later steps swap nothing; {1} with m = 4
  // exchanges rows 0 and 1 alone. An empty list must give the identity.
  const Case cases[] = {
      {{2, 2, 2}, 3}, {{3, 1, 4, 4, 4}, 5}, {{1}, 4}, {{0, 3, 2}, 4}, {{}, 3}, {{4, 4, 3, 4}, 5}};
  for (const Case &c : cases) {
    const int q = static_cast<int>(c.p.size()), m = c.m, n = 2;
    const Dense P = PermutationDense(c.p.data(), m, q);
    const Dense Y = RandomDense(m, n, 9);
    for (int layout = 0; layout < 2; ++layout) {
      SCOPED_TRACE(testing::Message() << "m " << m << " q " << q << " layout " << layout);
      std::vector<double> x(m * m, 5.0);
      EXPECT_EQ(bPermutation(x.data(), c.p.data(), m, q, layout), 0);
      EXPECT_EQ(MaxAbsDifference(FromLayout(x.data(), m, m, layout), P), 0.0);
      for (int pt = 0; pt < 2; ++pt) {
        std::vector<double> y = ToLayout(Y, layout);
        EXPECT_EQ(bPermutationMultiply(c.p.data(), y.data(), m, n, q, pt, layout), 0);
        const Dense expected = NaiveProduct(pt ? NaiveTranspose(P) : P, Y);
        EXPECT_EQ(MaxAbsDifference(FromLayout(y.data(), m, n, layout), expected), 0.0);
      }
    }
  }
}

}  // namespace
