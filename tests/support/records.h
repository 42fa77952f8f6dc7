// Test helpers for the matrix records: owning handles, conversions from and to the dense
// references, and a scope in which recorded errors are neither printed nor fatal.
#ifndef MSV_TESTS_SUPPORT_RECORDS_H
#define MSV_TESTS_SUPPORT_RECORDS_H

#include <memory>
#include <vector>

#include "matrix/matrix.h"
#include "dense_reference.h"

struct MatrixDeleter {
  void operator()(TMatrix X) const { FreeMatrix(X); }
};
struct VectorDeleter {
  void operator()(TVector x) const { FreeVector(x); }
};
struct PermutationDeleter {
  void operator()(TPermutation P) const { FreePermutation(P); }
};
using MatrixPtr = std::unique_ptr<TSdmatrix, MatrixDeleter>;
using VectorPtr = std::unique_ptr<TSdvector, VectorDeleter>;
using PermutationPtr = std::unique_ptr<TPermutationStructure, PermutationDeleter>;

MatrixPtr MatrixFrom(const Dense &d);
VectorPtr VectorFrom(const std::vector<double> &v);
Dense DenseOf(const TSdmatrix *X);
std::vector<double> ValuesOf(const TSdvector *x);
std::vector<double> ValuesOf(const TSdmatrix *X);  // storage order

// Sets both error masks to 0 and clears the error state; restores the masks on exit.
class QuietErrors {
 public:
  QuietErrors();
  ~QuietErrors();
  QuietErrors(const QuietErrors &) = delete;
  QuietErrors &operator=(const QuietErrors &) = delete;

 private:
  int verbose_, terminal_;
};

#endif
