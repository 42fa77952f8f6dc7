// Moves values between the library's matrix and vector records and the plain Dense
// references of the tests, with owners that free the records, and a guard that makes
// every recorded error non-fatal and silent while a test looks at the error state.
#ifndef MSV_TESTS_SUPPORT_RECORDS_BRIDGE_H
#define MSV_TESTS_SUPPORT_RECORDS_BRIDGE_H

#include <memory>
#include <vector>

#include "matrix/matrix.h"
#include "dense_reference.h"

struct MatrixFree {
  void operator()(TMatrix X) const { FreeMatrix(X); }
};
struct VectorFree {
  void operator()(TVector x) const { FreeVector(x); }
};
struct PermutationFree {
  void operator()(TPermutation p) const { FreePermutation(p); }
};
using OwnedMatrix = std::unique_ptr<TSdmatrix, MatrixFree>;
using OwnedVector = std::unique_ptr<TSdvector, VectorFree>;
using OwnedPermutation = std::unique_ptr<TPermutationStructure, PermutationFree>;

OwnedMatrix ToMatrix(const Dense &x);
// Rows given row by row, as a matrix is written on paper.
OwnedMatrix MatrixFromRows(int rows, int cols, const std::vector<double> &row_major);
OwnedVector ToVector(const std::vector<double> &x);
Dense ToDense(const TSdmatrix *X);
std::vector<double> ToStd(const TSdvector *x);
Dense ColumnDense(const std::vector<double> &x);  // n by 1

// Terminal and verbose masks 0 for the guard's lifetime; the error state cleared on entry.
class NonFatalErrors {
 public:
  NonFatalErrors();
  ~NonFatalErrors();
  NonFatalErrors(const NonFatalErrors &) = delete;
  NonFatalErrors &operator=(const NonFatalErrors &) = delete;

 private:
  int terminal_, verbose_;
};

#endif
