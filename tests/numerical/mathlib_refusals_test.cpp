// Every refusal of the toolkit's linear algebra, as a table: the call, run in a child, and
// the exact report on standard output with exit status 1. Rows marked "mended" are the
// checks added where an unchecked argument would read or write out of bounds.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "numerical/mathlib.h"
#include "support/toolkit_containers.h"

namespace {

// Fresh containers for one child: leaked on purpose, the child ends at the refusal.
TSdmatrix *M(int r, int c, int flag = M_GE) {
  // Returns an r by c matrix with predictable, nonzero elements, so that a row can be refused only
  // for what its arguments spell out. The flag parameter is what makes most rows go wrong: 0
  // stands for a matrix without legal values, and M_SU, M_UT and the like claim a shape. The
  // elements are filled the same way whatever the flag says.
  TSdmatrix *m = CreateConstantMatrix_lf(r, c, 1.0);
  // Storage is by column, so the diagonal of an r-row matrix lies at multiples of r + 1, and those
  // entries get 5 more. For 2x2 the elements are 6, 2, 3, 9, which makes 6 and 9 the diagonal.
  // Read through either triangle this is positive definite (6*9 - 3*3 = 45 for the upper one, 6*9
  // - 2*2 = 50 for the lower), so rows that want a failing factorisation have to change an element
  // themselves.
  for (int k = 0; k < r * c; ++k) m->M[k] = 1.0 + k % 7 + (k % (r + 1) == 0 ? 5.0 : 0.0);
  // Set after creation so that the caller's choice replaces whatever flag the creating call left
  // behind.
  m->flag = flag;
  return m;
}
// A vector of n ones. Passing flag 0 keeps the ones in memory but marks them as not given, which
// is how the rows separate the check for legal values from the checks for null pointers and
// lengths.
TSdvector *V(int n, int flag = V_SET) {
  TSdvector *v = CreateConstantVector_lf(n, 1.0);
  v->flag = flag;
  return v;
}
// An integer vector with the listed entries, used for pivots, for permutations and for the sizes
// of cells. The entries are copied unchecked, so a row can ask for an index outside the matrix,
// such as -1 or 5, or for a repeated one. The length is the number of entries in the list, so a
// wrong length is made by listing more or fewer of them.
TSivector *I(std::vector<int> values, int flag = V_SET) {
  TSivector *v = CreateVector_int((int)values.size());
  for (size_t k = 0; k < values.size(); ++k) v->v[k] = values[k];
  v->flag = flag;
  return v;
}
TSdcell *Cell(int n) {
  // Both size vectors hold n times the number 2, so the cell has n matrices of 2x2. Cell(2) and
  // Cell(3) therefore differ only in their count, which is what the row for CopyCell0 relies on.
  TSivector *r = I(std::vector<int>(n, 2)), *c = I(std::vector<int>(n, 2));
  return CreateConstantCell_lf(r, c, 0.0);
}

// One refusal. The message is the bare text, without the framing that FatalReport adds, and it
// also serves as the label of a failed expectation. The call builds its own arguments inside the
// lambda, so nothing is allocated until the child runs it and no row can disturb the next.
struct Row {
  const char *message;
  std::function<void()> call;
};

// Runs the rows one by one, each in a child of its own, because a refusal ends the process that
// makes the call. The checks are EXPECT rather than ASSERT, so one wrong row is reported and the
// rest still run.
void RunTable(const std::vector<Row> &rows) {
  for (const Row &r : rows) {
    const ChildResult c = RunToolkitChild(r.call);
    EXPECT_TRUE(c.exited) << r.message;
    // Status 1 marks a refusal. A call that is accepted, returns and lets the child finish in some
    // other way must not pass for one, which is why the status is checked as well as the text.
    EXPECT_EQ(1, c.status) << r.message;
    // The whole captured output is compared, not searched. A row fails if the routine prints
    // anything before its report, so refusals with an extra line, such as chol on shared storage,
    // cannot be put in a table and have a test of their own below.
    EXPECT_EQ(FatalReport(r.message), c.out) << r.message;
  }
}

// Covers elementwise sums, symmetric completion, copies of blocks and vectors, transposes and
// reductions. For a routine with several checks the rows take them in turn: null pointer, flag 0,
// sizes that disagree, then a flag it does not handle. MatrixPlusMatrixUpdate goes through that
// sequence in full; its relatives are sampled with the checks that differ.
TEST(MathlibRefusals, SumsCopiesTransposesAndReductions) {
  // Block copies are refused by adding origin and count. CopySubvector with origin 2 and 2
  // elements needs length 4 but the target has 3. CopySubvector2matrix_unr starts at row 1, column
  // 1 of a 2x2 matrix, which is element 1 + 1*2 = 3, so two elements would end at 5 of 4. A
  // negative origin or count passes a test on the sum alone, hence rows with -1.
  // CopySubmatrix2rowmatrix turns a 3x2 block into 2x3, and the 3x2 target lacks the third column.
  RunTable({
      {".../mathlib/MatrixPlusMatrixUpdate(): All input matrices must be created (memory-allocated)", [] { MatrixPlusMatrixUpdate(M(2, 2), nullptr); }},
      {".../mathlib/MatrixPlusMatrixUpdate(): Both input matrices must be given values", [] { MatrixPlusMatrixUpdate(M(2, 2, 0), M(2, 2)); }},
      {".../mathlib/MatrixPlusMatrixUpdate(): Dimensions of all input matrices must be same", [] { MatrixPlusMatrixUpdate(M(2, 2), M(2, 3)); }},
      {".../mathlib/MatrixPlusMatrixUpdate(): Haven't got time to deal with the M_UT and M_LT cases for X_dm", [] { MatrixPlusMatrixUpdate(M(2, 2, M_UT), M(2, 2)); }},
      {".../mathlib/MatrixPlusMatrixUpdate(): Haven't got time to deal with the M_UT and M_LT cases for A_dm", [] { MatrixPlusMatrixUpdate(M(2, 2), M(2, 2, M_LT)); }},
      {".../mathlib/MatrixPlusMatrix(): Two R input matrices must be given values", [] { MatrixPlusMatrix(M(2, 2), M(2, 2), M(2, 2, 0)); }},
      {".../mathlib/MatrixMinusMatrix(): Dimensions of all input matrices must be same", [] { MatrixMinusMatrix(M(2, 2), M(2, 2), M(3, 2)); }},
      {".../mathlib/MatrixMinusMatrix(): Haven't got time to deal with the M_UT and M_LT cases for B_dm", [] { MatrixMinusMatrix(M(2, 2), M(2, 2), M(2, 2, M_UT)); }},
      {".../mathlib/Matrix2PlusMinusMatrix(): Some of R input matrices are not given values", [] { Matrix2PlusMinusMatrix(M(2, 2), M(2, 2), M(2, 2), M(2, 2, 0), 1, 1, 1); }},
      {".../mathlib/Matrix2PlusMinusMatrix(): Dimensions of all L and R input matrices must be same", [] { Matrix2PlusMinusMatrix(M(2, 2), M(2, 2), M(2, 2), M(2, 1), 1, 1, 1); }},
      {".../mathlib/Matrix2PlusMinusMatrix(): Haven't got time to deal with the M_UT and M_LT cases for C_dm", [] { Matrix2PlusMinusMatrix(M(2, 2), M(2, 2), M(2, 2), M(2, 2, M_LT), 1, 1, 1); }},
      {".../mathlib/MatrixDotTimesMatrix(): L output matrix, X_dm, must be given legal values", [] { MatrixDotTimesMatrix(M(2, 2, 0), M(2, 2), M(2, 2), 1, 0.5); }},
      {".../mathlib/MatrixDotTimesMatrix(): Haven't got time to deal with the M_UT or M_LT cases for X_dm", [] { MatrixDotTimesMatrix(M(2, 2, M_UT), M(2, 2), M(2, 2), 1, 0.5); }},
      {".../mathlib/MatrixPlusConstantDiagUpdate():  Input matrix must be created (memory-allocated)", [] { MatrixPlusConstantDiagUpdate(nullptr, 1); }},
      {".../mathlib/MatrixPlusConstantDiagUpdate():  R input matrix must be given values", [] { MatrixPlusConstantDiagUpdate(M(2, 2, 0), 1); }},
      {".../mathlib/MatrixPlusConstantDiagUpdate():  Input matrix must have at least as many columns as rows" /* mended */, [] { MatrixPlusConstantDiagUpdate(M(3, 2), 1); }},
      {".../mathlib/SLtoGE(): Input lower symmetric matrix must be created (memory-allocated)", [] { SLtoGE(nullptr); }},
      {".../mathlib/SLtoGE(): Input matrix must be (1) lower symmetric and (2) given legal values", [] { SLtoGE(M(2, 2, M_SU)); }},
      {".../mathlib/SLtoGE(): The lower symmetric matrix must be sqaure", [] { SLtoGE(M(2, 3, M_SL)); }},
      {".../mathlib/SUtoGE(): Upper symmetric matrix must be square.", [] { SUtoGE(M(3, 2, M_SU)); }},
      {".../mathlib/CopyVector0(): (1) all input pointers must be created (memory-allocated) and (2) dimensions of x1_dv and x2_dv must be compatible", [] { CopyVector0(V(2), V(3)); }},
      {".../mathlib/CopyVector0(): R input vector must be given values", [] { CopyVector0(V(2), V(2, 0)); }},
      {".../mathlib/CopyMatrix0(): Copying matrix (x2_m) and copied matrix (x1_dm) must have the same size", [] { CopyMatrix0(M(2, 2), M(2, 3)); }},
      {".../mathlib/CopyCell0(): Both input cells must have exactly the same size", [] { CopyCell0(Cell(2), Cell(3)); }},
      {".../mathlib/CopyCellvec0(): Both input cellvectors must be created (memory-allocated)", [] { CopyCellvec0(nullptr, nullptr); }},
      {".../mathlib/CopySubmatrix0(): Haven't got time to deal with the M_UT and M_LT cases for x2_dm", [] { CopySubmatrix0(M(2, 2), M(2, 2, M_UT), 0, 0, 1, 1); }},
      {".../mathlib/CopySubmatrix0(): the submatrix of x2_dm must be within the ranges of both x1_dm and x2_dm", [] { CopySubmatrix0(M(2, 2), M(3, 3), 1, 1, 2, 3); }},
      {".../mathlib/CopySubmatrix0(): the submatrix of x2_dm must be within the ranges of both x1_dm and x2_dm" /* mended: negative origin */, [] { CopySubmatrix0(M(2, 2), M(3, 3), -1, 0, 1, 1); }},
      {".../mathlib/CopySubmatrix(): the submatrix of x2_dm must be within the ranges of both x1_dm and x2_dm", [] { CopySubmatrix(M(2, 2), 1, 0, M(3, 3), 0, 0, 2, 2); }},
      {".../mathlib/CopySubmatrix(): the submatrix of x2_dm must be within the ranges of both x1_dm and x2_dm" /* mended: negative count */, [] { CopySubmatrix(M(2, 2), 0, 0, M(3, 3), 0, 0, -1, 2); }},
      {".../mathlib/CopySubrowmatrix(): the submatrix of x2_dm must be within the range of itself as well as x1_dm", [] { CopySubrowmatrix(M(2, 2), 0, 0, M(3, 3), 0, 2, 1, 2); }},
      {".../mathlib/CopySubmatrix2rowmatrix(): the submatrix of x2_dm must be within the range of x2_dm and its transpose must be within the range of x1_dm", [] { CopySubmatrix2rowmatrix(M(3, 2), 0, 0, M(3, 3), 0, 0, 3, 2); }},
      {".../mathlib/CopySubrowmatrix2matrix(): R input matrix must be given values", [] { CopySubrowmatrix2matrix(M(2, 2), 0, 0, M(2, 2, 0), 0, 0, 1, 1); }},
      {".../mathlib/CopySubvector(): Copying (copied) elements are outside the dimension of the copying vector x2_dv (the copied vector x1_dv)", [] { CopySubvector(V(3), 2, V(5), 0, 2); }},
      {".../mathlib/CopySubvector_int(): R input vector must be given values", [] { CopySubvector_int(I({1}), 0, I({1}, 0), 0, 1); }},
      {".../mathlib/CopySubmatrix2vector():  All input pointers must be created (memory-allocated)", [] { CopySubmatrix2vector(nullptr, 0, M(2, 2), 0, 0, 1); }},
      {".../mathlib/CopySubmatrix2vector(): Copying (copied) elements are outside the dimension of the copying matrix x2_dm (the copied vector x1_dv)", [] { CopySubmatrix2vector(V(4), 0, M(3, 2), 2, 1, 2); }},
      {".../mathlib/CopySubmatrix2vector_int(): Copying (copied) elements are outside the dimension of the copying matrix x2_im (the copied vector x1_iv)", [] { CopySubmatrix2vector_int(I({0, 0}), 1, CreateConstantMatrix_int(2, 2, 0), 0, 0, 2); }},
      {".../mathlib/CopySubmatrix2vector_row(): Copying (copied) elements are outside the dimension of the copying matrix x2_dm (the copied vector x1_dv)" /* mended: row outside */, [] { CopySubmatrix2vector_row(V(2), 0, M(2, 2), 2, 0, 2); }},
      {".../mathlib/CopySubmatrix2vector_sub(): the submatrix of x2_dm must be within the ranges of both x1_dv and x2_dm", [] { CopySubmatrix2vector_sub(V(3), 0, M(2, 2), 0, 0, 2, 2); }},
      {".../mathlib/CopySubvector2matrix():  R input vector must be given values", [] { CopySubvector2matrix(M(2, 2), 0, 0, V(2, 0), 0, 2); }},
      {".../mathlib/CopySubvector2matrix(): Copying (copied) elements are outside the (row) dimension of the copying vector x2_dv (the copied matrix x1_dm)" /* mended: column outside */, [] { CopySubvector2matrix(M(2, 2), 0, 2, V(2), 0, 2); }},
      {".../mathlib/CopySubvector2rowmatrix(): Copying (copied) elements are outside the (row) dimension of the copying vector x2_dv (the copied matrix x1_dm)", [] { CopySubvector2rowmatrix(M(2, 2), 0, 1, V(2), 0, 2); }},
      {".../mathlib/CopySubvector2matrix_sub(): R input vector must be given values", [] { CopySubvector2matrix_sub(M(2, 2), 0, 0, 1, 1, V(2, 0), 0); }},
      {".../mathlib/CopySubvector2matrix_sub(): the submatrix of x1_dm must be within the ranges of both x1_dm and x2_dv", [] { CopySubvector2matrix_sub(M(3, 3), 0, 0, 2, 2, V(3), 0); }},
      {".../mathlib/CopySubvector2matrix_unr(): Copying (copied) elements are outside the dimension of the copying vector x2_dv (the copied matrix x1_dm)", [] { CopySubvector2matrix_unr(M(2, 2), 1, 1, V(3), 0, 2); }},
      {".../mathlib/TransposeSquare():  Input matrices must be created (memory-allocated)", [] { TransposeSquare(nullptr, M(2, 2)); }},
      {".../mathlib/TransposeSquare(): Both input matrices must be square", [] { TransposeSquare(M(2, 2), M(2, 3)); }},
      {".../mathlib/TransposeSquare():  Matrix is already both SU and SL, so there is no need to transpose.  Check a possible bug in your program", [] { TransposeSquare(M(2, 2), M(2, 2, 7)); }},
      {".../mathlib/TransposeSquare():  Input matrix is not M_GE, M_SU, M_SL, M_UT, or M_LT.  Check the matrix to see why transpose is still required", [] { TSdmatrix *a = M(2, 2, 0); TransposeSquare(a, a); }},
      {".../mathlib/TransposeRegular():  (1) Input matrix A_dm must be given values. (2) A_dm must be a general (M_GE) matrix", [] { TransposeRegular(M(3, 2), M(2, 3, M_SU)); }},
      {".../mathlib/TransposeRegular(): Dimension of B_dm must be compatible with those of tranposed A_dm", [] { TransposeRegular(M(2, 3), M(2, 3)); }},
      {".../mathlib/TransposeRegular():  Input matrix A_dm must be created (memory-allocated)", [] { hx_TransposeRegular(nullptr, nullptr); }},
      {".../mathlib/SumVector(): input vector must be (a) created (memory-allocated) and (b) assigned legal values", [] { SumVector(V(2, 0)); }},
      {".../gbhx/MinVector_lf():  Input vector x_dv must be (1) allocated memory and (2) assigned legal values", [] { MinVector(nullptr); }},
      {".../gbhx/MaxVector_lf():  Input vector x_dv must be (1) allocated memory and (2) assigned legal values", [] { MaxVector(V(1, 0)); }},
      {".../gbhx/MaxVector_int():  Input vector x_iv must be (1) allocated memory and (2) assigned legal values", [] { MaxVector_int(I({1}, 0)); }},
      {".../mathlib/SumMatrix(): (a) output vector must be created (memory-allocated) and (b) input matrix must be created and assigned legal values", [] { SumMatrix(V(2), M(2, 2, 0), 'r'); }},
      {".../mathlib/SumMatrix(): length of the output vector must match the number of columns of the input matrix when summing it across rows", [] { SumMatrix(V(2), M(2, 3), 'R'); }},
      {".../mathlib/SumMatrix(): length of the output vector must match the number of rows of the input matrix when summing it across columns", [] { SumMatrix(V(3), M(2, 3), 'c'); }},
      {"mathlib/sumoflogvector(): Input vector x_dv must be (1) created and (2) given legal values", [] { sumoflogvector(V(2, 0)); }},
      {".../mathlib/diagdv(): Dimensions of input vector and matrix must match", [] { diagdv(V(3), M(3, 2)); }},
      {".../mathlib/hx_DiagMatrix(): the input vector must be (1) created (memory-allocated) and (2) given legal values", [] { hx_DiagMatrix(nullptr, V(2, 0)); }},
      {".../mathlib/hx_DiagMatrix(): (1) the input matrix must be square; (2) dimensions of input vector and matrix must match", [] { hx_DiagMatrix(M(2, 3, 25), V(2)); }},
      {".../mathlib/hx_DiagMatrix(): the input matrix must be diagonal (M_UT | M_LT)", [] { hx_DiagMatrix(M(2, 2, M_GE | M_UT), V(2)); }},
  });
}

// Covers dot products, scaled sums, elementwise functions, rank updates, matrix products and
// triangular solves. Several rows mark the limits of what the products test shows working:
// ScalarTimesVector may share its vectors with beta 0 but is refused with beta 1, and
// MatrixTimesMatrix accepts an output with flag 0 only when beta is 0. Change a rule in one of the
// two tests and the other probably needs the same change.
TEST(MathlibRefusals, ProductsAndVectorArithmetic) {
  // The fallbacks of the products shape some rows. Two 2x3 inputs under 'N','N' yield a 2x2
  // result, so it is the 3x3 output that is refused. In the solves, 1e-310 is not zero but lies
  // below the smallest normal double, about 2.2e-308, and counts as singular even with the unit
  // letter 'U'. The 2x3 matrix with such an element must still get the message about dimensions,
  // which fixes the order of those two checks.
  RunTable({
      {".../mathlib/VectorDotVector(): All input vectors must be created (memory-allocated)", [] { VectorDotVector(V(2), nullptr); }},
      {".../mathlib/VectorDotVector(): Input vectors must be given legal values", [] { TSdvector *x = V(2, 0); VectorDotVector(x, x); }},
      {".../mathlib/VectorDotVector(): Dimensions of the two input vectors must be same", [] { VectorDotVector(V(2), V(3)); }},
      {".../mathlib/VectorDotVector(): Both input vectors must be given legal values", [] { VectorDotVector(V(2), V(2, 0)); }},
      {".../mathlib/ScalarTimesVectorUpdate():  All input vectors must have the same length", [] { ScalarTimesVectorUpdate(V(2), 1, V(3)); }},
      {".../mathlib/ScalarTimesVectorUpdate():  Two input vectors cannot be the same.  Instead, use SclarTimesVector() for this option if you are sure this is what you want", [] { TSdvector *x = V(2); ScalarTimesVectorUpdate(x, 1, x); }},
      {".../mathlib/ScalarTimesVector(): R input vector must be given values", [] { ScalarTimesVector(V(2), 1, V(2, 0), 0); }},
      {".../mathlib/ScalarTimesVector(): Two input vectors must be different, i.e., pointing to different memory places", [] { TSdvector *x = V(2); ScalarTimesVector(x, 1, x, 1); }},
      {".../mathlib/VectorPlusMinusVectorUpdate(): All input vectors must be given values", [] { VectorPlusMinusVectorUpdate(V(2, 0), V(2), 1); }},
      {".../mathlib/VectorPlusMinusVector(): Dimensions of all input vectors must be same", [] { VectorPlusMinusVector(V(3), V(2), V(2), 1); }},
      {".../mathlib/VectorPlusVector(): R input vectors must be given values", [] { VectorPlusVector(V(2), V(2, 0), V(2)); }},
      {".../mathlib/VectorMinusVector(): All input vectors must be created (memory-allocated)", [] { VectorMinusVector(nullptr, V(2), V(2)); }},
      {".../mathlib/VectorPlusVectorUpdate(): Dimensions of all input vectors must be same", [] { VectorPlusVectorUpdate(V(2), V(1)); }},
      {".../mathlib/VectorDotTimesVector(): Both R input vectors must be given values", [] { VectorDotTimesVector(V(2), V(2), V(2, 0), 1, 0); }},
      {".../mathlib/VectorDotDivideVector(): R input vectors must be given legal values", [] { VectorDotDivByVector(V(2), V(2, 0), V(2)); }},
      {"mathlib/ElementwiseVectorDivideVector(): Dimensions of all input vectors must be same", [] { ElementwiseVectorDivideVector(V(2), V(2), V(3)); }},
      {".../mathlib/ElementwiseInverseofVector(): (1) Input vector must be memory-allocated; (2) Legal values must be given", [] { ElementwiseInverseofVector(V(2), V(2, 0)); }},
      {"mathlib/ElementwiseSqrtofVector(): Output vector must be memory-allocated (but no need for legal values)", [] { ElementwiseSqrtofVector(nullptr, V(2)); }},
      {"mathlib/ElementwiseLogofVector(): Lengths of both input and output vectors must be same", [] { ElementwiseLogofVector(V(3), V(2)); }},
      {".../mathlib/ElementwiseInverseofMatrix(): Dimensions of both input and output matrices must be same", [] { ElementwiseInverseofMatrix(M(2, 3), M(3, 2)); }},
      {".../mathlib/VectorTimesSelf():  Input vector must have legal values", [] { VectorTimesSelf(M(2, 2), V(2, 0), 1, 0, 'U'); }},
      {".../mathlib/VectorTimesSelf(): (1) Size of the input matrix and dimensions of the two input vectors do not match.  (2) Output matrix must be square", [] { VectorTimesSelf(M(2, 3), V(2), 1, 0, 'U'); }},
      {".../mathlib/VectorTimesVector(): (a) make sure C_dm has legal values; (b) for M_UT and M_LT, I have not got time to convert it to a general matrix", [] { VectorTimesVector(M(2, 2, 0), V(2), V(2), 1, 1); }},
      {".../mathlib/VectorTimesVector(): Size of the input matrix and dimensions of the two input vectors do not match", [] { VectorTimesVector(M(2, 3), V(2), V(2), 1, 0); }},
      {".../mathlib/MatrixPlusMinusMatrixUpdate(): Haven't got time to deal with the M_UT and M_LT cases for A_dm", [] { MatrixPlusMinusMatrixUpdate(M(2, 2), M(2, 2, M_UT), 1); }},
      {".../mathlib/ScalarTimesMatrix(): Input and output matrix must be given legal values because beta != 0", [] { ScalarTimesMatrix(M(2, 2, 0), 1, M(2, 2), 2); }},
      {".../mathlib/ScalarTimesMatrix(): Haven't got time to deal with the M_UT or M_LT cases for a_dm", [] { ScalarTimesMatrix(M(2, 2), 1, M(2, 2, M_LT), 0); }},
      {".../mathlib/ScalarTimesMatrix(): Two input matrices must have the same dimension", [] { ScalarTimesMatrix(M(2, 2), 1, M(2, 3), 0); }},
      {".../mathlib/ScalarTimesMatrix(): Two input matrices must be different, i.e., pointing to different memory places", [] { TSdmatrix *x = M(2, 2); ScalarTimesMatrix(x, 2, x, 2); }},
      {".../mathlib/MatrixTimesVector(): For M_UT and M_LT, use TrimatrixTimesVector() instead", [] { MatrixTimesVector(V(2), M(2, 2, M_UT), V(2), 1, 0, 'N'); }},
      {".../mathlib/MatrixTimesVector(): Size of the input matrix and dimensions of the two input vectors do not match", [] { MatrixTimesVector(V(2), M(3, 2), V(2), 1, 0, 'T'); }},
      {".../mathlib/VectorTimesMatrix(): Size of the matrix and dimensions of the two vectors do not match", [] { VectorTimesMatrix(V(3), V(3), M(3, 2), 1, 0, 'N'); }},
      {".../mathlib/TrimatrixTimesVector(): Make sure R matrix is triangular (i.e., M_UT or M_LT)", [] { TrimatrixTimesVector(V(2), M(2, 2), V(2), 'N', 'N'); }},
      {".../mathlib/TrimatrixTimesVector(): Two vectors must have the same length", [] { TrimatrixTimesVector(V(2), M(2, 2, M_UT), V(3), 'N', 'N'); }},
      {".../mathlib/SymmatrixTimesVector(): Make sure R input matrix is symmetric (i.e., M_SU or M_SL)", [] { SymmatrixTimesVector(V(2), M(2, 2), V(2), 1, 0); }},
      {".../mathlib/MatrixTimesSelf): Dimensions of A and C do not match where C = alpha*A'*A + beta*C", [] { MatrixTimesSelf(M(2, 2), 'U', M(2, 3), 'T', 1, 0); }},
      {".../mathlib/MatrixTimesSelf): Dimensions of A and C do not match where C = alpha*A*A' + beta*C", [] { MatrixTimesSelf(M(3, 3), 'U', M(2, 3), 'N', 1, 0); }},
      {".../mathlib/MatrixTimesSelf): Output matrix C must be a square matrix", [] { MatrixTimesSelf(M(2, 3), 'U', M(2, 3), 'N', 1, 0); }},
      {".../mathlib/MatrixTimesMatrix(): Both R input matrices must be given values", [] { MatrixTimesMatrix(M(2, 2), M(2, 2, 0), M(2, 2), 1, 0, 'N', 'N'); }},
      {".../mathlib/MatrixTimesMatrix(): L input matrix C_dm must be given values when beta !=0.0 (i.e., when C_dm is to be particially updated)", [] { MatrixTimesMatrix(M(2, 2, 0), M(2, 2), M(2, 2), 1, 0.5, 'N', 'N'); }},
      {".../mathlib/MatrixTimesMatrix(): Haven't got time to deal with the M_UT or M_LT cases for B_dm", [] { MatrixTimesMatrix(M(2, 2), M(2, 2), M(2, 2, M_LT), 1, 0, 'N', 'N'); }},
      {".../mathlib/MatrixTimesMatrix(): Haven't got time to deal with the M_UT or M_LT cases for C_dm" /* mended: a triangular output updated */, [] { MatrixTimesMatrix(M(2, 2, M_UT), M(2, 2), M(2, 2), 1, 0.5, 'N', 'N'); }},
      {".../mathlib/MatrixTimesMatrix(): (1) Dimensions of both R input matrices must match.  (2) Dimension of L input matrix must compatible with the multiplication of the two R input matrices", [] { MatrixTimesMatrix(M(3, 3), M(2, 3), M(2, 3), 1, 0, 'N', 'N'); }},
      {".../mathlib/SolveTriSysVector(): (1) R input matrix must be triangular.  (2) R input vector must be given legal values", [] { SolveTriSysVector(V(2), M(2, 2), V(2), 'N', 'N'); }},
      {".../mathlib/SolveTriSysVector(): (1) R input matrix must be square. (2) Input vectors and the square matrix must have the same dimension", [] { TSdmatrix *t = M(2, 3, M_UT); t->M[0] = 1e-310; SolveTriSysVector(V(2), t, V(2), 'N', 'N'); }},
      {".../mathlib/SolveTriSysVector():  The input triangular matrix is singular", [] { TSdmatrix *t = M(2, 2, M_LT); t->M[3] = 1e-310; SolveTriSysVector(V(2), t, V(2), 'N', 'U'); }},
  });
}

// Covers LU and Cholesky factorisation, inverses, left and right division, determinants and
// traces. Most rows stop at the argument checks, before any arithmetic. The rows that alter
// elements first are meant to get past those checks and fail on the numbers: a negative diagonal
// entry, a zero column, or a determinant too large for a double.
TEST(MathlibRefusals, FactorisationsAndSolves) {
  // With diagonal 1e200 twice and the upper entry M[2] at 0, the determinant is 1e400, beyond the
  // double limit of about 1.8e308. Zeroing M[0] and M[1] empties the first column, so LU finds no
  // pivot there. A 2x3 input needs a pivot vector of length min(2,3) = 2, so three entries are
  // refused. logdeterminant works through other routines, so some of its rows expect a report that
  // names lurgen or tracelogfabs.
  RunTable({
      {".../mathlib/lurgen(): The input arguments lu_dm and x_dm must be cretaed (memory-allocated)", [] { lurgen(nullptr, nullptr, M(2, 2)); }},
      {".../mathlib/lurgen(): The input arguments x_dm must be a general real matrix with the flag M_GE", [] { lurgen(M(2, 2), nullptr, M(2, 2, M_SU)); }},
      {".../mathlib/lurgen(): Make sure the dimensions of the input matricies lu_dm and x_dm are the same", [] { lurgen(M(2, 3), nullptr, M(2, 2)); }},
      {"Make sure the dimension of the input vector pivot_dv is the minimum number of row number and column number of the input matrix x_dm", [] { lurgen(M(2, 3), I({0, 0, 0}), M(2, 3)); }},
      {".../mathlib/invrtri(): (1) R input matrix A must be given legal values; (2) A must be a real triangular matrix, i.e., M_UT or M_LT", [] { invrtri(M(2, 2), M(2, 2), 'N'); }},
      {".../mathlib/invrtri(): both input and output matrices (1) must be square and (2) must have the same dimension", [] { invrtri(M(3, 3), M(2, 2, M_UT), 'N'); }},
      {".../mathlib/invspd(): (1) R input matrix A must be given legal values; (2) A must be symmetric, positive-definite, i.e., M_SU or M_SL", [] { invspd(M(2, 2), M(2, 2), 'U'); }},
      {".../mathlib/invspd(): input matrix (1) must be square and (2) must have the same dimension", [] { TSdmatrix *a = M(2, 3, M_SU); invspd(a, a, 'U'); }},
      {".../mathlib/invspd(): both input and output matrices (1) must be square and (2) must have the same dimension", [] { invspd(M(3, 3), M(2, 2, M_SU), 'U'); }},
      {".../mathlib/invrgen(): Both input matrices must be created (memory-allocated)", [] { invrgen(nullptr, M(2, 2)); }},
      {".../mathlib/invrgen(): both input and output matrices (1) must be square and (2) have the same dimension", [] { invrgen(M(2, 3), M(2, 3)); }},
      {".../mathlib/BdivA_rgens(): both input matricies A_dm and B_dm must be (a) created (allocated memory) and (b) given legal values for all elements (in other words, the flag M_GE must exist)", [] { BdivA_rgens(M(2, 2), M(2, 2, M_SU), '\\', M(2, 2)); }},
      {".../mathlib/BdivA_rgens(): output matrix X_dm must be created (allocated memory)", [] { BdivA_rgens(nullptr, M(2, 2), '\\', M(2, 2)); }},
      {".../mathlib/BdivA_rgens(): input character lr must be / (right division) or \\\\ (left division)", [] { BdivA_rgens(M(2, 2), M(2, 2), 'x', M(2, 2)); }},
      {".../mathlib/BdivA_rgens(): 1st dim of A_dm and 1st dim of B_dm must exactly match for \\ (left division)", [] { BdivA_rgens(M(2, 2), M(3, 2), '\\', M(2, 2)); }},
      {".../mathlib/BdivA_rgens(): input matrix A_dm must be square.  For a nonsqaure matrix, use BdivA_rrect()", [] { BdivA_rgens(M(2, 2), M(2, 2), '\\', M(2, 3)); }},
      {".../mathlib/BdivA_rgens(): 2nd dim of A_dm and 1st dim of X_dm must exactly match for \\ (left division)", [] { BdivA_rgens(M(3, 2), M(2, 2), '\\', M(2, 2)); }},
      {".../mathlib/BdivA_rgens(): 2nd dim of B_dm and 2nd dim of X_dm must exactly match for \\ (left division)", [] { BdivA_rgens(M(2, 3), M(2, 2), '\\', M(2, 2)); }},
      {".../mathlib/BdivA_rgens(): 1st dim of A_dm and 2nd dim of X_dm must exactly match for / (right division)", [] { BdivA_rgens(M(2, 3), M(2, 2), '/', M(2, 2)); }},
      {".../mathlib/BdivA_rgens(): 2nd dim of A_dm and 2nd dim of B_dm must exactly match for / (right division)", [] { BdivA_rgens(M(2, 2), M(2, 3), '/', M(2, 2)); }},
      {".../mathlib/BdivA_rgens(): 1st dim of B_dm and 1st dim of X_dm must exactly match for / (right division)", [] { BdivA_rgens(M(3, 2), M(2, 2), '/', M(2, 2)); }},
      {"mathlib/bdivA_rgens(): Both A_dm and b_dv must be (a) created (allocated memory) and (b) given legal values for all elements (in other words, the flag M_GE must exist)", [] { bdivA_rgens(V(2), V(2, 0), '\\', M(2, 2)); }},
      {"mathlib/bdivA_rgens(): The dim of b_dv and the dim of x_dv must exactly match", [] { bdivA_rgens(V(2), V(3), '\\', M(2, 2)); }},
      {"mathlib/bdivA_rgens(): Number of rows of A_dm and the dim of x_dv must exactly match", [] { bdivA_rgens(V(3), V(3), '\\', M(2, 2)); }},
      {"mathlib/bdivA_rgens(): Input matrix A_dm must be square", [] { bdivA_rgens(V(2), V(2), '\\', M(2, 3)); }},
      {".../mathlib/BdivA_rrect(): 1st dim of A_dm and 1st dim of B_dm must exactly match for \\ (left division)", [] { BdivA_rrect(M(3, 2), M(4, 2), '\\', M(5, 3)); }},
      {".../mathlib/BdivA_rrect(): A_dm->nrows must be >= A_dm->ncols for \\ (left division). Otherwise, take the nonsigular square part of A_dm and use BdivA_rrect()", [] { BdivA_rrect(M(5, 2), M(3, 2), '\\', M(3, 5)); }},
      {".../mathlib/BdivA_rrect(): 1st dim of B_dm and 1st dim of X_dm must exactly match for / (right division)", [] { BdivA_rrect(M(3, 3), M(2, 5), '/', M(3, 5)); }},
      {".../mathlib/BdivA_rrect(): A_dm->nrows must be <= A_dm->ncols for / (right division).  Otherwise, take the nonsigular square part of A_dm and use BdivA_rrect()", [] { BdivA_rrect(M(2, 5), M(2, 3), '/', M(5, 3)); }},
      {".../mathlib/Aldivb_spd():  L input matrix must be square", [] { Aldivb_spd(V(2), M(2, 3, M_SU), V(2), 'A'); }},
      {".../mathlib/Aldivb_spd():  L input matrix and vector must be given legal values", [] { Aldivb_spd(V(2), M(2, 2, M_SU), V(2, 0), 'A'); }},
      {".../mathlib/Aldivb_spd(): passing charecter an must be A, a, N, or n", [] { Aldivb_spd(V(2), M(2, 2, M_SU), V(2), 'x'); }},
      {".../mathlib/Aldivb_spd():  Lengths of b_dv and x_dv must match the order of A_dm" /* mended */, [] { Aldivb_spd(V(3), M(2, 2, M_SU), V(2), 'n'); }},
      {".../mathlib/Aldivb_spd():  Lengths of b_dv and x_dv must match the order of A_dm" /* mended */, [] { Aldivb_spd(V(2), M(2, 2, M_SU), V(1), 'n'); }},
      {".../mathlib/Aldivb_spd():  L input matrix A_dm must be symmetric", [] { Aldivb_spd(V(2), M(2, 2), V(2), 'n'); }},
      {".../mathlib/Aldivb_spd():  Error when calling Choleski dpotrf().  Check if the L input matrix A_dm is positive definite or has legal values", [] { TSdmatrix *a = M(2, 2, M_SL); a->M[0] = -1; Aldivb_spd(V(2), a, V(2), 'N'); }},
      {".../mathlib/chol():  L and R input square matricies must be created (memory allocated)", [] { chol(nullptr, M(2, 2, M_SU), 'U'); }},
      {".../mathlib/chol():  Make sure both R and L input matricies are square and have the same dimension", [] { chol(M(3, 3), M(2, 2, M_SU), 'U'); }},
      {".../mathlib/chol():  R input square matrix must be symmetric (and positive definite)", [] { chol(M(2, 2), M(2, 2, M_GE), 'L'); }},
      {".../mathlib/detspd():  Input matrix must be (1) created, (2) symmetric, (3) positive definite", [] { detspd(nullptr); }},
      {".../mathlib/detspd():  the determinant is overflow.  Use logdetspd() instead", [] { TSdmatrix *s = M(2, 2, M_SU); s->M[0] = s->M[3] = 1e200; s->M[2] = 0; detspd(s); }},
      {".../logdeterminant(): Input matrix must be memory allocated (and make sure it has legal values with the flag M_GE)", [] { logdeterminant(nullptr); }},
      {".../mathlib/lurgen(): The input arguments x_dm must be a general real matrix with the flag M_GE", [] { logdeterminant(M(2, 2, M_SU)); }},
      {".../logdeterminant(): Error occurs when calling lurgen()", [] { TSdmatrix *a = M(2, 2); a->M[0] = a->M[1] = 0; logdeterminant(a); }},
      {".../mathlib/tracelogfabs(): The input matrix must be square", [] { logdeterminant(M(2, 3)); }},
      {".../mathlib/tracelogfabs(): The input matrix must be (1) created (memory-allocated) and (2) gvein legal values", [] { tracelog(M(2, 2, 0)); }},
      {".../mathlib/tracefabs(): The input matrix must be created (memory-allocated)", [] { tracefabs(nullptr); }},
  });
}

// Covers swaps, permutations and operations on single rows or columns. Indices count from 0, so
// column 2 of a 2x2 matrix is already outside. The name in a report is not always that of the
// routine called: SwapPositionsofMatrix reports as SwapColsofMatrix, and MatrixDotDivideVector_row
// without its suffix. Take the expected text from the report itself and not from the call.
TEST(MathlibRefusals, ColumnRowAndCellOperations) {
  // Position swaps touch a row and a column at once, so index 2 fails on a 2x3 matrix even though
  // it has a third column. An index vector can be wrong in its flag, its length, an entry outside
  // the range, or a repeated entry: {1, 1} stays in range but would use one matrix twice and lose
  // the other. Some rows pass a null output together with a bad index or length, and expect the
  // report to be about the latter.
  RunTable({
      {".../mathlib/SwapColsofMatrix(): (1) Input matrix X must be created (memory-allocated); (2) Legal values must be given", [] { SwapColsofMatrix(M(2, 2, 0), 0, 1); }},
      {".../mathlib/SwapColsofMatrix(): The j1_th column specified for the input matrix X exceeds its column dimension", [] { SwapColsofMatrix(M(2, 2), 2, 1); }},
      {".../mathlib/SwapColsofMatrix(): The j2_th column specified for the input matrix X exceeds its column dimension" /* mended: negative */, [] { SwapColsofMatrix(M(2, 2), 0, -1); }},
      {".../mathlib/SwapColsofMatrix(): The two columns for swapping must be different", [] { SwapColsofMatrix(M(2, 2), 1, 1); }},
      {".../mathlib/SwapColsofMatrices(): The two input matrices must be different", [] { TSdmatrix *x = M(2, 2); SwapColsofMatrices(x, 0, x, 1); }},
      {".../mathlib/SwapColsofMatrices(): The jth column specified for the input matrix X1 exceeds its column dimension", [] { SwapColsofMatrices(M(2, 2), 0, M(2, 2), 2); }},
      {".../mathlib/SwapColsofMatrices(): The number of rows for both input matrices must be the same", [] { SwapColsofMatrices(M(2, 2), 0, M(3, 2), 0); }},
      {".../mathlib/SwapColsofMatrix(): The j2_th column or row specified for the input matrix X exceeds its column or row dimension", [] { SwapPositionsofMatrix(M(2, 3), 0, 2); }},
      {".../mathlib/SwapMatricesofCell(): c1 and c2 must be between 0 and A_dc->ncells inclusive", [] { SwapMatricesofCell(Cell(2), 0, 2); }},
      {".../mathlib/SwapVectorsofCellvec(): Input cell vector x_dcv must be created (memory-allocated)", [] { SwapVectorsofCellvec(nullptr, 0, 0); }},
      {".../mathlib/SwapVectorsofCellvec_int(): c1 and c2 must be between 0 and x_icv->ncells inclusive", [] { SwapVectorsofCellvec_int(CreateCellvec_int(I({1, 1})), -1, 0); }},
      {".../mathlib/PermuteColsofMatrix(): input matrix A_dm must (1) be created (memory allocated) and (2) have legal values", [] { PermuteColsofMatrix(M(2, 2, 0), I({0, 1})); }},
      {".../mathlib/PermuteColsofMatrix(): (1) sorted index vector, indx_iv, must have legal values; (2) its length must match the number of columns of the input matrix A_dm", [] { PermuteColsofMatrix(M(2, 3), I({0, 1})); }},
      {".../mathlib/PermuteColsofMatrix(): (1) sorted index vector, indx_iv, must have legal values; (2) its length must match the number of columns of the input matrix A_dm" /* mended: entry outside */, [] { PermuteColsofMatrix(M(2, 2), I({0, 2})); }},
      {".../mathlib/PermuteRowsMatrix(): (1) indx_iv must have legal values; (2) number of rows in A_dm must match the length of indx_iv" /* mended: entry outside */, [] { PermuteRowsofMatrix(M(2, 2), I({-1, 0})); }},
      {".../mathlib/PermuteMatrix(): (1) indx_iv must have legal values; (2) input matrix A_dm must be square; (3) it dimension must coincide with the length of indx_iv", [] { PermuteMatrix(M(2, 3), I({0, 1})); }},
      {".../mathlib/PermuteMatrix(): (1) indx_iv must have legal values; (2) input matrix A_dm must be square; (3) it dimension must coincide with the length of indx_iv" /* mended: entry outside */, [] { PermuteMatrix(M(2, 2), I({1, 5})); }},
      {".../mathlib/PermuteMatricesofCell(): (1) input cell A_dc must be created (memory-allocated); (2) index vector indx_iv must be created and have legal values", [] { PermuteMatricesofCell(Cell(2), I({0, 1}, 0)); }},
      {".../mathlib/PermuteMatricesofCell(): number of cells must match the length of indx_iv", [] { PermuteMatricesofCell(Cell(2), I({0})); }},
      {".../mathlib/PermuteMatricesofCell(): (1) input cell A_dc must be created (memory-allocated); (2) index vector indx_iv must be created and have legal values" /* mended: not a permutation */, [] { PermuteMatricesofCell(Cell(2), I({1, 1})); }},
      {".../mathlib/ScalarTimesColofMatrix(): The jth column specified for the input matrix exceeds the column dimension", [] { ScalarTimesColofMatrix(nullptr, 1, M(2, 2), 2); }},
      {".../mathlib/ScalarTimesColofMatrix(): The length of the output vector must be at least the number of rows of the input matrix" /* mended */, [] { ScalarTimesColofMatrix(V(1), 1, M(2, 2), 0); }},
      {".../mathlib/ScalarTimesColofMatrix2ColofMatrix(): The jth column specified for the output matrix exceeds the column dimension", [] { ScalarTimesColofMatrix2ColofMatrix(M(2, 1), 1, 1, M(2, 2), 0); }},
      {".../mathlib/ScalarTimesColofMatrix2ColofMatrix(): The number of rows for both input and output matrices must be the same", [] { ScalarTimesColofMatrix2ColofMatrix(M(3, 1), 0, 1, M(2, 2), 0); }},
      {".../mathlib/ScalarTimesColofMatrixPlusVector2ColofMatrix(): (1) input vectr must be created (memory-allocated); (2) legal values must be given", [] { ScalarTimesColofMatrixPlusVector2ColofMatrix(nullptr, 0, 1, M(2, 2), 0, 0, V(2, 0)); }},
      {".../mathlib/ScalarTimesColofMatrix2ColofMatrix(): The number of rows for both input and output matrices must be the same", [] { ScalarTimesColofMatrixPlusVector2ColofMatrix(M(3, 1), 0, 1, M(2, 2), 0, 0, V(5)); }},
      {".../mathlib/ScalarTimesColofMatrixPlusVector2ColofMatrix(): The length of the input vector must match the number of rows in the input matrix", [] { ScalarTimesColofMatrixPlusVector2ColofMatrix(nullptr, 0, 1, M(2, 2), 0, 1, V(3)); }},
      {".../mathlib/ScalarTimesColofMatrixPlusVector2ColofMatrix(): The jth column specified for the output matrix exceeds the column dimension", [] { ScalarTimesColofMatrixPlusVector2ColofMatrix(M(2, 1), 3, 1, M(2, 2), 0, 1, V(2)); }},
      {".../mathlib/MatrixDotDivideVector(): Number of columns in the input matrix must match the length of the input vector", [] { MatrixDotDivideVector_row(M(2, 2), M(2, 2), V(3), 1, 0); }},
      {".../mathlib/MatrixDotDivideVector(): Dimension of output matrix Y_dm must be the same as that of input matrix X_dm", [] { MatrixDotDivideVector_row(M(3, 2), M(2, 2), V(2), 1, 0); }},
      {".../mathlib/MatrixDotDivideVector(): Dimension of output matrix Y_dm must be the same as that of input matrix X_dm" /* another record over X's elements */, [] {
         // The two shapes have the same number of elements, 2*2 and 1*4, so a check on the count
         // would let this pair through. It has to be refused for its rows and columns.
         TSdmatrix *x = M(2, 2), *y = M(1, 4);
         // Makes the output a second record over the elements of X, so comparing the record
         // pointers does not reveal the sharing. The storage that y was created with is dropped
         // here, which is harmless in a child about to exit.
         y->M = x->M;
         MatrixDotDivideVector_row(y, x, V(2), 1, 0);
       }},
      {".../mathlib/MatrixDotDivideVector(): Dimension of output matrix Y_dm must be the same as that of input matrix X_dm" /* mended: null output */, [] { MatrixDotDivideVector_row(nullptr, M(2, 2), V(2), 1, 0); }},
      {".../mathlib/RowofMatrixDotDivideVector(): (1) Input vector must be created (memory-allocated); (2) Legal values must be given", [] { RowofMatrixDotDivideVector(nullptr, M(2, 2), 0, V(2, 0), 1, 0); }},
      {".../mathlib/RowofMatrixDotDivideVector(): The specified ix_th row of the input matrix exceeds its row dimension", [] { RowofMatrixDotDivideVector(nullptr, M(2, 2), 2, V(2), 1, 0); }},
      {".../mathlib/RowofMatrixDotDivideVector(): Number of columns in the input matrix must match the length of the output vector", [] { RowofMatrixDotDivideVector(V(3), M(2, 2), 0, V(2), 1, 0); }},
      {".../mathlib/ColofMatrixDotTimesVector(): Number of rows in the input matrix must match the length of the input vector", [] { ColofMatrixDotTimesVector(nullptr, M(2, 2), 0, V(3), 1, 0); }},
      {".../mathlib/ColofMatrixDotTimesVector(): The specified jx_th column of the input matrix exceeds its column dimension", [] { ColofMatrixDotTimesVector(nullptr, M(2, 2), 2, V(2), 1, 0); }},
      {".../mathlib/ColofMatrixDotTimesVector(): Number of rows in the input matrix must match the length of the output vector", [] { ColofMatrixDotTimesVector(V(1), M(2, 2), 0, V(2), 1, 0); }},
      {".../mathlib/ColofMatrixDotTimesColofMatrix(): (1) Input matrix X2 must be created (memory-allocated); (2) Legal values must be given", [] { ColofMatrixDotTimesColofMatrix(nullptr, M(2, 2), 0, nullptr, 0, 1, 0); }},
      {".../mathlib/ColofMatrixDotTimesColofMatrix(): Numbers of rows in both input matrices must be the same", [] { ColofMatrixDotTimesColofMatrix(nullptr, M(2, 2), 0, M(3, 2), 0, 1, 0); }},
      {".../mathlib/ColofMatrixDotTimesVector(): The specified jx2_th column of input matrix X2 exceeds its column dimension", [] { ColofMatrixDotTimesColofMatrix(nullptr, M(2, 2), 0, M(2, 2), 5, 1, 0); }},
      {".../mathlib/ColofMatrixDotTimesVector(): The specified jx1_th column of input matrix X1 exceeds its column dimension", [] { ColofMatrixDotTimesColofMatrix2ColofMatrix(M(2, 2), 0, M(2, 2), 2, M(2, 2), 0, 1, 0); }},
      {".../mathlib/ColofMatrixDotTimesVector(): Number of rows in input matrices must match that of the output matrix", [] { ColofMatrixDotTimesColofMatrix2ColofMatrix(M(3, 2), 0, M(2, 2), 0, M(2, 2), 0, 1, 0); }},
      {".../mathlib/ColofMatrixDotTimesVector(): The specified jy_th column of output matrix Y exceeds its column dimension", [] { ColofMatrixDotTimesColofMatrix2ColofMatrix(M(2, 2), 2, M(2, 2), 0, M(2, 2), 0, 1, 0); }},
  });
}

// chol with shared storage prints its own line before the report.
TEST(MathlibRefusals, CholeskyOnSharedStorageNamesLetterAndFlag) {
  // The input and output are one record whose flag says upper while the letter asks for the lower
  // triangle. Writing the lower factor there would contradict the stored half, so chol refuses and
  // first prints which letter and flag it met.
  const ChildResult c = RunToolkitChild([] {
    TSdmatrix *d = M(2, 2, M_SU);
    chol(d, d, 'L');
  });
  EXPECT_EQ(1, c.status);
  // Both parts are compared as one string. The first line ends without a newline of its own, so
  // the text of FatalReport must follow directly after the flag's number. That number is the value
  // of M_SU, so renumbering the flags would change this expectation.
  EXPECT_EQ("\nFatal Error: The input ul is L and the flag D_dm->flag is 2" +
                FatalReport(".../mathlib/chol():  When D==S, upper or lower triangular output must be consistent with "
                            "upper or lower symmetric input; otherwise, use the option with D != S"),
            c.out);
  const ChildResult notpd = RunToolkitChild([] {
    TSdmatrix *s = M(2, 2, M_SU);
    // Turns the matrix into one with -4 in the first diagonal position. A positive definite matrix
    // has a positive diagonal, so the Cholesky factorisation already breaks down at its first
    // pivot.
    s->M[0] = -4;
    detspd(s);
  });
  EXPECT_EQ(1, notpd.status);
  // This message is compared as plain text instead of through FatalReport, because its wording and
  // framing differ from the usual report. It comes from detspd, which passes on the error flag it
  // got from chol.
  EXPECT_EQ("\nFatal Error in .../mathlib/detspd() when calling chol() with error flag 1\n", notpd.out);
}


// The private copies taken when an output shares an input's storage come from m_alloc like
// every other scratch array: running out of memory there is the "Out of Memory!" report with
// status 1. The child caps its address space just above what it has mapped, so the copy of
// a 32 MB input cannot be had.
#if defined(__SANITIZE_ADDRESS__)
#define MSV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The two compilers announce the address sanitizer differently: GCC defines __SANITIZE_ADDRESS__,
// Clang answers through __has_feature. The nested #if is needed because a preprocessor that does
// not know __has_feature cannot parse a condition that calls it, so its existence is tested first
// and on its own line.
#define MSV_ASAN 1
#endif
#endif

#ifndef MSV_ASAN
// Returns the size of the address space the process has mapped at this moment. It reads the first
// number of /proc/self/statm, which Linux gives in pages, and so the helper depends on that file
// system.
size_t MappedBytes() {
  std::FILE *f = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  // The null test must come first, as fscanf needs an open file. Failure leaves with 3, a status
  // unlike the 1 of a refusal, so a broken set-up shows up as a failed test and not as a passed
  // one.
  if (!f || std::fscanf(f, "%lu", &pages) != 1) std::exit(3);
  std::fclose(f);
  // Converts pages to bytes: 5000 pages of 4096 bytes are 20480000 bytes. The casts keep the
  // product in size_t.
  return (size_t)pages * (size_t)sysconf(_SC_PAGESIZE);
}

// Runs call under the lowered limit and does not return. Use it only in a child: the limit stays
// in force for the rest of the process, and every path through the function ends it.
void WithCappedMemory(const std::function<void()> &call) {
  // Allows 8 MiB beyond what is already mapped. That leaves room for small allocations, such as
  // buffers, but not for another 32 MiB block. The size is taken here, so memory mapped before
  // this line does not use up the allowance. Only the soft limit is lowered; the hard limit is
  // given as unlimited.
  const rlimit cap{MappedBytes() + (8u << 20), RLIM_INFINITY};
  // If the limit cannot be set, the call would find all the memory it wants and prove nothing.
  // Status 4 ends the child at once and tells this case apart from the others.
  if (setrlimit(RLIMIT_AS, &cap) != 0) std::exit(4);
  call();
  // Reached only when call returns, that is, when the allocation did not fail. Status 0 then
  // breaks the expectation of 1 in the parent.
  std::exit(0);
}
#endif

TEST(MathlibRefusals, PrivateCopiesThatCannotBeAllocatedAreOutOfMemory) {
#ifdef MSV_ASAN
  GTEST_SKIP() << "the address sanitizer reserves more address space than any cap allows";
#else
  // 4 << 20 is 4194304 elements, and at 8 bytes each they take 33554432 bytes, four times the
  // allowance of 8 MiB. Making this much smaller could let the private copy fit, and the calls
  // would then succeed.
  const int big = 4 << 20;  // doubles: 32 MB
  // Each call names the same record as input and output, which is what forces the private copy.
  // The lambdas share one signature and ignore the argument they do not need. The CopySubmatrix
  // row moves a single element, yet it too must run out of memory, so it expects a copy far larger
  // than the block.
  const std::vector<std::pair<const char *, std::function<void(TSdvector *, TSdmatrix *)>>> calls = {
      {"VectorPlusMinusVector", [](TSdvector *x, TSdmatrix *) { VectorPlusMinusVector(x, x, x, 1.0); }},
      {"VectorPlusMinusVectorUpdate", [](TSdvector *x, TSdmatrix *) { VectorPlusMinusVectorUpdate(x, x, 1.0); }},
      {"MatrixPlusMinusMatrixUpdate", [](TSdvector *, TSdmatrix *a) { MatrixPlusMinusMatrixUpdate(a, a, 1.0); }},
      {"TransposeRegular", [](TSdvector *, TSdmatrix *a) { TransposeRegular(a, a); }},
      {"CopySubmatrix", [](TSdvector *, TSdmatrix *a) { CopySubmatrix(a, 0, 0, a, 0, 0, 1, 1); }},
  };
  for (const auto &c : calls) {
    const ChildResult r = RunToolkitChild([&] {
      // The inputs are created before the limit is set. They are then part of the mapped size that
      // the cap is built on; created afterwards, they would hit the limit themselves and the test
      // would pass without reaching the routine under test.
      TSdvector *x = CreateConstantVector_lf(big, 1.0);
      TSdmatrix *a = CreateConstantMatrix_lf(2048, 2048, 1.0);  // also 4 << 20 doubles
      // Needed to get past the checks on legal values. Otherwise a matrix routine could stop with
      // a different report, and with the same status 1.
      a->flag = M_GE;
      WithCappedMemory([&] { c.second(x, a); });
    });
    EXPECT_TRUE(r.exited) << c.first;
    EXPECT_EQ(1, r.status) << c.first;
    // The status alone would not be enough, since other refusals also exit with 1. The text shows
    // that the copy was what failed.
    EXPECT_EQ(FatalReport("Out of Memory!"), r.out) << c.first;
  }
#endif
}

}  // namespace
