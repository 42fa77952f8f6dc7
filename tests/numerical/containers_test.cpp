/*
 * Exercises the life of the numeric containers: creation, constant and diagonal fills, column
 * operations and destruction, with the flag that records what a container holds checked at each
 * stage. Calls that must end the process run in a child, whose exit status and two output streams
 * are compared with the expected text. Size vectors drive the collections: the i-th entries of the
 * row and column vectors give the shape of member i, and the size vectors stay with the caller.
 * The last test checks that stops with a key prompt wait only at a terminal.
 */
#include "numerical/containers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "numerical/toolkit_random.h"
#include "support/child_process.h"
#include "support/terminal_child.h"

namespace {

// The fatal stops end the process with its records still allocated, by design; leaks of
// the child are not faults of the code under test.
extern "C" void __lsan_disable() __attribute__((weak));

// Runs a body that is expected to end its process, and reports how it ended. Anything the body
// allocates belongs to the child, so the bodies below can create arguments inline and never free
// them.
ChildResult RunFatal(const std::function<void()> &body) {
  return RunInChild(
      [&] {
        // The function is declared weak, so its address is null when no leak checker is linked in,
        // and it must be tested before the call. It is called inside the child, which leaves leak
        // checking in the test process itself switched on.
        if (__lsan_disable) __lsan_disable();
        body();
      },
      60);
}

// The frame that fn_DisplayError puts around a message. The "!" is added here, so a message that
// already ends in one, such as "Out of Memory!", is expected with two.
std::string Fatal(const std::string &msg) { return "\nFatal Error:\n\t " + msg + "!\n"; }

// The caller owns the result. Passing flag 0 imitates a vector whose values were never declared
// set, which the integer collections refuse. values must not be empty, because CreateVector_int
// stops the process on length 0.
TSivector *SizeVector(std::vector<int> values, int flag = V_SET) {
  TSivector *iv = CreateVector_int(static_cast<int>(values.size()));
  for (size_t i = 0; i < values.size(); i++) iv->v[i] = values[i];
  iv->flag = flag;
  return iv;
}

// Elements of a column-major matrix against a rule (i, j) -> value.
void ExpectElements(const TSdmatrix *m, const std::function<double(int, int)> &rule, const std::string &why) {
  // Element (i, j) lies at i + j * nrows, so in a 3 x 2 matrix element (2, 1) is M[5]. Exact
  // comparison is right here, since the values are stored constants and not results of arithmetic.
  for (int j = 0; j < m->ncols; j++)
    for (int i = 0; i < m->nrows; i++) EXPECT_EQ(m->M[i + j * m->nrows], rule(i, j)) << why << " at " << i << "," << j;
}

TEST(ContainersTest, FlagValuesOfConstructorsAndInitialisers) {
  auto identity = [](int i, int j) { return i == j ? 1.0 : 0.0; };
  auto five = [](int, int) { return 5.0; };
  auto zero = [](int, int) { return 0.0; };
  struct Row {
    const char *why;
    std::function<TSdmatrix *()> make;
    // The expected flag depends on the route as well as on the contents. A 2 x 2 matrix from
    // CreateConstantMatrix_lf carries 39, but after InitializeConstantMatrix_lf it carries 33, the
    // same as a non-square one. The diagonal fill does follow the shape: 31 for 3 x 3 and 25 for 3
    // x 2.
    int nrows, ncols, flag;
    // Null for a matrix that was only created, because its elements have no promised value and
    // must not be read.
    std::function<double(int, int)> rule;
  } rows[] = {
      {"created", [] { return CreateMatrix_lf(2, 3); }, 2, 3, 0, nullptr},
      {"zero matrix is general, not constant", [] { return CreateZeroMatrix_lf(2, 3); }, 2, 3, M_GE, zero},
      {"identity 2x3 is a non-square diagonal", [] { return CreateIdentityMatrix_lf(2, 3); }, 2, 3, 25, identity},
      {"identity 3x2", [] { return CreateIdentityMatrix_lf(3, 2); }, 3, 2, 25, identity},
      {"identity 3x3 is a square diagonal", [] { return CreateIdentityMatrix_lf(3, 3); }, 3, 3, 31, identity},
      {"square constant", [] { return CreateConstantMatrix_lf(2, 2, 5.0); }, 2, 2, 39, five},
      {"non-square constant", [] { return CreateConstantMatrix_lf(2, 3, 5.0); }, 2, 3, 33, five},
      {"constant fill of a square matrix",
       [] {
         // Starts from 1.0, so that the 5.0 expected afterwards can only come from the second
         // fill.
         TSdmatrix *m = CreateConstantMatrix_lf(2, 2, 1.0);
         InitializeConstantMatrix_lf(m, 5.0);
         return m;
       },
       2, 2, 33, five},
      {"constant fill of a non-square matrix",
       [] {
         TSdmatrix *m = CreateConstantMatrix_lf(2, 3, 1.0);
         InitializeConstantMatrix_lf(m, 5.0);
         return m;
       },
       2, 3, 33, five},
      {"diagonal fill overwrites every element",
       [] {
         // The 7.0 has to disappear from the off-diagonal places too, which shows that the fill
         // writes the zeros itself and does not rely on a cleared matrix.
         TSdmatrix *m = CreateConstantMatrix_lf(3, 3, 7.0);
         InitializeDiagonalMatrix_lf(m, 1.0);
         return m;
       },
       3, 3, 31, identity},
      {"diagonal fill of a 3x2 matrix",
       [] {
         // With more rows than columns, the last row has no diagonal element and must end up
         // entirely zero.
         TSdmatrix *m = CreateConstantMatrix_lf(3, 2, 7.0);
         InitializeDiagonalMatrix_lf(m, 1.0);
         return m;
       },
       3, 2, 25, identity},
  };
  for (const Row &r : rows) {
    TSdmatrix *m = r.make();
    EXPECT_EQ(m->nrows, r.nrows) << r.why;
    EXPECT_EQ(m->ncols, r.ncols) << r.why;
    EXPECT_EQ(m->flag, r.flag) << r.why;
    if (r.rule) ExpectElements(m, r.rule, r.why);
    // The destructors return null, which lets a caller clear its pointer in the same statement
    // that frees the record.
    EXPECT_EQ(DestroyMatrix_lf(m), nullptr);
  }
}

TEST(ContainersTest, VectorsAndIntegerContainers) {
  TSdvector *v = CreateVector_lf(4);
  EXPECT_EQ(v->n, 4);
  EXPECT_EQ(v->flag, 0);
  // The double fill sets the flag along with the elements: it goes from 0 after creation to V_SET.
  InitializeConstantVector_lf(v, -2.5);
  EXPECT_EQ(v->flag, V_SET);
  for (int i = 0; i < 4; i++) EXPECT_EQ(v->v[i], -2.5);
  DestroyVector_lf(v);

  TSivector *iv = CreateConstantVector_int(3, 7);
  EXPECT_EQ(iv->flag, V_SET);
  for (int i = 0; i < 3; i++) EXPECT_EQ(iv->v[i], 7);
  DestroyVector_int(iv);

  TScvector *cv = CreateVector_c(5);
  EXPECT_EQ(cv->n, 5);
  EXPECT_EQ(cv->flag, 0);
  DestroyVector_c(cv);

  // One square and one non-square shape, since the flag given to a constant matrix differs between
  // them.
  struct {
    int nrows, ncols, flag;
  } cases[] = {{2, 2, 39}, {2, 3, 33}};
  for (auto c : cases) {
    TSimatrix *im = CreateConstantMatrix_int(c.nrows, c.ncols, -4);
    EXPECT_EQ(im->flag, c.flag);
    for (int k = 0; k < c.nrows * c.ncols; k++) EXPECT_EQ(im->M[k], -4);
    InitializeConstantMatrix_int(im, 9);  // the flag is left as it was
    EXPECT_EQ(im->flag, c.flag);
    for (int k = 0; k < c.nrows * c.ncols; k++) EXPECT_EQ(im->M[k], 9);
    DestroyMatrix_int(im);
  }
  // Starts from flag 0 to show that the integer matrix fill never sets the flag, unlike the double
  // fill, which gives 33. Code that fills a newly created integer matrix and relies on its flag
  // has to set it itself.
  TSimatrix *im = CreateMatrix_int(3, 1);
  EXPECT_EQ(im->flag, 0);
  InitializeConstantMatrix_int(im, 1);
  EXPECT_EQ(im->flag, 0);
  DestroyMatrix_int(im);
}

TEST(ContainersTest, CellsFourthsAndComplexPairs) {
  // Together with cols this describes members of 2 x 3, 1 x 1 and 3 x 2. Shapes that differ from
  // member to member reveal a size taken from the wrong index.
  TSivector *rows = SizeVector({2, 1, 3});
  TSivector *cols = SizeVector({3, 1, 2});

  TSdcell *dc = CreateConstantCell_lf(rows, cols, 1.5);
  ASSERT_EQ(dc->ncells, 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(dc->C[i]->nrows, rows->v[i]);
    EXPECT_EQ(dc->C[i]->ncols, cols->v[i]);
    // Also 33 for the square 1 x 1 member. That is the flag of a matrix filled with a constant,
    // and not the 39 that CreateConstantMatrix_lf gives to a square one.
    EXPECT_EQ(dc->C[i]->flag, 33);
    for (int k = 0; k < rows->v[i] * cols->v[i]; k++) EXPECT_EQ(dc->C[i]->M[k], 1.5);
  }
  EXPECT_EQ(DestroyCell_lf(dc), nullptr);

  TSicell *ic = CreateConstantCell_int(rows, cols, 3);
  ASSERT_EQ(ic->ncells, 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(ic->C[i]->nrows * ic->C[i]->ncols, rows->v[i] * cols->v[i]);
    EXPECT_EQ(ic->C[i]->flag, 33) << "holds values, all equal, like the double constant cell";
    for (int k = 0; k < rows->v[i] * cols->v[i]; k++) EXPECT_EQ(ic->C[i]->M[k], 3);
  }
  EXPECT_EQ(DestroyCell_int(ic), nullptr);

  TSivector *lengths = SizeVector({2, 3});
  // Plain creation leaves each member's flag at 0. The constant version further down marks the
  // members as set, because it also stores their values.
  TSicellvec *icv = CreateCellvec_int(lengths);
  ASSERT_EQ(icv->ncells, 2);
  EXPECT_EQ(icv->C[0]->n, 2);
  EXPECT_EQ(icv->C[1]->n, 3);
  EXPECT_EQ(icv->C[0]->flag, 0);
  EXPECT_EQ(icv->C[1]->flag, 0);
  DestroyCellvec_int(icv);

  icv = CreateConstantCellvec_int(lengths, -1);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(icv->C[i]->flag, V_SET);
    for (int k = 0; k < lengths->v[i]; k++) EXPECT_EQ(icv->C[i]->v[k], -1);
  }
  DestroyCellvec_int(icv);

  // Both outer entries are built from the same lengths, so each holds one vector of length 2 and
  // one of length 3.
  TSdfourthvec *d4v = CreateFourthvec_lf(2, lengths);
  InitializeConstantFourthvec_lf(d4v, 4.0);
  ASSERT_EQ(d4v->ndims, 2);
  for (int d = 0; d < 2; d++)
    for (int i = 0; i < 2; i++) {
      EXPECT_EQ(d4v->F[d]->C[i]->n, lengths->v[i]);
      EXPECT_EQ(d4v->F[d]->C[i]->flag, V_SET);
      for (int k = 0; k < lengths->v[i]; k++) EXPECT_EQ(d4v->F[d]->C[i]->v[k], 4.0);
    }
  EXPECT_EQ(DestroyFourthvec_lf(d4v), nullptr);

  // Three outer entries with three matrices each, all nine checked for shape, flag and contents.
  // The outer count is independent of the number of cells and only happens to be equal here.
  TSdfourth *d4 = CreateFourth_lf(3, rows, cols);
  InitializeConstantFourth_lf(d4, -1.0);
  ASSERT_EQ(d4->ndims, 3);
  for (int d = 0; d < 3; d++)
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(d4->F[d]->C[i]->nrows, rows->v[i]);
      EXPECT_EQ(d4->F[d]->C[i]->flag, 33);
      for (int k = 0; k < rows->v[i] * cols->v[i]; k++) EXPECT_EQ(d4->F[d]->C[i]->M[k], -1.0);
    }
  EXPECT_EQ(DestroyFourth_lf(d4), nullptr);

  TSdcellvec *dcv = CreateConstantCellvec_lf(lengths, 2.0);
  EXPECT_EQ(dcv->C[1]->n, 3);
  EXPECT_EQ(dcv->C[1]->flag, V_SET);
  // The last element of the longer member, which a fill using the length of the first member would
  // miss.
  EXPECT_EQ(dcv->C[1]->v[2], 2.0);
  DestroyCellvec_lf(dcv);

  TSdzvector *zv = CreateVector_dz(4);
  EXPECT_EQ(zv->real->n, 4);
  EXPECT_EQ(zv->imag->n, 4);
  // The two parts must have storage of their own, or writing the real part would overwrite the
  // imaginary one.
  EXPECT_NE(zv->real->v, zv->imag->v);
  EXPECT_EQ(DestroyVector_dz(zv), nullptr);
  TSdzmatrix *zm = CreateMatrix_dz(2, 5);
  EXPECT_EQ(zm->real->ncols, 5);
  EXPECT_EQ(zm->imag->nrows, 2);
  EXPECT_EQ(DestroyMatrix_dz(zm), nullptr);

  // The size vectors were only read by the creators, so they could serve several collections and
  // are freed once, here at the end. Destroying a collection must leave them intact, since they
  // also supply the expected sizes in the loops above.
  DestroyVector_int(lengths);
  DestroyVector_int(rows);
  DestroyVector_int(cols);
}

// Cleanup code may therefore call a destructor for a record that was never created, without
// testing the pointer first. The result is null, just as it is after a real record has been freed.
TEST(ContainersTest, DestructorsAcceptNull) {
  EXPECT_EQ(DestroyVector_lf(nullptr), nullptr);
  EXPECT_EQ(DestroyVector_int(nullptr), nullptr);
  EXPECT_EQ(DestroyVector_c(nullptr), nullptr);
  EXPECT_EQ(DestroyMatrix_lf(nullptr), nullptr);
  EXPECT_EQ(DestroyMatrix_int(nullptr), nullptr);
  EXPECT_EQ(DestroyCell_lf(nullptr), nullptr);
  EXPECT_EQ(DestroyCell_int(nullptr), nullptr);
  EXPECT_EQ(DestroyCellvec_lf(nullptr), nullptr);
  EXPECT_EQ(DestroyCellvec_int(nullptr), nullptr);
  EXPECT_EQ(DestroyFourth_lf(nullptr), nullptr);
  EXPECT_EQ(DestroyFourthvec_lf(nullptr), nullptr);
  EXPECT_EQ(DestroyVector_dz(nullptr), nullptr);
  EXPECT_EQ(DestroyMatrix_dz(nullptr), nullptr);
}

TEST(ContainersTest, ColumnRoutines) {
  TSdmatrix *X = CreateMatrix_lf(3, 2);
  for (int k = 0; k < 6; k++) X->M[k] = k + 1.0;  // columns (1,2,3) and (4,5,6)
  // Required before the column routines are called: a matrix whose flag is still 0 counts as
  // having no values and stops the process, as the fatal table shows.
  X->flag = M_GE;
  TSdvector *y = CreateVector_lf(3);
  // Column 1 is M[3] to M[5], so y receives -4, -5, -6 while X keeps its own values.
  NegateColofMatrix_lf(y, X, 1);
  EXPECT_EQ(y->flag, V_SET);
  EXPECT_EQ(y->v[0], -4.0);
  EXPECT_EQ(y->v[2], -6.0);
  EXPECT_EQ(X->M[3], 4.0);  // source untouched
  // A null output vector means the column is negated in place. Column 0 becomes -1, -2, -3, and
  // M[3], the first element after it, must not change.
  NegateColofMatrix_lf(nullptr, X, 0);
  EXPECT_EQ(X->M[0], -1.0);
  EXPECT_EQ(X->M[2], -3.0);
  EXPECT_EQ(X->M[3], 4.0);
  InitializeConstantColofMatrix_lf(X, 1, 0.5);
  EXPECT_EQ(X->M[3], 0.5);
  EXPECT_EQ(X->M[5], 0.5);
  // The last element of column 0 lies directly before the column just filled, so a start index
  // that was one too low would show here.
  EXPECT_EQ(X->M[2], -3.0);
  EXPECT_EQ(X->flag, M_GE);
  DestroyVector_lf(y);
  DestroyMatrix_lf(X);
}

TEST(ContainersTest, AllocationAndFileOpening) {
  // A request of 0 bytes is not out of memory: a valid pointer that free accepts.
  void *p = m_alloc(0);
  // C allows malloc to return null for a size of 0, so the wrapper has to promise more than malloc
  // does; otherwise an empty request would look like exhausted memory.
  EXPECT_NE(p, nullptr);
  free(p);
  // 16 items of 4 bytes each, all 64 of which must be zero.
  unsigned char *z = static_cast<unsigned char *>(c_alloc(16, 4));
  for (int i = 0; i < 64; i++) EXPECT_EQ(z[i], 0);
  free(z);
  p = c_alloc(0, 8);
  EXPECT_NE(p, nullptr);
  free(p);

  std::string name = ::testing::TempDir() + "containers_hxfopen.txt";
  FILE *f = hxFopen(name.c_str(), "w");
  // An ASSERT, because the writes that follow need a valid stream.
  ASSERT_NE(f, nullptr);
  fputs("x", f);
  fclose(f);
  remove(name.c_str());
}

// Every fatal stop: exact standard output, nothing on standard error, status 1.
TEST(ContainersTest, FatalErrors) {
  // Shared by the negate and the set-constant routines. The same text is expected for a null
  // matrix and for one without values.
  const std::string kColumn =
      ".../hxmathlab/NegateColumnofMatrix_lf(): (1) input matrix must be created (memory-allocated); (2) legal values must be given";
  // The legal columns of a matrix with 2 columns are 0 and 1, so both 2 and a negative index must
  // give this message.
  const std::string kIndex =
      ".../hxmathlab/NegateColumnofMatrix_lf(): The jx_th column specified exceeds the column dimension of the input matrix";
  // For the integer cells one message covers a null size vector and one whose flag is 0. Unequal
  // lengths have a message of their own.
  const std::string kCellInt =
      ".../CreateCell_int( ): Dimension vectors row_iv and col_iv must (1) created and (2) assigned legal values";
  const std::string kCellvecInt =
      ".../CreateCellvec_int( ): Dimension vector n_iv must (1) created and (2) assigned legal values";
  const std::string kInitMatrix =
      ".../hxmathlab/InitializeConstantMatrix_int(): Input matrix must be created (memory-allocated)";
  // Makes a 3 x 2 matrix with its flag set, so that the checks for existence and values pass and
  // the stop comes from the column index or from the output vector, which is too short with 2
  // elements for 3 rows.
  auto matrix_with_values = [] {
    TSdmatrix *X = CreateConstantMatrix_lf(3, 2, 1.0);
    return X;
  };
  struct Row {
    const char *why;
    std::function<void()> body;
    // The complete standard output, named after the routine that refuses, which may lie below the
    // one called. CreateVector_dz(0) is reported by CreateVector_lf, and CreateFourth_lf with a
    // null size vector by CreateCell_lf.
    std::string out;
    // Set for the row whose huge request reaches the allocator. The c_alloc row, where SIZE_MAX /
    // 2 times 4 does not fit in size_t, leaves it false, so its error stream must stay empty under
    // the sanitizer too.
    bool sanitizer_warns = false;
  } rows[] = {
      {"report format", [] { fn_DisplayError("plain message"); }, Fatal("plain message")},
      {"out of memory prints a second !", [] { fn_DisplayError("Out of Memory!"); }, Fatal("Out of Memory!")},
      {"m_alloc beyond memory", [] { m_alloc(SIZE_MAX / 2); }, Fatal("Out of Memory!"), true},
      {"c_alloc whose product overflows", [] { c_alloc(SIZE_MAX / 2, 4); }, Fatal("Out of Memory!")},
      {"vector length 0", [] { CreateVector_lf(0); },
       Fatal(".../hxmatlab/CreateVector_lf(): dimension input _n must be a positive integers")},
      {"negative vector length", [] { CreateVector_lf(-3); },
       Fatal(".../hxmatlab/CreateVector_lf(): dimension input _n must be a positive integers")},
      {"integer vector length 0", [] { CreateVector_int(0); },
       Fatal(".../hxmatlab/CreateVector_int(): dimension input _n must be a positive integer")},
      {"character vector length 0", [] { CreateVector_c(0); },
       Fatal(".../hxmatlab/CreateVector_c(): dimension input _n must be a positive integer")},
      {"matrix with 0 columns", [] { CreateMatrix_lf(2, 0); },
       Fatal(".../hxmatlab/CreateMatrix_lf(): dimension inputs nrows and ncols must both be positive integers")},
      {"integer matrix with negative rows", [] { CreateMatrix_int(-1, 2); },
       Fatal(".../hxmatlab/CreateMatrix_int(): dimension inputs nrows and ncols must both be positive integers")},
      {"complex vector length 0", [] { CreateVector_dz(0); },
       Fatal(".../hxmatlab/CreateVector_lf(): dimension input _n must be a positive integers")},
      {"cell with unequal size vectors", [] { CreateCell_lf(SizeVector({1, 2}), SizeVector({1})); },
       Fatal(".../CreateCell_lf( ): the lengths of row_iv and col_iv (i.e., numbers of cells) must be the same")},
      {"constant cell with unequal size vectors", [] { CreateConstantCell_lf(SizeVector({1}), SizeVector({1, 2}), 0.0); },
       Fatal(".../CreateCell_lf( ): the lengths of row_iv and col_iv (i.e., numbers of cells) must be the same")},
      {"cell with a null size vector", [] { CreateCell_lf(nullptr, SizeVector({1})); },
       Fatal(".../CreateCell_lf( ): Dimension vectors row_iv and col_iv must (1) created and (2) assigned legal values")},
      {"cell vector with a null size vector", [] { CreateCellvec_lf(nullptr); },
       Fatal(".../CreateCellvec_lf( ): Dimension vector n_iv must (1) created and (2) assigned legal values")},
      {"fourth with a null size vector", [] { CreateFourth_lf(2, SizeVector({1}), nullptr); },
       Fatal(".../CreateCell_lf( ): Dimension vectors row_iv and col_iv must (1) created and (2) assigned legal values")},
      {"fourth vector with a null size vector", [] { CreateFourthvec_lf(1, nullptr); },
       Fatal(".../CreateCellvec_lf( ): Dimension vector n_iv must (1) created and (2) assigned legal values")},
      {"fourth with negative ndims", [] { CreateFourth_lf(-1, SizeVector({1}), SizeVector({1})); },
       Fatal(".../hxmatlab/CreateFourth_lf(): dimension input ndims must be a non-negative integer")},
      {"cell member of size 0", [] { CreateCell_lf(SizeVector({2, 0}), SizeVector({1, 1})); },
       Fatal(".../hxmatlab/CreateMatrix_lf(): dimension inputs nrows and ncols must both be positive integers")},
      {"integer cell with an unset size vector", [] { CreateCell_int(SizeVector({1}, 0), SizeVector({1})); },
       Fatal(kCellInt)},
      {"integer cell with a null size vector", [] { CreateCell_int(SizeVector({1}), nullptr); }, Fatal(kCellInt)},
      {"integer cell with unequal size vectors", [] { CreateCell_int(SizeVector({1}), SizeVector({1, 1})); },
       Fatal(".../CreateCell_int( ): the lengths of row_iv and col_iv (i.e., numbers of cells) must be the same")},
      {"constant integer cell with an unset size vector",
       [] { CreateConstantCell_int(SizeVector({1}), SizeVector({1}, 0), 0); },
       Fatal(".../CreateConstantCell_int( ): Dimension vectors row_iv and col_iv must (1) created and (2) assigned legal values")},
      {"constant integer cell with unequal size vectors",
       [] { CreateConstantCell_int(SizeVector({1, 2}), SizeVector({1}), 0); },
       Fatal(".../CreateCell_int( ): the lengths of row_iv and col_iv (i.e., numbers of cells) must be the same")},
      {"integer cell vector with an unset size vector", [] { CreateCellvec_int(SizeVector({2, 3}, 0)); },
       Fatal(kCellvecInt)},
      {"integer cell vector with a null size vector", [] { CreateCellvec_int(nullptr); }, Fatal(kCellvecInt)},
      {"constant integer cell vector with an unset size vector",
       [] { CreateConstantCellvec_int(SizeVector({2}, 0), 1); }, Fatal(kCellvecInt)},
      {"null vector to fill", [] { InitializeConstantVector_lf(nullptr, 1.0); },
       Fatal(".../hxmatlab/InitializeConstantVector_lf():  Input vector must be created (memory-allocated)")},
      {"null integer vector to fill", [] { InitializeConstantVector_int(nullptr, 1); },
       Fatal(".../hxmatlab/InitializeConstantVector_int():  Input vector must be created (memory-allocated)")},
      {"null matrix to fill", [] { InitializeConstantMatrix_lf(nullptr, 1.0); }, Fatal(kInitMatrix)},
      {"null integer matrix to fill", [] { InitializeConstantMatrix_int(nullptr, 1); }, Fatal(kInitMatrix)},
      {"null matrix for a diagonal", [] { InitializeDiagonalMatrix_lf(nullptr, 1.0); },
       Fatal(".../hxmathlab/InitializeIdentiyMatrix_lf(): (1) Input matrix must be created (memory-allocated)")},
      {"null cell to fill", [] { InitializeConstantCell_lf(nullptr, 1.0); },
       Fatal(".../hxmatlab/InitializeConstantCell_lf(): Input cell must be created (memory-allocated)")},
      {"null cell vector to fill", [] { InitializeConstantCellvec_lf(nullptr, 1.0); },
       Fatal(".../hxmatlab/InitializeConstantCellvec_lf(): Input cell vector must be created (memory-allocated)")},
      {"null fourth to fill", [] { InitializeConstantFourth_lf(nullptr, 1.0); },
       Fatal(".../hxmatlab/InitializeConstantFourth_lf(): Input fourth must be created (memory-allocated)")},
      {"null fourth vector to fill", [] { InitializeConstantFourthvec_lf(nullptr, 1.0); },
       Fatal(".../hxmatlab/InitializeConstantFourthvec_lf(): Input fourth must be created (memory-allocated)")},
      {"negate a column of a null matrix", [] { NegateColofMatrix_lf(nullptr, nullptr, 0); }, Fatal(kColumn)},
      {"negate a column of a matrix without values", [] { NegateColofMatrix_lf(nullptr, CreateMatrix_lf(2, 2), 0); },
       Fatal(kColumn)},
      {"negate column ncols", [&] { NegateColofMatrix_lf(nullptr, matrix_with_values(), 2); }, Fatal(kIndex)},
      {"negate a negative column", [&] { NegateColofMatrix_lf(nullptr, matrix_with_values(), -1); }, Fatal(kIndex)},
      {"negate into a short vector", [&] { NegateColofMatrix_lf(CreateVector_lf(2), matrix_with_values(), 0); },
       Fatal(".../hxmathlab/NegateColofMatrix_lf(): the output vector y_dv must have as many elements as the input "
             "matrix has rows")},
      {"set a column of a matrix without values",
       [] { InitializeConstantColofMatrix_lf(CreateMatrix_lf(2, 2), 0, 1.0); }, Fatal(kColumn)},
      {"set column ncols", [&] { InitializeConstantColofMatrix_lf(matrix_with_values(), 2, 1.0); }, Fatal(kIndex)},
      {"set a negative column", [&] { InitializeConstantColofMatrix_lf(matrix_with_values(), -5, 1.0); },
       Fatal(kIndex)},
      {"open with a null name", [] { hxFopen(nullptr, "r"); },
       Fatal(".../hxmatlab/hxFopen(): the input filename must exit")},
      {"open in a directory that does not exist", [] { hxFopen("/nonexistent_dir_msv/x.txt", "w"); },
       "\n\n...hxmatlab/hxFopen(): Fatal Error -- unable to write, read, or append the file "
       "/nonexistent_dir_msv/x.txt!\n"},
  };
  for (const Row &r : rows) {
    // Each row gets a process of its own, because a successful row ends the process it runs in.
    ChildResult res = RunFatal(r.body);
    EXPECT_TRUE(res.exited) << r.why;
    EXPECT_EQ(res.status, 1) << r.why;
    EXPECT_EQ(res.out, r.out) << r.why;
#ifdef __SANITIZE_ADDRESS__
    // Skips only the check of standard error. Exit, status and standard output have already been
    // checked for this row.
    if (r.sanitizer_warns) continue;  // the sanitizer's own note on the refused allocation
#endif
    EXPECT_EQ(res.err, "") << r.why;
  }
}

// The stops that wait for a key after their message wait only when standard input and output
// are both a terminal. A batch run (input an open pipe that never answers, or a terminal, and
// output a file) ends at once; the message goes to standard error as well.
TEST(ContainersTest, StopsWaitForAKeyOnlyAtATerminal) {
  struct Row {
    const char *why;
    std::function<void()> stop;
    // Compared without the Fatal() frame, as these stops write their own text. The second message
    // has no line end, so the exact comparison also shows that nothing is added after it.
    std::string message;
  } rows[] = {
      {"restart file", [] { fn_RestartFileFailed("r.prn", "gbminwel"); },
       "\n\nUnable to create the starting point data file r.prn in gbminwel!\n"},
      {"gamma shape", [] { gammrnd(0.0); }, "\nThe input argument x for gammrnd(x) in rand must be a positive double."},
  };
  for (const Row &row : rows) {
    // Standard input stays open without ever delivering a key, so a stop that waited here would
    // not finish by itself. Ending quickly with status 1 is therefore evidence that it did not
    // wait.
    ChildResult batch = RunInChild(
        [&] {
          KeepStandardInputOpen();
          row.stop();
        },
        20);
    EXPECT_TRUE(batch.exited) << row.why << ": signal " << batch.signal;
    EXPECT_EQ(batch.status, 1) << row.why;
    // The limit is multiplied by the shared time scale, so adjust the scale and not this number
    // when a build runs slowly.
    EXPECT_LT(batch.seconds, 5.0 * kWallTimeScale) << row.why;
    EXPECT_EQ(batch.out, row.message);
    EXPECT_EQ(batch.err, row.message);
    // Both streams to one log (2>&1): the message once.
    ChildResult one_log = RunInChild([&] {
      // Makes standard error the same open file as standard output, as a shell does for 2>&1.
      // Status 127 marks a failure of this setup and cannot be mistaken for the expected 1; _exit
      // leaves at once without flushing buffers or running exit handlers.
      if (dup2(STDOUT_FILENO, STDERR_FILENO) < 0) _exit(127);
      row.stop();
    });
    EXPECT_EQ(one_log.status, 1) << row.why;
    // A single copy is expected, although separate streams each receive one in the batch run
    // above. The stop must therefore notice that both streams lead to the same place.
    EXPECT_EQ(one_log.out, row.message);

    // Output goes to a file here, so a terminal on the input side alone must not make the stop
    // wait. The message is again expected on both streams.
    const TerminalRun logged = RunOnTerminal(row.stop, false, 2.0 * kWallTimeScale, 20);
    EXPECT_TRUE(logged.ended_before_key) << row.why << ": output to a file, and it waited for the key";
    EXPECT_TRUE(logged.result.exited && logged.result.status == 1) << row.why;
    EXPECT_EQ(logged.result.out, row.message);
    EXPECT_EQ(logged.result.err, row.message);

    // Now input and output are both the terminal, the one case in which the stop has to be still
    // running when the key arrives. After the key it must end with status 1, as in the other runs.
    const TerminalRun terminal = RunOnTerminal(row.stop, true, 1.0 * kWallTimeScale, 20);
    EXPECT_FALSE(terminal.ended_before_key) << row.why << ": did not wait for the key";
    EXPECT_TRUE(terminal.result.exited) << row.why << ": signal " << terminal.result.signal;
    EXPECT_EQ(terminal.result.status, 1) << row.why;
    // The terminal shows each line end as "\r\n", and echoes the key.
    EXPECT_EQ(terminal.result.out, std::regex_replace(row.message, std::regex("\n"), "\r\n") + "\r\n");
    // Standard error is captured apart from the terminal, so its line ends stay plain "\n" and the
    // echoed key does not appear in it.
    EXPECT_EQ(terminal.result.err, row.message);
  }
}

}  // namespace

// Under the address sanitizer an impossible allocation must fail like malloc does,
// so that m_alloc's own report can be tested.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
