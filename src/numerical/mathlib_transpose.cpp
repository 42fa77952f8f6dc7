// Transposes that carry the shape bits along, reductions of vectors and matrices, and the
// diagonal as a vector and a vector as a diagonal matrix.
#include <cmath>
#include <utility>

#include "numerical/mathlib.h"
#include "numerical/mathlib_internal.h"

using namespace mathlib_detail;

namespace {

// Square-matrix element access.
struct Sq {
  // Borrowed from a matrix record; Sq never allocates or frees it.
  double *M;
  int n;
  // A const Sq still gives a writable reference, because only the pointer is const and not the
  // elements. With n = 3, (2, 1) is element 5.
  double &operator()(int i, int j) const { return M[i + (size_t)j * n]; }
};

// B(i, j) = A(j, i) for i >= j (B's lower triangle and diagonal from A's upper one).
void lower_from_upper(Sq b, Sq a) {
  // Reads stay on or above the diagonal and writes on or below it, so a and b may be the same
  // matrix: no source element is overwritten before use, and the diagonal is copied onto itself.
  for (int j = 0; j < a.n; ++j)
    for (int i = j; i < a.n; ++i) b(i, j) = a(j, i);
}
// B(j, i) = A(i, j) for i >= j (B's upper triangle and diagonal from A's lower one).
void upper_from_lower(Sq b, Sq a) {
  for (int j = 0; j < a.n; ++j)
    for (int i = j; i < a.n; ++i) b(j, i) = a(i, j);
}

void transpose_separate(TSdmatrix *B_dm, const TSdmatrix *A_dm) {
  const Sq a{A_dm->M, A_dm->nrows}, b{B_dm->M, B_dm->nrows};
  const int flag = A_dm->flag;
  // M_GE is tested first because a general matrix may carry shape bits as well, and all its
  // elements have to be moved. The later branches read only the stored triangle and leave the
  // other triangle of B as it was.
  if (flag & M_GE) {
    for (int j = 0; j < a.n; ++j)
      for (int i = 0; i < a.n; ++i) b(i, j) = a(j, i);
    // The comparisons are exact, so only a plain general triangular flag is turned round. Any
    // other combination that includes M_GE, such as one with a symmetric bit, ends as M_GE alone.
    B_dm->flag = (flag == (M_GE | M_UT)) ? (M_GE | M_LT) : (flag == (M_GE | M_LT)) ? (M_GE | M_UT) : M_GE;
  } else if (flag & M_SU) {
    // The transpose of a symmetric matrix has the same values, so the step only changes which
    // triangle holds them, and the flag follows.
    lower_from_upper(b, a);
    B_dm->flag = M_SL;
  } else if (flag & M_SL) {
    upper_from_lower(b, a);
    B_dm->flag = M_SU;
  } else if (flag & M_UT) {
    lower_from_upper(b, a);
    B_dm->flag = M_LT;
  } else if (flag & M_LT) {
    upper_from_lower(b, a);
    B_dm->flag = M_UT;
  }
}

// In place; false when A carries no shape bit.
bool transpose_in_place(TSdmatrix *A_dm) {
  const Sq a{A_dm->M, A_dm->nrows};
  const int flag = A_dm->flag;
  // The general triangular cases must come before the plain M_GE case, which would also match them
  // but would drop the triangular bit.
  if ((flag & M_GE) && (flag & M_UT)) {
    for (int j = 0; j < a.n; ++j)
      for (int i = j + 1; i < a.n; ++i) {
        // The value has to be moved before its old place is cleared. The zero is needed because
        // M_GE says the whole array is meaningful, including the triangle just vacated.
        a(i, j) = a(j, i);
        a(j, i) = 0.0;
      }
    A_dm->flag = M_GE | M_LT;
  } else if ((flag & M_GE) && (flag & M_LT)) {
    for (int j = 0; j < a.n; ++j)
      for (int i = j + 1; i < a.n; ++i) {
        a(j, i) = a(i, j);
        a(i, j) = 0.0;
      }
    A_dm->flag = M_GE | M_UT;
  } else if (flag & M_GE) {
    // Starting at j + 1 swaps each pair once. Running i over the full range would swap every pair
    // twice and put the matrix back as it was.
    for (int j = 0; j < a.n; ++j)
      for (int i = j + 1; i < a.n; ++i) std::swap(a(i, j), a(j, i));
    A_dm->flag = M_GE;
  } else if (flag & M_SU) {
    // In place, the original triangle survives next to its new copy, so the matrix is now complete
    // and takes both symmetric bits along with M_GE. The separate version sets just one bit
    // because it writes just one triangle.
    lower_from_upper(a, a);
    A_dm->flag = M_GE | M_SU | M_SL;
  } else if (flag & M_SL) {
    upper_from_lower(a, a);
    A_dm->flag = M_GE | M_SU | M_SL;
  } else if (flag & M_UT) {
    // The old upper values stay in memory, but M_LT alone tells readers that only the lower
    // triangle counts.
    lower_from_upper(a, a);
    A_dm->flag = M_LT;
  } else if (flag & M_LT) {
    upper_from_lower(a, a);
    A_dm->flag = M_UT;
  } else {
    // Neither elements nor flag have been changed here; TransposeSquare turns this result into its
    // error message.
    return false;
  }
  return true;
}

// B = A' for a general A into B's own layout; works when B shares A's storage.
void transpose_regular(TSdmatrix *B_dm, const TSdmatrix *A_dm) {
  const int m = A_dm->nrows, n = A_dm->ncols;
  PrivateCopy keep;
  // Writing straight over shared storage would destroy unread input. For a 2 by 3 matrix, A(1,0)
  // goes to element 3 of B, where A(1,1) still waits to be read. The keep object is declared
  // outside the loop so that it lives as long as a is in use.
  const double *a = detach(A_dm->M, elements(A_dm), B_dm->M, elements(B_dm), keep);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) B_dm->M[j + (size_t)i * n] = a[i + (size_t)j * m];
  // Shape bits of A are not carried over on this path, even when A is square and triangular.
  B_dm->flag = M_GE;
}

const char kRegularGeneral[] =
    "():  (1) Input matrix A_dm must be given values. (2) A_dm must be a general (M_GE) matrix";
const char kRegularDims[] = "(): Dimension of B_dm must be compatible with those of tranposed A_dm";

bool is_transposed_size(const TSdmatrix *B_dm, const TSdmatrix *A_dm) {
  return B_dm->nrows == A_dm->ncols && B_dm->ncols == A_dm->nrows;
}

}  // namespace

void TransposeSquare(TSdmatrix *B_dm, TSdmatrix *A_dm) {
  const char *name = ".../mathlib/TransposeSquare";
  require(B_dm && A_dm, name, "():  Input matrices must be created (memory-allocated)");
  const int n = A_dm->nrows;
  require(A_dm->ncols == n && B_dm->nrows == n && B_dm->ncols == n, name,
          "(): Both input matrices must be square");
  // Both symmetric bits together mean the two triangles already agree, so the transpose would
  // equal the input; the call is refused as a likely mistake.
  require((A_dm->flag & (M_SU | M_SL)) != (M_SU | M_SL), name,
          "():  Matrix is already both SU and SL, so there is no need to transpose.  Check a "
          "possible bug in your program");
  // The element arrays are compared, not the records, so two records over one array also take the
  // in-place path.
  if (B_dm->M != A_dm->M) {
    transpose_separate(B_dm, A_dm);
    return;
  }
  require(transpose_in_place(A_dm), name,
          "():  Input matrix is not M_GE, M_SU, M_SL, M_UT, or M_LT.  Check the matrix to see why "
          "transpose is still required");
  // B may be a second record over the same array, and its flag would otherwise still describe the
  // old layout.
  B_dm->flag = A_dm->flag;
}

void TransposeRegular(TSdmatrix *B_dm, const TSdmatrix *A_dm) {
  const char *name = ".../mathlib/TransposeRegular";
  require(B_dm && A_dm, name, "():  Input matrices must be created (memory-allocated)");
  require(is_general(A_dm), name, kRegularGeneral);
  require(is_transposed_size(B_dm, A_dm), name, kRegularDims);
  transpose_regular(B_dm, A_dm);
}

// Passing a null B makes the function create the matrix. The return value is then the only handle
// to it, so the caller has to keep it.
TSdmatrix *hx_TransposeRegular(TSdmatrix *B_dm, const TSdmatrix *A_dm) {
  const char *name = ".../mathlib/TransposeRegular";
  require(A_dm != nullptr, name, "():  Input matrix A_dm must be created (memory-allocated)");
  require(is_general(A_dm), name, kRegularGeneral);
  if (B_dm)
    require(is_transposed_size(B_dm, A_dm), name, kRegularDims);
  else
    B_dm = CreateMatrix_lf(A_dm->ncols, A_dm->nrows);
  transpose_regular(B_dm, A_dm);
  return B_dm;
}

double SumVector(const TSdvector *x_dv) {
  require(has_values(x_dv), ".../mathlib/SumVector",
          "(): input vector must be (a) created (memory-allocated) and (b) assigned legal values");
  // Adding from the last element to the first fixes the rounding; another order can change the
  // last digits. An empty vector gives 0.
  double sum = 0.0;
  for (int i = x_dv->n - 1; i >= 0; --i) sum += x_dv->v[i];
  return sum;
}

namespace {

// Starts from element 0 and takes each element from the last down to 1 that beats it.
template <class T, class Better> T scan_extreme(const T *v, int n, Better better) {
  // Element 0 is read without a test, so callers must ensure n > 0. Ties keep the value already
  // held. A NaN in element 0 stays the result because no comparison with it succeeds, while a NaN
  // elsewhere is passed over.
  T best = v[0];
  for (int i = n - 1; i > 0; --i)
    if (better(v[i], best)) best = v[i];
  return best;
}

const char kExtremeText[] =
    "():  Input vector x_dv must be (1) allocated memory and (2) assigned legal values";

}  // namespace

double MinVector(const TSdvector *x_dv) {
  require(has_values(x_dv) && x_dv->n > 0, ".../gbhx/MinVector_lf", kExtremeText);
  return scan_extreme(x_dv->v, x_dv->n, [](double a, double b) { return a < b; });
}

double MaxVector(const TSdvector *x_dv) {
  require(has_values(x_dv) && x_dv->n > 0, ".../gbhx/MaxVector_lf", kExtremeText);
  return scan_extreme(x_dv->v, x_dv->n, [](double a, double b) { return a > b; });
}

int MaxVector_int(const TSivector *x_iv) {
  require(has_values(x_iv) && x_iv->n > 0, ".../gbhx/MaxVector_int",
          "():  Input vector x_iv must be (1) allocated memory and (2) assigned legal values");
  return scan_extreme(x_iv->v, x_iv->n, [](int a, int b) { return a > b; });
}

void SumMatrix(TSdvector *x_dv, const TSdmatrix *X_dm, const char rc) {
  const char *name = ".../mathlib/SumMatrix";
  require(x_dv && has_values(X_dm), name,
          "(): (a) output vector must be created (memory-allocated) and (b) input matrix must be "
          "created and assigned legal values");
  const int m = X_dm->nrows, n = X_dm->ncols;
  const double *M = X_dm->M;
  // R adds down the rows and gives one sum per column; any other letter gives one sum per row. For
  // rows (1, 2, 3) and (4, 5, 6), R yields 5, 7, 9 and the other choice 6, 15.
  if (rc == 'R' || rc == 'r') {
    require(x_dv->n == n, name,
            "(): length of the output vector must match the number of columns of the input matrix "
            "when summing it across rows");
    for (int j = n - 1; j >= 0; --j) {
      double sum = 0.0;
      for (int i = m - 1; i >= 0; --i) sum += M[i + (size_t)j * m];
      x_dv->v[j] = sum;
    }
  } else {
    require(x_dv->n == m, name,
            "(): length of the output vector must match the number of rows of the input matrix "
            "when summing it across columns");
    for (int i = m - 1; i >= 0; --i) {
      double sum = 0.0;
      for (int j = n - 1; j >= 0; --j) sum += M[i + (size_t)j * m];
      x_dv->v[i] = sum;
    }
  }
  x_dv->flag = V_SET;
}

double sumoflogvector(const TSdvector *x_dv) {
  require(has_values(x_dv), "mathlib/sumoflogvector",
          "(): Input vector x_dv must be (1) created and (2) given legal values");
  // Adding logs gives the log of the product without forming the product. Two elements of 1e200
  // would overflow when multiplied, yet their logs add to about 921. A zero element gives minus
  // infinity and a negative one NaN.
  double sum = 0.0;
  for (int i = x_dv->n - 1; i >= 0; --i) sum += std::log(x_dv->v[i]);
  return sum;
}

void diagdv(TSdvector *x_dv, const TSdmatrix *x_dm) {
  const char *name = ".../mathlib/diagdv";
  require(x_dv && x_dm, name,
          "(): Both the input vector and output matrix must be created (memory-allocated)");
  // A rectangular matrix has as many diagonal elements as its shorter side. A 3 by 2 matrix gives
  // two, at indices 0 and 4.
  const int n = x_dm->nrows < x_dm->ncols ? x_dm->nrows : x_dm->ncols;
  require(x_dv->n == n, name, "(): Dimensions of input vector and matrix must match");
  for (int i = 0; i < n; ++i) x_dv->v[i] = x_dm->M[i + (size_t)i * x_dm->nrows];
  x_dv->flag = V_SET;
}

TSdmatrix *hx_DiagMatrix(TSdmatrix *X_dm, const TSdvector *x_dv) {
  const char *name = ".../mathlib/hx_DiagMatrix";
  require(has_values(x_dv), name,
          "(): the input vector must be (1) created (memory-allocated) and (2) given legal values");
  const int n = x_dv->n;
  if (X_dm) {
    require(X_dm->nrows == n && X_dm->ncols == n, name,
            "(): (1) the input matrix must be square; (2) dimensions of input vector and matrix "
            "must match");
    // Both bits must be present, since only the diagonal is written below. Any nonzero value off
    // the diagonal would stay and the result would not be diagonal.
    require((X_dm->flag & (M_UT | M_LT)) == (M_UT | M_LT), name,
            "(): the input matrix must be diagonal (M_UT | M_LT)");
  } else {
    // The zeros supply everything off the diagonal, which makes the combined flag true once the
    // loop has filled the diagonal.
    X_dm = CreateConstantMatrix_lf(n, n, 0.0);
    X_dm->flag = M_GE | M_UT | M_LT;
  }
  for (int i = 0; i < n; ++i) X_dm->M[i + (size_t)i * n] = x_dv->v[i];
  return X_dm;
}
