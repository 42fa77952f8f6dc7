// Column, row and cell operations: swaps, permutations by index vectors, column scaling
// and the element-wise column and row products and quotients, against element loops.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "numerical/mathlib.h"
#include "support/toolkit_containers.h"

namespace {

// Runs swaps, permutations and element-wise products on small matrices whose results can be worked
// out by hand, so values are compared exactly. A test builds its input with MakeMatrix or
// MakeVector, calls one operation, then hands the expected Dense to ExpectDenseEq and checks the
// flag separately. Arbitrary flag values such as 17 or 5 reveal whether a call touched the flag.
// Cells work differently: they are created and destroyed by hand and checked through member
// pointers saved before the call.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The ASSERT lines return from this helper when the shape differs, so the element loop runs over
// equal sizes; the calling test still carries on. Values are compared with ==, so a NaN in the
// result fails.
void ExpectDenseEq(const Dense &e, const TSdmatrix *m, const std::string &why) {
  ASSERT_EQ(e.rows, m->nrows) << why;
  ASSERT_EQ(e.cols, m->ncols) << why;
  for (size_t k = 0; k < e.a.size(); ++k) EXPECT_EQ(e.a[k], m->M[k]) << why << " at " << k;
}

TEST(MathlibCells, SwapsOfColumnsPositionsAndMembers) {
  const Dense x = Rows(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  Mat X = MakeMatrix(x, M_SU);
  SwapColsofMatrix(X.get(), 0, 2);
  ExpectDenseEq(Rows(3, 3, {3, 2, 1, 6, 5, 4, 9, 8, 7}), X.get(), "columns 0 and 2");
  EXPECT_EQ(M_SU, X->flag);
  Mat P = MakeMatrix(x);
  // Columns are exchanged and then rows, so entry (0, 0) ends up with the 9 from (2, 2) while the
  // centre 5 stays.
  SwapPositionsofMatrix(P.get(), 0, 2);
  ExpectDenseEq(Rows(3, 3, {9, 8, 7, 6, 5, 4, 3, 2, 1}), P.get(), "columns then rows 0 and 2");
  Mat A = MakeMatrix(Rows(2, 2, {1, 2, 3, 4})), B = MakeMatrix(Rows(2, 3, {5, 6, 7, 8, 9, 10}));
  SwapColsofMatrices(A.get(), 1, B.get(), 2);
  ExpectDenseEq(Rows(2, 2, {1, 7, 3, 10}), A.get(), "A after the exchange");
  ExpectDenseEq(Rows(2, 3, {5, 6, 2, 8, 9, 4}), B.get(), "B after the exchange");

  // The vectors give member shapes 1x1, 2x1 and 3x1, so a row count of 3 in slot 0 identifies the
  // former last member.
  IVec rows = MakeIntVector({1, 2, 3}), cols = MakeIntVector({1, 1, 1});
  TSdcell *cell = CreateCell_lf(rows.get(), cols.get());
  // Saved addresses show that the swap exchanges the member pointers themselves. The cell still
  // holds each member once afterwards, so the normal destroy call fits.
  TSdmatrix *m0 = cell->C[0], *m2 = cell->C[2];
  SwapMatricesofCell(cell, 0, 2);
  EXPECT_EQ(m2, cell->C[0]);
  EXPECT_EQ(m0, cell->C[2]);
  SwapMatricesofCell(cell, 1, 1);
  EXPECT_EQ(3, cell->C[0]->nrows);
  DestroyCell_lf(cell);
  TSdcellvec *dcv = CreateCellvec_lf(rows.get());
  TSdvector *v1 = dcv->C[1];
  SwapVectorsofCellvec(dcv, 1, 0);
  EXPECT_EQ(v1, dcv->C[0]);
  DestroyCellvec_lf(dcv);
  TSicellvec *icv = CreateCellvec_int(rows.get());
  TSivector *i2 = icv->C[2];
  SwapVectorsofCellvec_int(icv, 2, 1);
  EXPECT_EQ(i2, icv->C[1]);
  DestroyCellvec_int(icv);
}

TEST(MathlibCells, PermutationsByIndexVectors) {
  const Dense x = Rows(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // The element function derives the expected entry from the unchanged source: slot k takes source
  // line p[k], so (2, 0, 1) turns the row 1 2 3 into 3 1 2. Indices may repeat. With (0, 0, 1) the
  // last column must receive the original column 1, even though column 1 is itself replaced.
  struct Row {
    const char *why;
    void (*run)(TSdmatrix *, const TSivector *);
    std::vector<int> index;
    std::function<double(const Dense &, const std::vector<int> &, int, int)> element;
  } rows[] = {
      {"columns (2, 0, 1)", PermuteColsofMatrix, {2, 0, 1}, [](auto &d, auto &p, int i, int j) { return d(i, p[j]); }},
      {"columns (0, 0, 1) repeat", PermuteColsofMatrix, {0, 0, 1}, [](auto &d, auto &p, int i, int j) { return d(i, p[j]); }},
      {"rows (1, 2, 0)", PermuteRowsofMatrix, {1, 2, 0}, [](auto &d, auto &p, int i, int j) { return d(p[i], j); }},
      {"rows (2, 2, 2) repeat", PermuteRowsofMatrix, {2, 2, 2}, [](auto &d, auto &p, int i, int j) { return d(p[i], j); }},
      {"both, reversing", PermuteMatrix, {2, 1, 0}, [](auto &d, auto &p, int i, int j) { return d(p[i], p[j]); }},
      {"both (1, 2, 0)", PermuteMatrix, {1, 2, 0}, [](auto &d, auto &p, int i, int j) { return d(p[i], p[j]); }},
  };
  for (const Row &r : rows) {
    Mat X = MakeMatrix(x, M_SL);
    IVec p = MakeIntVector(r.index);
    r.run(X.get(), p.get());
    Dense e(3, 3);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) e(i, j) = r.element(x, r.index, i, j);
    ExpectDenseEq(e, X.get(), r.why);
    EXPECT_EQ(M_SL, X->flag) << r.why;
  }
  Mat wide = MakeMatrix(Rows(2, 3, {1, 2, 3, 4, 5, 6}));
  // The index vector needs one entry per column, 3 here, whatever the number of rows.
  IVec pc = MakeIntVector({2, 0, 1});
  PermuteColsofMatrix(wide.get(), pc.get());
  ExpectDenseEq(Rows(2, 3, {3, 1, 2, 6, 4, 5}), wide.get(), "wide columns");

  IVec rows3 = MakeIntVector({1, 2, 3}), ones = MakeIntVector({1, 1, 1});
  TSdcell *cell = CreateCell_lf(rows3.get(), ones.get());
  TSdmatrix *m[3] = {cell->C[0], cell->C[1], cell->C[2]};
  // Slot i receives the member at perm[i], the same gathering rule as for columns.
  IVec perm = MakeIntVector({2, 0, 1});
  PermuteMatricesofCell(cell, perm.get());
  EXPECT_EQ(m[2], cell->C[0]);
  EXPECT_EQ(m[0], cell->C[1]);
  EXPECT_EQ(m[1], cell->C[2]);
  DestroyCell_lf(cell);
}

TEST(MathlibCells, ColumnScaling) {
  const Dense x = Rows(3, 2, {1, 2, 3, 4, 5, 6});
  {
    Mat X = MakeMatrix(x);
    Vec y = MakeVector({0, 0, 0, 9}, 0);  // longer than nrows is allowed
    ScalarTimesColofMatrix(y.get(), -2, X.get(), 1);
    // The first three entries are -2 times 2, 4 and 6; the 9 beyond the column's length stays.
    EXPECT_EQ((std::vector<double>{-4, -8, -12, 9}), ToStd(y.get()));
    EXPECT_EQ(V_SET, y->flag);
    // A null output sends the result back into the source column.
    ScalarTimesColofMatrix(nullptr, 0.5, X.get(), 0);
    ExpectDenseEq(Rows(3, 2, {0.5, 2, 1.5, 4, 2.5, 6}), X.get(), "in place");
  }
  {
    Mat X = MakeMatrix(x), Y = MakeMatrix(Dense(3, 3), 17);
    ScalarTimesColofMatrix2ColofMatrix(Y.get(), 2, 3, X.get(), 0);
    ExpectDenseEq(Rows(3, 3, {0, 0, 3, 0, 0, 9, 0, 0, 15}), Y.get(), "into Y");
    EXPECT_EQ(17, Y->flag);
  }
  {
    Mat X = MakeMatrix(x), Y = MakeMatrix(Dense(3, 1), 3);
    Vec v = MakeVector({1, -1, 10});
    // The entries are X(i,1) + 2 v_i: 2 + 2 = 4, 4 - 2 = 2 and 6 + 20 = 26.
    ScalarTimesColofMatrixPlusVector2ColofMatrix(Y.get(), 0, 1, X.get(), 1, 2, v.get());
    ExpectDenseEq(Column({4, 2, 26}), Y.get(), "X(:,1) + 2x");
    // Zero times NaN is NaN, so even a read multiplied by beta would show up in Y.
    Vec short_v = MakeVector({kNaN});
    ScalarTimesColofMatrixPlusVector2ColofMatrix(Y.get(), 0, 3, X.get(), 0, 0, short_v.get());
    ExpectDenseEq(Column({3, 9, 15}), Y.get(), "beta 0: x of any length, never read");
    ScalarTimesColofMatrixPlusVector2ColofMatrix(nullptr, 0, 2, X.get(), 0, -1, v.get());
    ExpectDenseEq(Rows(3, 2, {1, 2, 7, 4, 0, 6}), X.get(), "2 X(:,0) - x into X(:,0)");
  }
}

TEST(MathlibCells, ElementwiseColumnAndRowOperations) {
  const Dense x = Rows(2, 3, {1, 2, 3, 4, 5, 6});
  const double inf = std::numeric_limits<double>::infinity();
  {
    Mat X = MakeMatrix(x, M_UT), Y = MakeMatrix(Dense(2, 3), 0);
    Vec d = MakeVector({2, 4, 0.5});
    // Entry (i, j) becomes x_ij * (alpha / d_j + beta); with alpha 1 and beta 0, 3 over 0.5 gives
    // 6.
    MatrixDotDivideVector_row(Y.get(), X.get(), d.get(), 1, 0);
    ExpectDenseEq(Rows(2, 3, {0.5, 0.5, 6, 2, 1.25, 12}), Y.get(), "divided by x_j");
    EXPECT_EQ(M_GE, Y->flag);
    // The column factors are 2/2 + 1 = 2, 2/4 + 1 = 1.5 and 2/0.5 + 1 = 5. Output and input are
    // the same record here, so M_UT must survive.
    MatrixDotDivideVector_row(X.get(), X.get(), d.get(), 2, 1);
    ExpectDenseEq(Rows(2, 3, {2, 3, 15, 8, 7.5, 30}), X.get(), "times (2/x_j + 1) in place");
    EXPECT_EQ(M_UT, X->flag);
    // Another record over X's elements is an output of its own: it is flagged.
    TSdmatrix view = *X;
    // The struct copy shares the element pointer M, so results written through view appear in X.
    // Clearing the copied flag makes the new M_GE visible.
    view.flag = 0;
    MatrixDotDivideVector_row(&view, X.get(), d.get(), 1, 0);
    ExpectDenseEq(Rows(2, 3, {1, 0.75, 30, 4, 1.875, 60}), X.get(), "divided by x_j into shared storage");
    EXPECT_EQ(M_GE, view.flag);
    EXPECT_EQ(M_UT, X->flag);
  }
  {
    Mat X = MakeMatrix(x);
    Vec d = MakeVector({2, 0, -1}), y = MakeVector({0, 0, 0}, 0);
    RowofMatrixDotDivideVector(y.get(), X.get(), 1, d.get(), 1, 0);
    EXPECT_EQ(2.0, y->v[0]);
    EXPECT_EQ(inf, y->v[1]) << "a zero in x gives the IEEE result";
    EXPECT_EQ(-6.0, y->v[2]);
    RowofMatrixDotDivideVector(nullptr, X.get(), 0, d.get(), 3, 2);
    EXPECT_EQ(1 * (1.5 + 2), X->M[0]);
    // Storage runs down the columns, so with two rows M[4] is entry (0, 2); its factor is 3/-1 + 2
    // = -1.
    EXPECT_EQ(3 * (-3.0 + 2), X->M[4]);
  }
  {
    Mat X = MakeMatrix(x, 9);
    Vec v = MakeVector({3, -1}), y = MakeVector({0, 0}, 0);
    ColofMatrixDotTimesVector(y.get(), X.get(), 2, v.get(), 1, 0);
    EXPECT_EQ((std::vector<double>{9, -6}), ToStd(y.get()));
    ColofMatrixDotTimesVector(nullptr, X.get(), 1, v.get(), 2, 1);
    ExpectDenseEq(Rows(2, 3, {1, 2 * 2 * 3 + 2, 3, 4, 2 * 5 * -1 + 5, 6}), X.get(), "2 X.*x + X in place");
    EXPECT_EQ(9, X->flag);
  }
  {
    Mat X1 = MakeMatrix(x), X2 = MakeMatrix(Rows(2, 1, {10, inf}));
    Vec y = MakeVector({0, 0}, 0);
    // Computes alpha x1.*x2 + beta x1. The second entry is minus infinity plus 2, which stays
    // minus infinity.
    ColofMatrixDotTimesColofMatrix(y.get(), X1.get(), 0, X2.get(), 0, -1, 0.5);
    EXPECT_EQ(-10 + 0.5, y->v[0]);
    EXPECT_EQ(-inf, y->v[1]);
    Mat Y = MakeMatrix(Dense(2, 2), 5);
    // One matrix may supply both factors: 3 * 2 = 6 and 6 * 5 = 30. Column 0 of Y keeps its zeros.
    ColofMatrixDotTimesColofMatrix2ColofMatrix(Y.get(), 1, X1.get(), 2, X1.get(), 1, 1, 0);
    ExpectDenseEq(Rows(2, 2, {0, 6, 0, 30}), Y.get(), "X1(:,2).*X1(:,1) into Y(:,1)");
    EXPECT_EQ(5, Y->flag);
  }
}

}  // namespace
