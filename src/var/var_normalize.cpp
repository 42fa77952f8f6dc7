// Sign normalisations of the columns of A0. A column is always negated together with the
// matching column of A+ and every free parameter that produces them, so the likelihood,
// the prior and the free-parameter vector stay consistent with A0 and A+.
#include <cstdio>
#include <cstdlib>

#include "arrays/array.h"
#include "error/error.h"
#include "matrix/decompositions.h"
#include "matrix/matrix.h"
#include "var/var_parameters.h"
#include "var/var_tables.h"

namespace {

void Negate(TVector x) { MinusV(x, x); }

// Equation j in coefficient state k changes sign. Under Orne-Kel b+ of state k is
// lambda[j][k] (.) psi[j] with its own constant: state k >= 1 negates its lambda and
// constant; state 0 (lambda fixed at one) negates the lag part of psi and its constant,
// and the other states negate their lambda so that their b+ is unchanged.
void NegateCoefficientState(T_VAR_Parameters *p, int j, int k) {
  Negate(p->A0[j][k]);
  Negate(p->Aplus[j][k]);
  Negate(p->b0[j][k]);
  if (p->bplus[j]) Negate(p->bplus[j][k]);
  if (p->Specification & SPEC_ORN_KEL) {
    p->constant[j]->v[k] = -p->constant[j]->v[k];
    if (k > 0) {
      Negate(p->lambda[j][k]);
    } else {
      for (int m = p->nvars * p->nlags - 1; m >= 0; m--) p->psi[j]->v[m] = -p->psi[j]->v[m];
      for (int q = p->n_coef_states[j] - 1; q >= 1; q--) Negate(p->lambda[j][q]);
    }
  }
  // |det A0| is unchanged; the dot products of this column change sign.
  p->valid_dot_products = 0;
}

// inv(A0(a)) * R into M (created when null); null when A0(a) is singular.
TMatrix InverseA0Times(TMatrix M, int a, TMatrix R, T_VAR_Parameters *p) {
  TMatrix A0 = CreateA0_from_determinant_state(nullptr, a, p);
  TMatrix result = A0 ? InverseProductMM(M, A0, R) : nullptr;
  FreeMatrix(A0);
  return result;
}

bool SquareOfSize(TMatrix X, int n) {
  if (!X) {
    kb_Error(ERR_NULL_POINTER);
    return false;
  }
  if (X->nrows != n || X->ncols != n) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return false;
  }
  return true;
}

}  // namespace

TMatrix CreateA0_from_determinant_state(TMatrix A0, int a, T_VAR_Parameters *p) {
  if (!p) {
    kb_Error(ERR_NULL_POINTER);
    return nullptr;
  }
  if (a < 0 || a >= p->n_A0_states) {
    kb_Error(ERR_ARGUMENT);
    return nullptr;
  }
  if (!(A0 = var_tables::Destination(A0, p->nvars, p->nvars))) return nullptr;
  var_tables::LoadA0Columns(A0, a, -1, p);
  return A0;
}

void Normalize_PQ(T_VAR_Parameters *p, TMatrix Ref) {
  int n = p->nvars;
  if (!SquareOfSize(Ref, n)) return;
  TMatrix M = CreateMatrix(n, n);
  for (int a = p->n_A0_states - 1; a >= 0; a--) {
    if (!InverseA0Times(M, a, Ref, p)) {
      std::printf("\nNormalize_PQ():  A0 not invertible\n");
      std::exit(1);
    }
    for (int j = n - 1; j >= 0; j--)
      if (M->M[j + j * n] < 0.0) NegateCoefficientState(p, j, p->A0_column_states[j][a]);
  }
  FreeMatrix(M);
}

void PQ_Normalization(T_VAR_Parameters *p) {
  int n = p->nvars;
  for (int j = n - 1; j >= 0; j--)
    for (int k = p->n_coef_states[j] - 1; k >= 0; k--) p->flipped[j][k] = 0;
  TMatrix target = CreateMatrix(n, n), X = CreateMatrix(n, n);
  for (int a = p->n_A0_states - 1; a >= 0; a--) {
    for (int j = n - 1; j >= 0; j--) {
      const double *column = p->Target[j][p->A0_column_states[j][a]]->v;
      for (int i = n - 1; i >= 0; i--) target->M[i + j * n] = column[i];
    }
    if (!InverseA0Times(X, a, target, p)) continue;  // singular: the error is recorded
    for (int l = n - 1; l >= 0; l--)
      if (X->M[l + l * n] < 0.0) p->flipped[l][p->A0_column_states[l][a]]++;
  }
  FreeMatrix(X);
  FreeMatrix(target);
  for (int j = n - 1; j >= 0; j--)
    for (int k = p->n_coef_states[j] - 1; k >= 0; k--)
      if (p->flipped[j][k] == 1)
        NegateCoefficientState(p, j, k);
      else if (p->flipped[j][k] >= 2)
        p->PQ_inconsistancies++;
}

void Normalize_Traditional(T_VAR_Parameters *p, TVector *Ref) {
  if (!Ref) {
    kb_Error(ERR_NULL_POINTER);
    return;
  }
  if (var_tables::Length(Ref) != p->nvars) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return;
  }
  for (int j = p->nvars - 1; j >= 0; j--) {
    if (!Ref[j] || Ref[j]->n != p->nvars) {
      kb_Error(Ref[j] ? ERR_NOT_CONFORMABLE : ERR_NULL_POINTER);
      return;
    }
  }
  for (int j = p->nvars - 1; j >= 0; j--)
    for (int k = p->n_coef_states[j] - 1; k >= 0; k--)
      if (DotProduct(p->A0[j][k], Ref[j]) < 0.0) NegateCoefficientState(p, j, k);
}

void Normalize_Diagonal(T_VAR_Parameters *p) {
  for (int j = p->nvars - 1; j >= 0; j--)
    for (int k = p->n_coef_states[j] - 1; k >= 0; k--)
      if (p->A0[j][k]->v[j] < 0.0) NegateCoefficientState(p, j, k);
}
