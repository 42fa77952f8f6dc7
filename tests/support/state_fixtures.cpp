/*
 * Builds matrices, int arrays, state variables and parameter vectors from literal values, and
 * computes a plain reference for lag-encoded transition matrices. The reference splits row and
 * column numbers into lag digits and compares them. Bodies expected to stop the program run in a
 * child with leak checking turned off.
 */
#include "state_fixtures.h"

#include "arrays/array.h"
#include "matrix/matrix.h"

// Weak, so the program also links without the leak sanitizer; the address is then null, hence the
// test before the call.
extern "C" void __lsan_disable() __attribute__((weak));

ChildResult RunStopping(const std::function<void()> &body) {
  return RunInChild(
      [&body] {
        if (__lsan_disable) __lsan_disable();
        body();
      },
      120);
}

void ArrayDeleter::operator()(void *a) const { kb_FreeArray(a); }

MatrixPtr MatrixFromRows(int rows, int cols, const std::vector<double> &row_major) {
  MatrixPtr X(CreateMatrix(rows, cols));
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < cols; j++) X->M[i + j * rows] = row_major[i * cols + j];
  return X;
}

MatrixPtr ConstantMatrix(int rows, int cols, double value) {
  MatrixPtr X(CreateMatrix(rows, cols));
  InitializeMatrix(X.get(), value);
  return X;
}

IntArrayPtr IntArray(const std::vector<int> &values) {
  IntArrayPtr a(static_cast<int *>(kb_CreateMultidimensionalArrayList_int(1, static_cast<int>(values.size()))));
  for (size_t k = 0; k < values.size(); k++) a.get()[k] = values[k];
  return a;
}

IntTablePtr IntTable(const std::vector<std::vector<int>> &rows) {
  // The first row sets the column count, so there must be at least one row and none may be longer
  // than the first.
  IntTablePtr t(static_cast<int **>(kb_CreateMultidimensionalArrayList_int(
      2, static_cast<int>(rows.size()), static_cast<int>(rows[0].size()))));
  for (size_t i = 0; i < rows.size(); i++)
    for (size_t j = 0; j < rows[i].size(); j++) t.get()[i][j] = rows[i][j];
  return t;
}

double Element(TMatrix X, int i, int j) { return X->M[i + j * X->nrows]; }

TMarkovStateVariable *CompositeOf(int nobs, const std::vector<TMarkovStateVariable *> &children) {
  int n = static_cast<int>(children.size());
  auto list = static_cast<TMarkovStateVariable **>(
      kb_CreateArray(CreateArraySpecification_pointer(FreeMarkovStateVariable), n));
  for (int c = 0; c < n; c++) list[c] = children[c];
  return CreateMarkovStateVariable_Multiple(nobs, n, list);
}

std::vector<double> SomeFreeParametersQ(TStateModel *model, int seed) {
  std::vector<double> f;
  TVector *ba = model->sv->ba;
  for (int q = 0; q < kb_DimA(ba); q++) {
    int d = ba[q]->n;
    std::vector<double> w(d);
    double total = 0.0;
    // For q = 0, seed = 0 and d = 3 the weights are 1, 4 and 2, so 1/7 and 4/7 are stored. The
    // last share, 2/7, is left out because the shares sum to 1.
    for (int k = 0; k < d; k++) total += (w[k] = 1.0 + (7 * q + 3 * k + seed) % 5);
    for (int k = 0; k < d - 1; k++) f.push_back(w[k] / total);
  }
  return f;
}

std::vector<int> Digits(int k, int n, int L) {
  std::vector<int> d(L + 1);
  // Fills from the least significant digit backwards: k = 5, n = 2, L = 2 gives {1, 0, 1}.
  for (int l = L; l >= 0; l--, k /= n) d[l] = k % n;
  return d;
}

Dense LagEncodedReference(const Dense &base, int n, int L) {
  int N = 1;
  for (int l = 0; l <= L; l++) N *= n;
  Dense Q(N, N);
  for (int r = 0; r < N; r++)
    for (int c = 0; c < N; c++) {
      std::vector<int> to = Digits(r, n, L), from = Digits(c, n, L);
      bool shifted = true;
      // A move is possible only if the old states shift by one place. With n = 2 and L = 1, column
      // 1 is (0, 1), so only rows 0 (0, 0) and 2 (1, 0) are nonzero.
      for (int l = 1; l <= L; l++) shifted = shifted && to[l] == from[l - 1];
      Q(r, c) = shifted ? base(to[0], from[0]) : 0.0;
    }
  return Q;
}
