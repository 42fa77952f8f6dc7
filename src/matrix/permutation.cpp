// Permutation records: copies, single interchanges, construction from pivot arrays, the
// permutation matrix, one-sided products and printing.
#include "matrix/permutation.h"

#include <cstring>

#include "error/error.h"
#include "matrix/kernels.h"
#include "matrix/matrix.h"
#include "matrix/record_checks.h"

using namespace msv_records;

namespace {

// A permutation the kernels can apply: 0 <= use <= dim and k <= x[k] < dim below use.
// Targets are caller data, so every operation that indexes with them checks them first.
bool well_formed(TPermutation P) {
  bool ok = P->dim >= 1 && P->use >= 0 && P->use <= P->dim;
  for (int k = 0; ok && k < P->use; k++) ok = P->x[k] >= k && P->x[k] < P->dim;
  return conformable(ok);
}

// The permutation given, well formed, and dim equal to the size it must act on.
bool permutes(TPermutation P, long long n) { return well_formed(P) && conformable(P->dim == n); }

}  // namespace

TPermutation EquatePermutation(TPermutation X, TPermutation Y) {
  if (!present(Y) || !well_formed(Y) || !(X = destination(X, Y->dim))) return nullptr;
  X->use = Y->use;
  std::memmove(X->x, Y->x, static_cast<size_t>(Y->use) * sizeof(int));
  return X;
}

TPermutation TranspositionPermutation(TPermutation X, int i, int j, int m) {
  if (!conformable(m >= 1 && inside(i, 1, m) && inside(j, 1, m))) return nullptr;
  if (!(X = destination(X, m))) return nullptr;
  const int lo = i < j ? i : j, hi = i < j ? j : i;
  if (lo == hi) {
    X->use = 0;
    return X;
  }
  for (int k = 0; k < lo; k++) X->x[k] = k;
  X->x[lo] = hi;
  X->use = lo + 1;
  return X;
}

TPermutation InitializePermutationFromIntArray(TPermutation X, int *p, int m) {
  if (!present(p)) return nullptr;
  // A target outside 0 .. m-1 names no row of the matrix and would be applied out of
  // bounds later; refuse it rather than store it.
  bool inside_matrix = true;
  for (int k = 0; inside_matrix && k < m; k++) inside_matrix = inside(p[k], 1, m);
  if (!conformable(inside_matrix) || !(X = destination(X, m))) return nullptr;
  int last = m - 2;
  while (last >= 0 && p[last] <= last) last--;
  for (int k = 0; k <= last; k++) X->x[k] = p[k] > k ? p[k] : k;
  X->use = last + 1;
  return X;
}

TMatrix PermutationMatrix(TMatrix X, TPermutation Y) {
  if (!present(Y) || !well_formed(Y) || !(X = destination(X, Y->dim, Y->dim))) return nullptr;
  bPermutation(X->M, Y->x, Y->dim, Y->use, 1);
  return X;
}

// ---------------------------------------------------------------------------------------
// Products: copy the other operand into the destination, then interchange in place.
// pt 1 applies P' (interchanges first to last), pt 0 applies P (last to first).

namespace {

TVector permute_vector(TVector x, TPermutation P, TVector y, int pt) {
  if (!present(P, y) || !permutes(P, y->n) || !(x = EquateVector(x, y))) return nullptr;
  bPermutationMultiply(P->x, x->v, P->dim, 1, P->use, pt, 1);
  return x;
}

TMatrix permute_rows(TMatrix X, TPermutation P, TMatrix Y, int pt) {
  if (!present(P, Y) || !permutes(P, Y->nrows) || !(X = EquateMatrix(X, Y))) return nullptr;
  bPermutationMultiply(P->x, X->M, X->nrows, X->ncols, P->use, pt, 1);
  return X;
}

// X = Y*P is X' = P'*Y': X's column-major block is X' row-major, whose rows are X's columns.
TMatrix permute_columns(TMatrix X, TMatrix Y, TPermutation P, int pt) {
  if (!present(Y, P) || !permutes(P, Y->ncols) || !(X = EquateMatrix(X, Y))) return nullptr;
  bPermutationMultiply(P->x, X->M, X->ncols, X->nrows, P->use, pt, 0);
  return X;
}

}  // namespace

TVector ProductPV(TVector x, TPermutation Y, TVector z) { return permute_vector(x, Y, z, 0); }
TVector ProductVP(TVector x, TVector y, TPermutation Z) { return permute_vector(x, Z, y, 1); }
TMatrix ProductPM(TMatrix X, TPermutation Y, TMatrix Z) { return permute_rows(X, Y, Z, 0); }
TMatrix TransposeProductPM(TMatrix X, TPermutation Y, TMatrix Z) { return permute_rows(X, Y, Z, 1); }
TMatrix ProductMP(TMatrix X, TMatrix Y, TPermutation Z) { return permute_columns(X, Y, Z, 1); }
TMatrix ProductTransposeMP(TMatrix X, TMatrix Y, TPermutation Z) { return permute_columns(X, Y, Z, 0); }

// ---------------------------------------------------------------------------------------

void PrintPermutation(FILE *f, TPermutation X) {
  if (!present(f, X) || !well_formed(X)) return;
  for (int i = 0; i < X->dim; i++) std::fprintf(f, "%3d ", i);
  std::fprintf(f, "\n");
  // Row of the 1 in column i of P, traced back through the interchanges as bPermutation does.
  for (int i = 0; i < X->dim; i++) {
    int d = i < X->use ? X->x[i] : i;
    for (int k = (i < X->use ? i : X->use) - 1; k >= 0; k--)
      if (d == X->x[k]) d = k;
    std::fprintf(f, "%3d ", d);
  }
  std::fprintf(f, "\n");
}
