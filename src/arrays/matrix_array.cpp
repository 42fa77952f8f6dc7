// Arrays of vectors and matrices: their specifications, initialisers and the Kronecker
// product over all elements of such an array.
#include <cstdlib>
#include <cstring>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "arrays/array.h"
#include "error/allocate.h"
#include "error/error.h"
#include "matrix/kernels.h"
#include "matrix/matrix.h"
#include "matrix/matrix_io.h"

namespace {

void FreeVectorElement(void *x) { FreeVector(static_cast<TVector>(x)); }
void FreeMatrixElement(void *X) { FreeMatrix(static_cast<TMatrix>(X)); }
void *EquateVectorElement(void *x, void *y) {
  return EquateVector(static_cast<TVector>(x), static_cast<TVector>(y));
}
void *EquateMatrixElement(void *X, void *Y) {
  return EquateMatrix(static_cast<TMatrix>(X), static_cast<TMatrix>(Y));
}
int PrintVectorElement(FILE *f, void *x, const char *format) {
  return kb_PrintVector(f, static_cast<TVector>(x), format);
}
int PrintMatrixElement(FILE *f, void *X, const char *format) {
  return kb_PrintMatrix(f, static_cast<TMatrix>(X), format);
}
int ReadVectorElement(FILE *f, void *x) { return kb_ReadVector(f, static_cast<TVector>(x)); }
int ReadMatrixElement(FILE *f, void *X) { return kb_ReadMatrix(f, static_cast<TMatrix>(X)); }

// Sets every element of every vector or matrix below a; false when one could not be set.
template <class T, T (*Initialize)(T, double)>
bool InitializeLeaves(void *a, double y) {
  bool ok = true;
  if (kb_ArraySpecification(a)->flag & ELEMENT_ARRAY) {
    void **sub = static_cast<void **>(a);
    for (int i = kb_DimA(a) - 1; i >= 0; i--) {
      if (sub[i] == nullptr) {
        kb_Error(ERR_NULL_POINTER);
        ok = false;
      } else if (!InitializeLeaves<T, Initialize>(sub[i], y)) {
        ok = false;
      }
    }
  } else {
    T *element = static_cast<T *>(a);
    for (int i = kb_DimA(a) - 1; i >= 0; i--) {
      if (Initialize(element[i], y) == nullptr) ok = false;
    }
  }
  return ok;
}

template <class T, T (*Initialize)(T, double)>
void *InitializeArrayOf(void *a, double y, const TElementSpecification *type) {
  if (a == nullptr) {
    kb_Error(ERR_NULL_POINTER);
    return nullptr;
  }
  if (!kb_LeavesOfType(a, type)) {
    kb_Error(ERR_ARGUMENT);
    return nullptr;
  }
  return InitializeLeaves<T, Initialize>(a, y) ? a : nullptr;
}

// One Kronecker factor: its values and its shape (a vector is a column).
struct Factor {
  const double *values;
  int rows;
  int cols;
};

// rows*cols of the product, each in int, the value count in size_t; false on overflow.
bool ProductShape(const std::vector<Factor> &factors, int *rows, int *cols) {
  long long r = 1, c = 1;
  for (const Factor &factor : factors) {
    r *= factor.rows;
    c *= factor.cols;
    if (r > INT_MAX || c > INT_MAX) return false;
  }
  if (static_cast<unsigned long long>(r) > SIZE_MAX / sizeof(double) / static_cast<size_t>(c)) {
    return false;
  }
  *rows = static_cast<int>(r);
  *cols = static_cast<int>(c);
  return true;
}

// out (r*c values) = factors[0] (x) ... (x) factors[m-1] for m >= 2, formed from the right:
// each product alternates between out and one scratch buffer, the last landing in out.
// product(x, y, z, y's shape, z's shape) writes x = y (x) z. False when scratch is unavailable.
template <class Product>
bool KroneckerChain(double *out, const std::vector<Factor> &factors, size_t values,
                    Product product) {
  size_t m = factors.size();
  if (m == 2) {
    product(out, factors[0], factors[1]);
    return true;
  }
  double *scratch = static_cast<double *>(std::malloc(values * sizeof(double)));
  if (scratch == nullptr) return false;
  // m - 1 products in all; the first goes to out exactly when that count is odd.
  double *target = (m % 2 == 0) ? out : scratch;
  double *other = (m % 2 == 0) ? scratch : out;
  product(target, factors[m - 2], factors[m - 1]);
  Factor previous{target, factors[m - 2].rows * factors[m - 1].rows,
                  factors[m - 2].cols * factors[m - 1].cols};
  for (size_t k = m - 2; k-- > 0;) {
    std::swap(target, other);
    product(target, factors[k], previous);
    previous = Factor{target, factors[k].rows * previous.rows, factors[k].cols * previous.cols};
  }
  std::free(scratch);
  return true;
}

void MatrixProduct(double *x, const Factor &y, const Factor &z) {
  bMatrixTensor(x, y.values, z.values, y.rows, y.cols, z.rows, z.cols, 1, 1, 1);
}

void VectorProduct(double *x, const Factor &y, const Factor &z) {
  bVectorTensor(x, y.values, z.values, y.rows, z.rows);
}

// Shared body of MatrixTensor and VectorTensor: checks, the destination (created, or used
// through a temporary when it is itself a factor) and the chain of products.
template <class T, class Traits>
T TensorOverArray(T X, T *Y, const TElementSpecification *type) {
  if (Y == nullptr) {
    kb_Error(ERR_NULL_POINTER);
    return nullptr;
  }
  if (!kb_SameSpecification(kb_ArraySpecification(Y), type)) {
    kb_Error(ERR_ARGUMENT);
    return nullptr;
  }
  int m = kb_DimA(Y);
  std::vector<Factor> factors;
  if (!kb_Allocate(factors, static_cast<size_t>(m))) return nullptr;
  bool aliased = false;
  for (int i = 0; i < m; i++) {
    if (Y[i] == nullptr) {
      kb_Error(ERR_NULL_POINTER);
      return nullptr;
    }
    factors[i] = Traits::Describe(Y[i]);
    aliased = aliased || Y[i] == X;
  }
  int rows, cols;
  if (!ProductShape(factors, &rows, &cols)) {
    kb_Error(ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (X != nullptr && !Traits::HasShape(X, rows, cols)) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return nullptr;
  }
  if (m == 1) return Traits::Equate(X, Y[0]);
  // A destination that is also a factor would be overwritten while it is still read.
  T result = (X != nullptr && !aliased) ? X : Traits::Create(rows, cols);
  if (result == nullptr) return nullptr;
  size_t values = static_cast<size_t>(rows) * static_cast<size_t>(cols);
  if (!KroneckerChain(Traits::Values(result), factors, values, Traits::Product)) {
    if (result != X) Traits::Free(result);
    return nullptr;
  }
  if (result == X || X == nullptr) return result;
  std::memcpy(Traits::Values(X), Traits::Values(result), values * sizeof(double));
  Traits::Free(result);
  return X;
}

struct MatrixTraits {
  static Factor Describe(TMatrix Y) { return Factor{Y->M, Y->nrows, Y->ncols}; }
  static bool HasShape(TMatrix X, int rows, int cols) {
    return X->nrows == rows && X->ncols == cols;
  }
  static TMatrix Equate(TMatrix X, TMatrix Y) { return EquateMatrix(X, Y); }
  static TMatrix Create(int rows, int cols) { return CreateMatrix(rows, cols); }
  static void Free(TMatrix X) { FreeMatrix(X); }
  static double *Values(TMatrix X) { return X->M; }
  static constexpr auto Product = MatrixProduct;
};

struct VectorTraits {
  static Factor Describe(TVector y) { return Factor{y->v, y->n, 1}; }
  static bool HasShape(TVector x, int rows, int) { return x->n == rows; }
  static TVector Equate(TVector x, TVector y) { return EquateVector(x, y); }
  static TVector Create(int rows, int) { return CreateVector(rows); }
  static void Free(TVector x) { FreeVector(x); }
  static double *Values(TVector x) { return x->v; }
  static constexpr auto Product = VectorProduct;
};

}  // namespace

TElementSpecification kb_VectorSpecs = {ELEMENT_POINTER,
                                        sizeof(TVector),
                                        KB_ARRAY_OFFSET,
                                        FreeVectorElement,
                                        DefaultPointerConstructor,
                                        EquateVectorElement,
                                        nullptr,
                                        PrintVectorElement,
                                        ReadVectorElement};

TElementSpecification kb_MatrixSpecs = {ELEMENT_POINTER,
                                        sizeof(TMatrix),
                                        KB_ARRAY_OFFSET,
                                        FreeMatrixElement,
                                        DefaultPointerConstructor,
                                        EquateMatrixElement,
                                        nullptr,
                                        PrintMatrixElement,
                                        ReadMatrixElement};

void *kb_InitializeArray_matrix(void *X, double y) {
  return InitializeArrayOf<TMatrix, InitializeMatrix>(X, y, &kb_MatrixSpecs);
}

void *kb_InitializeArray_vector(void *x, double y) {
  return InitializeArrayOf<TVector, InitializeVector>(x, y, &kb_VectorSpecs);
}

TMatrix MatrixTensor(TMatrix X, TMatrix *Y) {
  return TensorOverArray<TMatrix, MatrixTraits>(X, Y, &kb_MatrixSpecs);
}

TVector VectorTensor(TVector x, TVector *y) {
  return TensorOverArray<TVector, VectorTraits>(x, y, &kb_VectorSpecs);
}
