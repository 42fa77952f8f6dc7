// Vector arithmetic and the element-wise functions of vectors and matrices.
#include <cmath>

#include "numerical/mathlib.h"
#include "numerical/mathlib_internal.h"
#include "numerical/vendor_vml.h"

using namespace mathlib_detail;

namespace {

// Computes dot products, scaled sums, and element-wise products, quotients, reciprocals, roots and
// logs over contiguous double arrays. Each routine checks its arguments first, and most
// three-vector routines do so through check_three. Results that share storage with an input are
// handled in different ways: some routines refuse them, some set the input aside with detach, and
// some use a plain loop that reads an index before writing it. Library calls from CBLAS and the vd
// functions do the work where the arrays are known to be apart or one is updated alone.
const char kVectorsCreated[] = "(): All input vectors must be created (memory-allocated)";
const char kVectorsDims[] = "(): Dimensions of all input vectors must be same";

// The lengths matter as well as the start addresses, so that arrays which overlap only in part can
// be detected.
bool shares(const TSdvector *x, const TSdvector *y) {
  return overlaps(x->v, (size_t)x->n, y->v, (size_t)y->n);
}

// The checks of the three-vector routines: null, values of a and b, one length.
void check_three(const char *name, const TSdvector *x, const TSdvector *a, const TSdvector *b,
                 const char *values_text) {
  require(x && a && b, name, kVectorsCreated);
  require(has_values(a) && has_values(b), name, values_text);
  require(x->n == a->n && x->n == b->n, name, kVectorsDims);
}

}  // namespace

double VectorDotVector(const TSdvector *x1_dv, const TSdvector *x2_dv) {
  const char *name = ".../mathlib/VectorDotVector";
  require(x1_dv && x2_dv, name, kVectorsCreated);
  const double *x1 = x1_dv->v, *x2 = x2_dv->v;
  double sum = 0.0;
  // One array for both arguments gives a sum of squares, so (1, 2, 3) yields 14. Only the first
  // record is consulted for values and length.
  if (x1 == x2) {
    require(has_values(x1_dv), name, "(): Input vectors must be given legal values");
    for (int i = x1_dv->n - 1; i >= 0; --i) sum += x1[i] * x1[i];
    return sum;
  }
  require(x1_dv->n == x2_dv->n, name, "(): Dimensions of the two input vectors must be same");
  require(has_values(x1_dv) && has_values(x2_dv), name, "(): Both input vectors must be given legal values");
  for (int i = x1_dv->n - 1; i >= 0; --i) sum += x1[i] * x2[i];
  return sum;
}

void ScalarTimesVectorUpdate(TSdvector *x2_dv, const double _alpha, const TSdvector *x1_dv) {
  const char *name = ".../mathlib/ScalarTimesVectorUpdate";
  require(x1_dv && x2_dv, name, "():  All input vectors must be created (memory-allocated)");
  require(x1_dv->n == x2_dv->n, name, "():  All input vectors must have the same length");
  require(has_values(x1_dv), name, "():  R input vector must be given values");
  // The daxpy call adds into x2 while reading x1, so with overlapping arrays it could read
  // elements it had already changed.
  require(!shares(x1_dv, x2_dv), name,
          "():  Two input vectors cannot be the same.  Instead, use SclarTimesVector() for this "
          "option if you are sure this is what you want");
  cblas_daxpy(x2_dv->n, _alpha, x1_dv->v, 1, x2_dv->v, 1);
  x2_dv->flag = V_SET;
}

void ScalarTimesVector(TSdvector *x_dv, const double _alpha, const TSdvector *a_dv,
                       const double _beta) {
  const char *name = ".../mathlib/ScalarTimesVector";
  require(x_dv && a_dv, name, "(): All input vectors must be created (memory-allocated)");
  require(has_values(a_dv), name, "(): R input vector must be given values");
  require(x_dv->n == a_dv->n, name, "(): Two input vectors must have the same length");
  const int n = x_dv->n;
  double *x = x_dv->v;
  const double *a = a_dv->v;
  // With _beta zero the old x is never read, so it may be unset, and the overlap refused further
  // down is allowed here.
  if (_beta == 0.0) {
    if (x == a) {
      cblas_dscal(n, _alpha, x, 1);
      return;
    }
    // The copy comes before the scaling, so a keeps its values when the arrays are apart. memmove
    // also copes with a partial overlap, which memcpy would not.
    std::memmove(x, a, (size_t)n * sizeof(double));
    x_dv->flag = V_SET;
    cblas_dscal(n, _alpha, x, 1);
    return;
  }
  // From here on the result needs both a and the old x, and writing into shared storage could
  // spoil a before it is read.
  require(!shares(x_dv, a_dv), name,
          "(): Two input vectors must be different, i.e., pointing to different memory places");
  // A factor of 1 needs no scaling of x, so one daxpy is enough. Otherwise _alpha = 2, a = 3,
  // _beta = 0.5 and x = 4 give 8.
  if (_beta == 1.0)
    cblas_daxpy(n, _alpha, a, 1, x, 1);
  else
    for (int i = n - 1; i >= 0; --i) x[i] = _alpha * a[i] + _beta * x[i];
  x_dv->flag = V_SET;
}

void VectorPlusMinusVectorUpdate(TSdvector *x_dv, const TSdvector *b_dv, const double _alpha) {
  const char *name = ".../mathlib/VectorPlusMinusVectorUpdate";
  require(x_dv && b_dv, name, kVectorsCreated);
  require(has_values(x_dv) && has_values(b_dv), name, "(): All input vectors must be given values");
  require(x_dv->n == b_dv->n, name, kVectorsDims);
  PrivateCopy keep;
  // Passing x as b as well is allowed: b is read through the pointer from detach, and with _alpha
  // = -1 the result is a vector of zeros. The flag needs no change because x had to hold values
  // already.
  const double *b = detach(b_dv->v, (size_t)b_dv->n, x_dv->v, (size_t)x_dv->n, keep);
  cblas_daxpy(x_dv->n, _alpha, b, 1, x_dv->v, 1);
}

void VectorPlusMinusVector(TSdvector *x_dv, const TSdvector *a_dv, const TSdvector *b_dv,
                           const double _alpha) {
  const char *name = ".../mathlib/VectorPlusMinusVector";
  check_three(name, x_dv, a_dv, b_dv, "(): All input vectors must be given values");
  // b is set aside first when x shares its storage, since a is copied into x before b is read.
  PrivateCopy keep;
  const double *b = detach(b_dv->v, (size_t)b_dv->n, x_dv->v, (size_t)x_dv->n, keep);
  // Once a is in x, daxpy only has to add the scaled b: a = 5, b = 2 and _alpha = -1 give 3.
  // memmove is needed because x may overlap a.
  std::memmove(x_dv->v, a_dv->v, (size_t)x_dv->n * sizeof(double));
  cblas_daxpy(x_dv->n, _alpha, b, 1, x_dv->v, 1);
  x_dv->flag = V_SET;
}

void VectorPlusVector(TSdvector *x_dv, const TSdvector *a_dv, const TSdvector *b_dv) {
  check_three(".../mathlib/VectorPlusVector", x_dv, a_dv, b_dv, "(): R input vectors must be given values");
  // x may be a or b itself, since both operands at an index are read before that index is written.
  for (int i = x_dv->n - 1; i >= 0; --i) x_dv->v[i] = a_dv->v[i] + b_dv->v[i];
  x_dv->flag = V_SET;
}

void VectorMinusVector(TSdvector *x_dv, const TSdvector *a_dv, const TSdvector *b_dv) {
  check_three(".../mathlib/VectorMinusVector", x_dv, a_dv, b_dv, "(): R input vectors must be given values");
  for (int i = x_dv->n - 1; i >= 0; --i) x_dv->v[i] = a_dv->v[i] - b_dv->v[i];
  x_dv->flag = V_SET;
}

void VectorPlusVectorUpdate(TSdvector *x_dv, const TSdvector *b_dv) {
  const char *name = ".../mathlib/VectorPlusVectorUpdate";
  require(x_dv && b_dv, name, kVectorsCreated);
  require(has_values(x_dv) && has_values(b_dv), name, "(): All input vectors must be given values");
  require(x_dv->n == b_dv->n, name, kVectorsDims);
  for (int i = x_dv->n - 1; i >= 0; --i) x_dv->v[i] += b_dv->v[i];
}

void VectorDotTimesVector(TSdvector *x_dv, const TSdvector *a_dv, const TSdvector *b_dv,
                          const double _alpha, const double _beta) {
  check_three(".../mathlib/VectorDotTimesVector", x_dv, a_dv, b_dv,
              "(): Both R input vectors must be given values");
  double *x = x_dv->v;
  const double *a = a_dv->v, *b = b_dv->v;
  // The zero case leaves out the old x altogether, so unset or NaN contents cannot reach the
  // result.
  if (_beta == 0.0)
    for (int i = x_dv->n - 1; i >= 0; --i) x[i] = _alpha * a[i] * b[i];
  else
    for (int i = x_dv->n - 1; i >= 0; --i) x[i] = _alpha * a[i] * b[i] + _beta * x[i];
  // A mark is added only if x had none; any nonzero flag it already carries is kept.
  if (x_dv->flag == 0) x_dv->flag = V_SET;
}

namespace {

void divide(const char *name, TSdvector *x_dv, const TSdvector *a_dv, const TSdvector *b_dv) {
  check_three(name, x_dv, a_dv, b_dv, "(): R input vectors must be given legal values");
  // vdDiv is reached only when x is apart from both inputs. With shared storage the loop divides
  // one index at a time, so x may be the numerator or the denominator itself.
  if (shares(x_dv, a_dv) || shares(x_dv, b_dv)) {
    for (int i = x_dv->n - 1; i >= 0; --i) x_dv->v[i] = a_dv->v[i] / b_dv->v[i];
    return;
  }
  vdDiv(x_dv->n, a_dv->v, b_dv->v, x_dv->v);
  x_dv->flag = V_SET;
}

// y = f(x) element by element: in place (flag left) when y is x, else through the vector
// function into a y of x's length.
template <class Loop>
void elementwise(const char *name, TSdvector *y_dv, TSdvector *x_dv, double (*f)(double),
                 Loop vector_function) {
  require(has_values(x_dv), name, "(): (1) Input vector must be memory-allocated; (2) Legal values must be given");
  // The records are compared here, not their arrays. The scalar f and vector_function must
  // therefore stand for the same mathematical function, since this test alone decides which of
  // them runs.
  if (y_dv == x_dv) {
    for (int i = x_dv->n - 1; i >= 0; --i) x_dv->v[i] = f(x_dv->v[i]);
    return;
  }
  require(y_dv != nullptr, name, "(): Output vector must be memory-allocated (but no need for legal values)");
  require(y_dv->n == x_dv->n, name, "(): Lengths of both input and output vectors must be same");
  vector_function(x_dv->n, x_dv->v, y_dv->v);
  y_dv->flag = V_SET;
}

double reciprocal(double x) { return 1.0 / x; }
// std::sqrt and std::log are overloaded, so these small functions provide one plain double
// signature to pass as a pointer.
double square_root(double x) { return std::sqrt(x); }
double natural_log(double x) { return std::log(x); }

}  // namespace

void VectorDotDivByVector(TSdvector *x_dv, const TSdvector *a_dv, const TSdvector *b_dv) {
  // Differs from ElementwiseVectorDivideVector only in the name reported with an error; the
  // arithmetic is shared.
  divide(".../mathlib/VectorDotDivideVector", x_dv, a_dv, b_dv);
}

void ElementwiseVectorDivideVector(TSdvector *x_dv, const TSdvector *a_dv, const TSdvector *b_dv) {
  divide("mathlib/ElementwiseVectorDivideVector", x_dv, a_dv, b_dv);
}

void ElementwiseInverseofVector(TSdvector *y_dv, TSdvector *x_dv) {
  // The scalar and vector forms are paired here and must be changed together. A zero element gives
  // an infinity in the scalar form.
  elementwise(".../mathlib/ElementwiseInverseofVector", y_dv, x_dv, reciprocal, vdInv);
}

void ElementwiseSqrtofVector(TSdvector *y_dv, TSdvector *x_dv) {
  elementwise("mathlib/ElementwiseSqrtofVector", y_dv, x_dv, square_root, vdSqrt);
}

void ElementwiseLogofVector(TSdvector *y_dv, TSdvector *x_dv) {
  elementwise("mathlib/ElementwiseLogofVector", y_dv, x_dv, natural_log, vdLn);
}

void ElementwiseInverseofMatrix(TSdmatrix *Y_dm, TSdmatrix *X_dm) {
  const char *name = ".../mathlib/ElementwiseInverseofMatrix";
  require(has_values(X_dm), name, "(): (1) Input matrix must be memory-allocated; (2) Legal values must be given");
  if (Y_dm == X_dm) {
    for (size_t k = elements(X_dm); k-- > 0;) X_dm->M[k] = 1.0 / X_dm->M[k];
    return;
  }
  require(Y_dm != nullptr, name, "(): Output matrix must be memory-allocated (but no need for legal values)");
  require(same_size(Y_dm, X_dm), name, "(): Dimensions of both input and output matrices must be same");
  // The matrix is handled as one long vector, which works because its elements are contiguous. The
  // library takes an int count, so the number of elements must fit in one.
  vdInv((int)elements(X_dm), X_dm->M, Y_dm->M);
  // Shape bits of X are not copied: the zeros outside a triangle turn into infinities, so the
  // result is no longer triangular.
  Y_dm->flag = M_GE;
}
