// Matrix and vector records against naive loops: creation limits, copies and parts,
// element-wise arithmetic and products with aliased destinations, the fixed summation
// orders, and failures that leave a given destination as it was.
#include "matrix/matrix.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "error/error.h"
#include "support/child_process.h"
#include "support/dense_reference.h"
#include "support/records.h"

namespace {

// Bounds results whose rounding may depend on the order of summation; copies, transposes and
// single products are compared exactly instead.
const double kTol = 1e-13;

// Without QuietErrors the first refused creation would end the process, as
// FailureUnderDefaultMasksEndsTheProcess shows, and the table could not run through.
TEST(MatrixRecords, CreationChecksDimensionsAndOverflow) {
  QuietErrors quiet;
  struct Case {
    const char *why;
    // Wrapping each call as "returned null" gives the matrix, vector and permutation creators one
    // signature, so one table serves three record types.
    std::function<bool()> fails_null;
    int code;
  };
  // A dimension below 1 is a conformance error. Positive dimensions whose product exceeds int are
  // a memory error instead: INT_MAX * 2 is 4294967294, and an identity of 65536 by 65536 would
  // need 2^32 elements.
  const Case cases[] = {
      {"zero rows", [] { return CreateMatrix(0, 3) == nullptr; }, ERR_NOT_CONFORMABLE},
      {"negative columns", [] { return CreateMatrix(2, -1) == nullptr; }, ERR_NOT_CONFORMABLE},
      {"empty vector", [] { return CreateVector(0) == nullptr; }, ERR_NOT_CONFORMABLE},
      {"empty permutation", [] { return CreatePermutation(0) == nullptr; }, ERR_NOT_CONFORMABLE},
      {"element count beyond int", [] { return CreateMatrix(INT_MAX, 2) == nullptr; }, ERR_OUT_OF_MEMORY},
      {"identity beyond int", [] { return IdentityMatrix(nullptr, 1 << 16) == nullptr; }, ERR_OUT_OF_MEMORY},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    // Clearing first keeps a code left by the previous row from passing for this one.
    kb_ClearError();
    EXPECT_TRUE(c.fails_null());
    EXPECT_EQ(kb_GetError(), c.code);
  }

  MatrixPtr X(CreateMatrix(2, 3));
  ASSERT_TRUE(X);
  EXPECT_EQ(X->nrows, 2);
  EXPECT_EQ(X->ncols, 3);
  EXPECT_EQ(X->flag, 1);
  PermutationPtr P(CreatePermutation(4));
  ASSERT_TRUE(P);
  EXPECT_EQ(P->dim, 4);
  // A new permutation holds no interchanges, so it stands for the identity until use is raised.
  EXPECT_EQ(P->use, 0);
  // One block: the targets follow the record.
  EXPECT_EQ(reinterpret_cast<char *>(P->x), reinterpret_cast<char *>(P.get()) + sizeof(TPermutationStructure));
  for (int k = 0; k < 4; k++) P->x[k] = k;  // writable under the sanitizer
  // The three free functions must accept null; reaching the end of the test is the check.
  FreeMatrix(nullptr);
  FreeVector(nullptr);
  FreePermutation(nullptr);
}

// Covers the calls that copy a record or build one from another shape, both with a given
// destination, which is returned, and with null, which creates one.
TEST(MatrixRecords, CopiesAndShapes) {
  QuietErrors quiet;
  const Dense y = RandomDense(3, 4, 7);
  MatrixPtr Y = MatrixFrom(y);
  // Copying a matrix onto itself is allowed and returns it; the comparison with y further down
  // also shows that its values survived.
  EXPECT_EQ(EquateMatrix(Y.get(), Y.get()), Y.get());
  MatrixPtr C(EquateMatrix(nullptr, Y.get()));
  ASSERT_TRUE(C);
  // The copy owns separate element storage, so a later change to one matrix cannot show in the
  // other.
  EXPECT_NE(C->M, Y->M);
  EXPECT_EQ(MaxAbsDifference(DenseOf(C.get()), y), 0.0);

  MatrixPtr I(IdentityMatrix(nullptr, 3));
  EXPECT_EQ(MaxAbsDifference(DenseOf(I.get()), IdentityDense(3)), 0.0);

  // Rectangular destination: the smaller dimension carries the diagonal.
  VectorPtr d = VectorFrom({5.0, -2.0});
  // The 9.0 fill exposes any off-diagonal cell that DiagonalMatrix fails to overwrite.
  MatrixPtr D = MatrixFrom(Dense(2, 4, 9.0));
  ASSERT_EQ(DiagonalMatrix(D.get(), d.get()), D.get());
  Dense expected(2, 4);
  expected(0, 0) = 5.0;
  expected(1, 1) = -2.0;
  EXPECT_EQ(MaxAbsDifference(DenseOf(D.get()), expected), 0.0);
  // With no destination to set the shape, the result is square with the length of the vector, here
  // 2 by 2, which is the leading block of the rectangular result.
  MatrixPtr Dsq(DiagonalMatrix(nullptr, d.get()));
  EXPECT_EQ(MaxAbsDifference(DenseOf(Dsq.get()), Block(expected, 2, 2)), 0.0);

  VectorPtr v = VectorFrom({1.0, 2.0, 3.0});
  MatrixPtr col(ColumnMatrix(nullptr, v.get())), row(RowMatrix(nullptr, v.get()));
  // Packs both dimensions into one number: 3 rows and 1 column give 31, while the row matrix gives
  // 13.
  EXPECT_EQ(col->nrows * 10 + col->ncols, 31);
  EXPECT_EQ(row->nrows * 10 + row->ncols, 13);
  EXPECT_EQ(ValuesOf(col.get()), ValuesOf(v.get()));
  EXPECT_EQ(ValuesOf(row.get()), ValuesOf(v.get()));

  // The fills come last because they destroy Y and v, which the checks above still compare with.
  EXPECT_EQ(InitializeMatrix(Y.get(), 2.5), Y.get());
  for (double e : ValuesOf(Y.get())) EXPECT_EQ(e, 2.5);
  EXPECT_EQ(InitializeVector(v.get(), -1.0), v.get());
  EXPECT_EQ(ValuesOf(v.get()), std::vector<double>(3, -1.0));
}

TEST(MatrixRecords, PartsOfMatricesAndVectors) {
  QuietErrors quiet;
  const Dense y = RandomDense(3, 4, 11);
  MatrixPtr Y = MatrixFrom(y);

  // The arguments after the source are first row, first column, row count and column count, so
  // S(0, 0) is y(1, 2) and S(1, 1) is y(2, 3), the last element of Y.
  MatrixPtr S(SubMatrix(nullptr, Y.get(), 1, 2, 2, 2));
  ASSERT_TRUE(S);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) EXPECT_EQ(DenseOf(S.get())(i, j), y(1 + i, 2 + j));
  // All rows: the block is one contiguous copy of columns 1 to 3.
  MatrixPtr T(SubMatrix(nullptr, Y.get(), 0, 1, 3, 3));
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(DenseOf(T.get())(i, j), y(i, 1 + j));
  // A block may have its own source as destination when it covers the whole matrix.
  EXPECT_EQ(SubMatrix(Y.get(), Y.get(), 0, 0, 3, 4), Y.get());

  // The created vectors take their lengths from Y, which is 3 by 4: 3 for a column, 4 for a row
  // and 12 for Vec, which stacks the columns in storage order.
  VectorPtr c(ColumnVector(nullptr, Y.get(), 2)), r(RowVector(nullptr, Y.get(), 1)), v(Vec(nullptr, Y.get()));
  EXPECT_EQ(ValuesOf(c.get()), (std::vector<double>{y(0, 2), y(1, 2), y(2, 2)}));
  EXPECT_EQ(ValuesOf(r.get()), (std::vector<double>{y(1, 0), y(1, 1), y(1, 2), y(1, 3)}));
  EXPECT_EQ(ValuesOf(v.get()), y.a);

  // Takes 3 elements from index 4. With 3 rows per column these are y(1, 1), y(2, 1) and y(0, 2),
  // so the part runs across a column boundary.
  VectorPtr s(SubVector(nullptr, v.get(), 4, 3));
  EXPECT_EQ(ValuesOf(s.get()), (std::vector<double>{y.a[4], y.a[5], y.a[6]}));
  EXPECT_EQ(SubVector(v.get(), v.get(), 0, 12), v.get());

  VectorPtr w = VectorFrom({7.0, 8.0, 9.0});
  // Here the destination is the existing matrix and just one of its columns is replaced; comparing
  // the whole of Y shows that columns 0 to 2 stay as they were.
  EXPECT_EQ(CopyColumnVector(Y.get(), w.get(), 3), Y.get());
  Dense expected = y;
  expected(0, 3) = 7.0, expected(1, 3) = 8.0, expected(2, 3) = 9.0;
  EXPECT_EQ(MaxAbsDifference(DenseOf(Y.get()), expected), 0.0);
}

// Every element-wise operation with a fresh destination and with the destination aliased
// to each input.
TEST(MatrixRecords, ElementWiseWithAliasedDestinations) {
  QuietErrors quiet;
  const Dense y = RandomDense(3, 2, 3), z = RandomDense(3, 2, 4);
  // One three-matrix signature lets unary and binary operations share the loop. The unary wrappers
  // ignore Z, and expected computes one element from the matching elements of Y and Z.
  struct Case {
    const char *name;
    std::function<TMatrix(TMatrix, TMatrix, TMatrix)> op;
    std::function<double(double, double)> expected;
  };
  // UpdateMS adds to what its destination already holds, so its wrapper first copies Y into X and
  // the result becomes Y + 4 Z.
  const Case cases[] = {
      {"AbsM", [](TMatrix X, TMatrix Y, TMatrix) { return AbsM(X, Y); }, [](double a, double) { return std::fabs(a); }},
      {"MinusM", [](TMatrix X, TMatrix Y, TMatrix) { return MinusM(X, Y); }, [](double a, double) { return -a; }},
      {"AddMM", AddMM, [](double a, double b) { return a + b; }},
      {"SubtractMM", SubtractMM, [](double a, double b) { return a - b; }},
      {"LinearCombinationMM", [](TMatrix X, TMatrix Y, TMatrix Z) { return LinearCombinationMM(X, 2.0, Y, -3.0, Z); },
       [](double a, double b) { return 2.0 * a + -3.0 * b; }},
      {"ProductSM", [](TMatrix X, TMatrix Y, TMatrix) { return ProductSM(X, -0.5, Y); }, [](double a, double) { return -0.5 * a; }},
      {"UpdateMS", [](TMatrix X, TMatrix Y, TMatrix Z) { return UpdateMS(EquateMatrix(X, Y), Z, 4.0); },
       [](double a, double b) { return a + 4.0 * b; }},
  };
  for (const Case &c : cases) {
    for (int alias = 0; alias < 3; alias++) {  // 0: fresh destination, 1: X == Y, 2: X == Z
      SCOPED_TRACE(std::string(c.name) + " alias " + std::to_string(alias));
      // The inputs are rebuilt for every alias because an aliased call overwrites one of them. The
      // 99.0 fill shows up any element that the operation does not write.
      MatrixPtr Y = MatrixFrom(y), Z = MatrixFrom(z), fresh = MatrixFrom(Dense(3, 2, 99.0));
      TMatrix X = alias == 0 ? fresh.get() : alias == 1 ? Y.get() : Z.get();
      // With X == Z that copy would replace Z by Y, and the update would give a + 4a instead of a
      // + 4b.
      if (c.name == std::string("UpdateMS") && alias == 2) continue;  // Y is copied into X first
      ASSERT_EQ(c.op(X, Y.get(), Z.get()), X);
      // The expected value comes from y and z, not from Y and Z, since one of those may be the
      // destination. Equality is exact, so the kernel has to round just as the lambda does.
      for (size_t k = 0; k < y.a.size(); k++) EXPECT_EQ(X->M[k], c.expected(y.a[k], z.a[k]));
    }
  }
  // The vector forms share the kernels; one aliased case each.
  const std::vector<double> a = {1.0, -2.0, 3.0}, b = {0.5, 4.0, -1.0};
  // The calls below form a chain in which each starts from the values the last one left, so their
  // order matters. The inputs are small binary fractions and integers, which makes every step
  // exact.
  VectorPtr x = VectorFrom(a), w = VectorFrom(b);
  ASSERT_EQ(AbsV(x.get(), x.get()), x.get());
  EXPECT_EQ(ValuesOf(x.get()), (std::vector<double>{1.0, 2.0, 3.0}));
  ASSERT_EQ(MinusV(x.get(), x.get()), x.get());
  // x holds (-1, -2, -3) after MinusV, so w + x is (-0.5, 2, -4); here the destination is the
  // second operand, while in SubtractVV below it is the first.
  ASSERT_EQ(AddVV(x.get(), w.get(), x.get()), x.get());
  EXPECT_EQ(ValuesOf(x.get()), (std::vector<double>{-0.5, 2.0, -4.0}));
  ASSERT_EQ(SubtractVV(x.get(), x.get(), w.get()), x.get());
  EXPECT_EQ(ValuesOf(x.get()), (std::vector<double>{-1.0, -2.0, -3.0}));
  VectorPtr l(LinearCombinationVV(nullptr, 2.0, x.get(), 1.0, w.get()));
  EXPECT_EQ(ValuesOf(l.get()), (std::vector<double>{-1.5, 0.0, -7.0}));
  ASSERT_EQ(ProductSV(l.get(), 2.0, l.get()), l.get());
  // Destination and addend are the same vector: l is (-3, 0, -14) after the doubling, and adding
  // half of itself gives (-4.5, 0, -21).
  ASSERT_EQ(UpdateVS(l.get(), l.get(), 0.5), l.get());
  EXPECT_EQ(ValuesOf(l.get()), (std::vector<double>{-4.5, 0.0, -21.0}));
}

// Products against the naive triple loop, with the destination fresh, created, or equal
// to either factor (square factors) or both.
TEST(MatrixRecords, ProductsAgainstNaiveLoopsIncludingAliases) {
  QuietErrors quiet;
  // The flags say which stored factor the operation transposes itself, so that the test can
  // prepare inputs and expected values for all three operations with the same code.
  struct Op {
    const char *name;
    TMatrix (*op)(TMatrix, TMatrix, TMatrix);
    bool transpose_y, transpose_z;
  };
  const Op ops[] = {{"ProductMM", ProductMM, false, false},
                    {"TransposeProductMM", TransposeProductMM, true, false},
                    {"ProductTransposeMM", ProductTransposeMM, false, true}};
  for (const Op &o : ops) {
    // Rectangular: Y and Z stored so that the product is 4 by 2 with inner dimension 3.
    const Dense ye = RandomDense(4, 3, 21), ze = RandomDense(3, 2, 22);
    // The factor that the operation will transpose is stored transposed, so the two cancel. For
    // TransposeProductMM, Y is stored 3 by 4 and Y'Z is again ye times ze, which lets one expected
    // product serve all three.
    const Dense y = o.transpose_y ? NaiveTranspose(ye) : ye, z = o.transpose_z ? NaiveTranspose(ze) : ze;
    const Dense expected = NaiveProduct(ye, ze);
    MatrixPtr Y = MatrixFrom(y), Z = MatrixFrom(z);
    MatrixPtr created(o.op(nullptr, Y.get(), Z.get()));
    ASSERT_TRUE(created) << o.name;
    EXPECT_LT(MaxAbsDifference(DenseOf(created.get()), expected), kTol) << o.name;

    const Dense sq1 = RandomDense(3, 3, 31), sq2 = RandomDense(3, 3, 32);
    // The square factors are stored as they are, so here the transposition goes into the expected
    // product instead.
    const Dense sq_expected = NaiveProduct(o.transpose_y ? NaiveTranspose(sq1) : sq1, o.transpose_z ? NaiveTranspose(sq2) : sq2);
    for (int alias = 1; alias <= 2; alias++) {
      // Both factors are rebuilt in each round, because the call overwrites the one that is also
      // the destination.
      MatrixPtr A = MatrixFrom(sq1), B = MatrixFrom(sq2);
      TMatrix X = alias == 1 ? A.get() : B.get();
      ASSERT_EQ(o.op(X, A.get(), B.get()), X) << o.name << " alias " << alias;
      EXPECT_LT(MaxAbsDifference(DenseOf(X), sq_expected), kTol) << o.name << " alias " << alias;
    }
    // With one matrix in all three places the results are AA, A'A and AA'; the expected values
    // come from sq1, which the call cannot change.
    MatrixPtr A = MatrixFrom(sq1);
    ASSERT_EQ(o.op(A.get(), A.get(), A.get()), A.get());
    const Dense a_t = NaiveTranspose(sq1);
    EXPECT_LT(MaxAbsDifference(DenseOf(A.get()), NaiveProduct(o.transpose_y ? a_t : sq1, o.transpose_z ? a_t : sq1)), kTol)
        << o.name << " squared";
  }

  const Dense y = RandomDense(3, 3, 41);
  const std::vector<double> z = {0.5, -1.0, 2.0};
  // The same numbers as a 3 by 1 matrix let NaiveProduct serve for vectors too. Both results have
  // a single column or row, so element i is simply a[i].
  Dense zc(3, 1);
  zc.a = z;
  const Dense mv = NaiveProduct(y, zc), vm = NaiveProduct(NaiveTranspose(zc), y);
  MatrixPtr Y = MatrixFrom(y);
  VectorPtr x = VectorFrom(z);
  ASSERT_EQ(ProductMV(x.get(), Y.get(), x.get()), x.get());  // x = Y x from x's old values
  for (int i = 0; i < 3; i++) EXPECT_NEAR(x->v[i], mv.a[i], kTol);
  // x is built again because the product above replaced its values.
  x = VectorFrom(z);
  ASSERT_EQ(ProductVM(x.get(), x.get(), Y.get()), x.get());  // x' = x' Y
  for (int i = 0; i < 3; i++) EXPECT_NEAR(x->v[i], vm.a[i], kTol);
  // Rectangular, created destinations.
  const Dense r = RandomDense(2, 3, 42);
  MatrixPtr R = MatrixFrom(r);
  VectorPtr zz = VectorFrom(z), w = VectorFrom({1.0, -2.0});
  // R is 2 by 3, so the created p has length 2 and q length 3. With w = (1, -2), q[j] is row 0
  // minus twice row 1.
  VectorPtr p(ProductMV(nullptr, R.get(), zz.get())), q(ProductVM(nullptr, w.get(), R.get()));
  for (int i = 0; i < 2; i++) EXPECT_NEAR(p->v[i], r(i, 0) * z[0] + r(i, 1) * z[1] + r(i, 2) * z[2], kTol);
  for (int j = 0; j < 3; j++) EXPECT_NEAR(q->v[j], r(0, j) - 2.0 * r(1, j), kTol);
}

// Outer and Kronecker elements are single multiplications and a transpose only moves values, so
// this test compares exactly, without kTol.
TEST(MatrixRecords, OuterKroneckerAndTranspose) {
  QuietErrors quiet;
  VectorPtr y = VectorFrom({1.0, 2.0, 3.0}), z = VectorFrom({-1.0, 4.0});
  MatrixPtr O(OuterProduct(nullptr, y.get(), z.get()));
  ASSERT_EQ(O->nrows * 10 + O->ncols, 32);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 2; j++) EXPECT_EQ(DenseOf(O.get())(i, j), y->v[i] * z->v[j]);

  const Dense a = RandomDense(2, 3, 51), b = RandomDense(3, 2, 52);
  MatrixPtr A = MatrixFrom(a), B = MatrixFrom(b);
  // The product of 2 by 3 and 3 by 2 factors is 6 by 6.
  MatrixPtr K(KroneckerProduct(nullptr, A.get(), B.get()));
  EXPECT_EQ(MaxAbsDifference(DenseOf(K.get()), NaiveKronecker(a, b)), 0.0);

  // A destination that is a factor: the other factor is 1 by 1 and scales it.
  MatrixPtr three = MatrixFrom(Dense(1, 1, 3.0));
  ASSERT_EQ(KroneckerProduct(A.get(), A.get(), three.get()), A.get());
  for (size_t k = 0; k < a.a.size(); k++) EXPECT_EQ(A->M[k], 3.0 * a.a[k]);
  ASSERT_EQ(KroneckerProduct(B.get(), three.get(), B.get()), B.get());
  for (size_t k = 0; k < b.a.size(); k++) EXPECT_EQ(B->M[k], 3.0 * b.a[k]);
  // The 1 by 1 matrix is squared in place last, since the calls above need it to hold 3.
  ASSERT_EQ(KroneckerProduct(three.get(), three.get(), three.get()), three.get());
  EXPECT_EQ(three->M[0], 9.0);

  // A now holds three times a, so the transpose starts from a new copy.
  MatrixPtr At = MatrixFrom(a);
  MatrixPtr T(Transpose(nullptr, At.get()));
  EXPECT_EQ(MaxAbsDifference(DenseOf(T.get()), NaiveTranspose(a)), 0.0);
  const Dense s = RandomDense(3, 3, 53);
  MatrixPtr S = MatrixFrom(s);
  // Transposing in place keeps the shape only for a square matrix; the next test shows a rectangle
  // being refused.
  ASSERT_EQ(Transpose(S.get(), S.get()), S.get());
  EXPECT_EQ(MaxAbsDifference(DenseOf(S.get()), NaiveTranspose(s)), 0.0);
}

// Each failing call records its code, returns null and leaves the given destination (and
// every input) exactly as it was.
TEST(MatrixRecords, FailuresLeaveDestinationUntouched) {
  QuietErrors quiet;
  // The table depends on these shapes: A is 2 by 3, B is 3 by 3 and D is 2 by 2. Changing one can
  // turn an intended refusal into a valid call.
  MatrixPtr A = MatrixFrom(RandomDense(2, 3, 61)), B = MatrixFrom(RandomDense(3, 3, 62));
  MatrixPtr D = MatrixFrom(RandomDense(2, 2, 63));
  VectorPtr v3 = VectorFrom({1.0, 2.0, 3.0}), v2 = VectorFrom({4.0, 5.0});
  struct Case {
    const char *why;
    // Returning const void * lets matrix and vector calls share one table, as only null matters.
    std::function<const void *()> call;
    int code;
  };
  // Some sizes behind the refusals: A with D as Kronecker factors needs a 4 by 6 destination,
  // three columns from column 2 would reach column 4 of B, whose last is 2, and two elements from
  // index 2 of v3 would need an index 3.
  const Case cases[] = {
      {"AddMM: destination of another size", [&] { return AddMM(D.get(), A.get(), A.get()); }, ERR_NOT_CONFORMABLE},
      {"AddMM: inputs differ", [&] { return AddMM(D.get(), A.get(), B.get()); }, ERR_NOT_CONFORMABLE},
      {"AddMM: null input", [&] { return AddMM(D.get(), nullptr, A.get()); }, ERR_NULL_POINTER},
      {"ProductMM: inner sizes differ", [&] { return ProductMM(D.get(), B.get(), A.get()); }, ERR_NOT_CONFORMABLE},
      {"ProductMM: destination 2x2 for 2x3", [&] { return ProductMM(D.get(), A.get(), B.get()); }, ERR_NOT_CONFORMABLE},
      {"TransposeProductMM: rows differ", [&] { return TransposeProductMM(D.get(), A.get(), B.get()); }, ERR_NOT_CONFORMABLE},
      {"ProductTransposeMM: columns differ", [&] { return ProductTransposeMM(D.get(), D.get(), A.get()); }, ERR_NOT_CONFORMABLE},
      {"ProductMV: length differs", [&] { return ProductMV(v2.get(), A.get(), v2.get()); }, ERR_NOT_CONFORMABLE},
      {"ProductVM: length differs", [&] { return ProductVM(v3.get(), v3.get(), A.get()); }, ERR_NOT_CONFORMABLE},
      {"Transpose in place of a rectangle", [&] { return Transpose(A.get(), A.get()); }, ERR_NOT_CONFORMABLE},
      {"Kronecker: destination of another size", [&] { return KroneckerProduct(D.get(), A.get(), D.get()); }, ERR_NOT_CONFORMABLE},
      {"OuterProduct: wrong destination", [&] { return OuterProduct(A.get(), v2.get(), v2.get()); }, ERR_NOT_CONFORMABLE},
      {"SubMatrix: block past the last column", [&] { return SubMatrix(D.get(), B.get(), 1, 2, 2, 3); }, ERR_NOT_CONFORMABLE},
      {"SubMatrix: negative origin", [&] { return SubMatrix(D.get(), B.get(), -1, 0, 2, 2); }, ERR_NOT_CONFORMABLE},
      {"SubVector: past the end", [&] { return SubVector(v2.get(), v3.get(), 2, 2); }, ERR_NOT_CONFORMABLE},
      {"CopyColumnVector: column out of range", [&] { return CopyColumnVector(A.get(), v2.get(), 3); }, ERR_NOT_CONFORMABLE},
      {"CopyColumnVector: length differs", [&] { return CopyColumnVector(A.get(), v3.get(), 0); }, ERR_NOT_CONFORMABLE},
      {"CopyColumnVector: no matrix", [&] { return CopyColumnVector(nullptr, v2.get(), 0); }, ERR_NULL_POINTER},
      {"ColumnVector: column out of range", [&] { return ColumnVector(v2.get(), A.get(), -1); }, ERR_NOT_CONFORMABLE},
      {"RowVector: row out of range", [&] { return RowVector(v3.get(), A.get(), 2); }, ERR_NOT_CONFORMABLE},
      {"Vec: wrong length", [&] { return Vec(v3.get(), A.get()); }, ERR_NOT_CONFORMABLE},
      {"UpdateVS: null destination is never created", [&] { return UpdateVS(nullptr, v2.get(), 2.0); }, ERR_NULL_POINTER},
      {"UpdateMS: sizes differ", [&] { return UpdateMS(D.get(), A.get(), 2.0); }, ERR_NOT_CONFORMABLE},
      {"InitializeMatrix: null", [&] { return InitializeMatrix(nullptr, 1.0); }, ERR_NULL_POINTER},
      {"InitializeVector: null", [&] { return InitializeVector(nullptr, 1.0); }, ERR_NULL_POINTER},
      {"DiagonalMatrix: length differs", [&] { return DiagonalMatrix(A.get(), v3.get()); }, ERR_NOT_CONFORMABLE},
      {"IdentityMatrix: not square", [&] { return IdentityMatrix(A.get(), 2); }, ERR_NOT_CONFORMABLE},
      {"EquateMatrix: no source", [&] { return EquateMatrix(D.get(), nullptr); }, ERR_NULL_POINTER},
      {"EquateVector: size differs", [&] { return EquateVector(v2.get(), v3.get()); }, ERR_NOT_CONFORMABLE},
      {"ColumnMatrix: wrong shape", [&] { return ColumnMatrix(A.get(), v2.get()); }, ERR_NOT_CONFORMABLE},
      {"RowMatrix: wrong shape", [&] { return RowMatrix(D.get(), v3.get()); }, ERR_NOT_CONFORMABLE},
  };
  // Taken once before the loop, so a value changed by any case fails that row and the ones after
  // it.
  const auto a0 = ValuesOf(A.get()), b0 = ValuesOf(B.get()), d0 = ValuesOf(D.get());
  const auto v30 = ValuesOf(v3.get()), v20 = ValuesOf(v2.get());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    kb_ClearError();
    EXPECT_EQ(c.call(), nullptr);
    EXPECT_EQ(kb_GetError(), c.code);
    // All five records are compared after every call, because the destination differs from case to
    // case and the inputs must stay intact too.
    EXPECT_EQ(ValuesOf(A.get()), a0);
    EXPECT_EQ(ValuesOf(B.get()), b0);
    EXPECT_EQ(ValuesOf(D.get()), d0);
    EXPECT_EQ(ValuesOf(v3.get()), v30);
    EXPECT_EQ(ValuesOf(v2.get()), v20);
  }
}

// Runs without QuietErrors, in a child process, because under the default masks the refused AddMM
// ends the process that called it.
TEST(MatrixRecords, FailureUnderDefaultMasksEndsTheProcess) {
  ChildResult r = RunInChild([] {
    TMatrix X = CreateMatrix(2, 2), Y = CreateMatrix(3, 3);
    AddMM(X, Y, Y);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);  // ERR_NOT_CONFORMABLE: no failure ends with status 0
  EXPECT_EQ(r.err, "Matrices/vectors not conformable.\n");
}

// The sums run element 0 first, then from the last element down; each case below comes
// out differently under a first-to-last order.
TEST(MatrixRecords, ScalarResultsFollowTheFixedOrder) {
  QuietErrors quiet;
  // Doubles near 1e16 are 2 apart, so 1e16 + 1 rounds back to 1e16. The 1 survives only if the two
  // large terms cancel before it is added.
  VectorPtr x = VectorFrom({1e16, 1.0, -1e16}), ones = VectorFrom({1.0, 1.0, 1.0});
  EXPECT_EQ(DotProduct(x.get(), ones.get()), 1.0);  // 1e16 + -1e16 + 1; left to right gives 0

  // Squares (1, 1 x7, 2^54): 2^54 absorbs each 1 when added first, 8 + 2^54 is exact.
  std::vector<double> big(9, 1.0);
  big[8] = 134217728.0;  // 2^27
  VectorPtr b = VectorFrom(big);
  // The fixed order starts with 1, adds 2^54 and then loses each remaining 1, as doubles there are
  // 4 apart; the root is exactly 2^27. First to last would reach 2^54 + 8, whose root is the next
  // double above 2^27.
  EXPECT_EQ(Norm(b.get()), 134217728.0);
  VectorPtr p = VectorFrom({3.0, 4.0, 12.0});
  EXPECT_EQ(Norm(p.get()), 13.0);

  // The off-diagonal 5.0 would change the result if Trace read any element outside the diagonal.
  Dense diag(3, 3, 5.0);
  diag(0, 0) = 1e16, diag(1, 1) = 1.0, diag(2, 2) = -1e16;
  MatrixPtr D = MatrixFrom(diag);
  EXPECT_EQ(Trace(D.get()), 1.0);

  // Rows from the last: row sums (1, 1e16, -1e16) give ((-1e16 + 1e16) + 1) = 1; within a
  // row, column 0 first, then the last column down.
  Dense s(3, 3, 0.0);
  s(0, 0) = 1e16, s(0, 1) = 1.0, s(0, 2) = -1e16;  // row sum 1 under the fixed order
  s(1, 0) = 1e16;
  s(2, 0) = -1e16;
  MatrixPtr S = MatrixFrom(s);
  // The vectors of ones reduce the form to a plain sum of S. Starting from row 0 instead would
  // lose its sum of 1 against 1e16 and give 0.
  EXPECT_EQ(InnerProduct(ones.get(), ones.get(), S.get()), 1.0);
}

// Also covers the error state: successful products and norms clear an earlier code, while a
// successful Trace keeps it.
TEST(MatrixRecords, ScalarResultsAgainstBruteForceAndErrorState) {
  QuietErrors quiet;
  VectorPtr x = VectorFrom({2.0, -1.0}), y = VectorFrom({1.0, 3.0, -2.0});
  const Dense s = RandomDense(2, 3, 71);
  MatrixPtr S = MatrixFrom(s);
  double brute = 0.0;
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) brute += x->v[i] * s(i, j) * y->v[j];
  // An error is planted before each call so that the check after it can tell cleared from never
  // set.
  kb_Error(ERR_SINGULAR);
  EXPECT_NEAR(InnerProduct(x.get(), y.get(), S.get()), brute, kTol);
  EXPECT_EQ(kb_GetError(), 0);  // cleared once the checks passed
  kb_Error(ERR_SINGULAR);
  EXPECT_EQ(DotProduct(y.get(), y.get()), 14.0);
  EXPECT_EQ(kb_GetError(), 0);
  kb_Error(ERR_SINGULAR);
  EXPECT_EQ(Norm(x.get()), std::sqrt(5.0));
  EXPECT_EQ(kb_GetError(), 0);

  MatrixPtr sq = MatrixFrom(RandomDense(3, 3, 72));
  kb_Error(ERR_SINGULAR);
  EXPECT_NEAR(Trace(sq.get()), DenseOf(sq.get())(0, 0) + DenseOf(sq.get())(1, 1) + DenseOf(sq.get())(2, 2), kTol);
  // A caller that wants to tell a trace of zero from a refusal must therefore clear the state
  // before calling.
  EXPECT_EQ(kb_GetError(), ERR_SINGULAR);  // Trace leaves the error state alone

  struct Case {
    const char *why;
    std::function<double()> call;
    int code;
  };
  const Case failures[] = {
      {"Norm of null", [] { return Norm(nullptr); }, ERR_NULL_POINTER},
      {"DotProduct lengths differ", [&] { return DotProduct(x.get(), y.get()); }, ERR_NOT_CONFORMABLE},
      {"DotProduct null", [&] { return DotProduct(x.get(), nullptr); }, ERR_NULL_POINTER},
      {"InnerProduct sizes swapped", [&] { return InnerProduct(y.get(), x.get(), S.get()); }, ERR_NOT_CONFORMABLE},
      {"InnerProduct null matrix", [&] { return InnerProduct(x.get(), y.get(), nullptr); }, ERR_NULL_POINTER},
      {"Trace of a rectangle", [&] { return Trace(S.get()); }, ERR_NOT_CONFORMABLE},
      {"Trace of null", [] { return Trace(nullptr); }, ERR_NULL_POINTER},
  };
  for (const Case &c : failures) {
    SCOPED_TRACE(c.why);
    kb_ClearError();
    // Zero is the failure result but also a valid one, for instance for orthogonal vectors, so
    // only the recorded code tells the two apart.
    EXPECT_EQ(c.call(), 0.0);
    EXPECT_EQ(kb_GetError(), c.code);
  }
}

}  // namespace
