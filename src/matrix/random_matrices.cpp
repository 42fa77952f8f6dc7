// Random vectors and matrices from the process-wide generator. Every filler draws its
// elements from the last to the first (matrices in storage order), so that a seed fixes
// every element.
#include <cmath>
#include <cstddef>

#include "error/error.h"
#include "matrix/decompositions.h"
#include "matrix/matrix.h"
#include "matrix/random.h"
#include "matrix/record_checks.h"

namespace {

using msv_records::elements;
using msv_records::fail;

template <double (*Draw)(void)>
void fill(double *x, size_t n) {
  for (size_t k = n; k-- > 0;) x[k] = Draw();
}

template <double (*Draw)(void)>
TVector fill_vector(TVector x) {
  if (!x) return fail(ERR_NULL_POINTER);
  fill<Draw>(x->v, static_cast<size_t>(x->n));
  return x;
}

template <double (*Draw)(void)>
TMatrix fill_matrix(TMatrix X) {
  if (!X) return fail(ERR_NULL_POINTER);
  fill<Draw>(X->M, elements(X));
  return X;
}

// Normal draws until the norm is not zero, then scaled onto the unit sphere; returns the
// norm before scaling.
double sphere_point(TVector x) {
  double r;
  do {
    kb_NormalVector(x);
    r = Norm(x);
  } while (r == 0.0);
  return r;
}

}  // namespace

TVector kb_UniformVector(TVector x) { return fill_vector<kb_uniform_rnd>(x); }
TMatrix kb_UniformMatrix(TMatrix X) { return fill_matrix<kb_uniform_rnd>(X); }
TVector kb_NormalVector(TVector x) { return fill_vector<kb_gaussian_rnd>(x); }
TMatrix kb_NormalMatrix(TMatrix X) { return fill_matrix<kb_gaussian_rnd>(X); }

TMatrix kb_GammaMatrix(TMatrix X, TMatrix A, TMatrix B) {
  if (!A || !B) return fail(ERR_NULL_POINTER);
  if (A->nrows != B->nrows || A->ncols != B->ncols) return fail(ERR_NOT_CONFORMABLE);
  if (X && (X->nrows != A->nrows || X->ncols != A->ncols)) return fail(ERR_NOT_CONFORMABLE);
  if (!X && !(X = CreateMatrix(A->nrows, A->ncols))) return nullptr;
  for (size_t k = elements(A); k-- > 0;) X->M[k] = kb_gamma_rnd(A->M[k]) * B->M[k];
  return X;
}

TMatrix kb_Wishart(TMatrix X, TMatrix S, int nu) {
  if (!X || !S) return fail(ERR_NULL_POINTER);
  const int m = S->nrows;
  if (S->ncols != m || X->nrows != m || X->ncols != m) return fail(ERR_NOT_CONFORMABLE);
  TMatrix N = CreateMatrix(m, nu);  // nu below 1 is refused here
  if (!N) return nullptr;
  kb_NormalMatrix(N);
  TMatrix result = ProductMM(N, S, N) ? ProductTransposeMM(X, N, N) : nullptr;
  FreeMatrix(N);
  return result;
}

TVector kb_StudentT(TVector x, TMatrix T, int nu) {
  if (!x || !T) return fail(ERR_NULL_POINTER);
  if (T->nrows != x->n || T->ncols != x->n) return fail(ERR_NOT_CONFORMABLE);
  // No degrees of freedom would divide zero by zero.
  if (nu < 1) return fail(ERR_ARGUMENT);
  kb_NormalVector(x);
  if (!ProductMV(x, T, x)) return nullptr;
  double s = 0.0;
  for (int i = 0; i < nu; i++) {
    double g = kb_gaussian_rnd();
    s += g * g;
  }
  return ProductSV(x, std::sqrt(nu / s), x);
}

TMatrix kb_UniformOrthogonal(TMatrix Q) {
  if (!Q) return fail(ERR_NULL_POINTER);
  const int n = Q->nrows;
  if (Q->ncols != n) return fail(ERR_NOT_CONFORMABLE);
  TMatrix X = CreateMatrix(n, n);
  if (!X) return nullptr;
  kb_NormalMatrix(X);
  int ok = QR(Q, X, X);
  if (ok) {
    // Signs fixed by R's diagonal make Q Haar distributed.
    for (int i = 0; i < n; i++)
      if (X->M[i + static_cast<size_t>(i) * n] < 0.0)
        for (int k = 0; k < n; k++) Q->M[k + static_cast<size_t>(i) * n] = -Q->M[k + static_cast<size_t>(i) * n];
  }
  FreeMatrix(X);
  return ok ? Q : nullptr;
}

TVector kb_UniformUnitSphere(TVector x) {
  if (!x) return fail(ERR_NULL_POINTER);
  double r = sphere_point(x);
  return ProductSV(x, 1.0 / r, x);
}

double kb_UniformUnitBall(TVector x) {
  if (!x) {
    kb_Error(ERR_NULL_POINTER);
    return -1.0;
  }
  double r = sphere_point(x);
  double s = std::pow(kb_uniform_rnd(), 1.0 / x->n);
  ProductSV(x, s / r, x);
  return s;
}
