// Transition matrices and their Dirichlet parametrisation.
#include "switch/dirichlet.h"

#include <cmath>
#include <vector>

#include "arrays/array.h"
#include "error/allocate.h"
#include "error/error.h"
#include "matrix/matrix.h"
#include "matrix/permutation.h"
#include "matrix/random.h"
#include "switch/framework_util.h"

namespace {

// Integer power n^e for a count known to fit in an int.
int IntPower(int n, int e) {
  // An exponent of zero or less gives 1, so one lag gives a stride of 1 in
  // GetBaseTransitionMatrix_SV.
  int p = 1;
  while (e-- > 0) p *= n;
  return p;
}

// The contribution (a - 1) log x of one Dirichlet element, or the density's value on the
// boundary: 0 there when a > 1 (log: the most negative double), infinite when a < 1.
// Returns false when the density is decided by the boundary value stored in *bound.
bool DirichletTerm(double x, double a, double *term, double *bound) {
  if (x > 0.0) {
    *term = (a - 1.0) * log(x);
    return true;
  }
  *term = 0.0;
  if (a > 1.0) {
    *bound = MSV_MINUS_INFINITY;
    return false;
  }
  if (a < 1.0) {
    *bound = MSV_PLUS_INFINITY;
    return false;
  }
  // With a equal to 1 the density is flat in x, so a zero element contributes nothing and the
  // caller goes on summing.
  return true;
}

}  // namespace

// Recovers the free parameters B from Q by least squares, then accepts them only if they reproduce
// Q within tolerance. Returns 1 on success and 0 otherwise; by the time a check fails B has been
// overwritten, and Q may be partly so.
int Update_B_from_Q_SV(TMarkovStateVariable *sv) {
  if (!sv_IsTerminal(sv)) return 0;
  int n = sv->nstates;
  TVector B = sv->B;
  std::vector<double> w;
  if (!kb_Allocate(w, B->n, 0.0)) return 0;
  InitializeVector(B, 0.0);

  // Least-squares value of each parameter given the entries that it scales.
  for (int i = n - 1; i >= 0; i--)
    for (int j = n - 1; j >= 0; j--) {
      int k = sv->NonZeroIndex[i][j];
      if (k < 0) continue;
      // For example, entries 0.4 and 0.2 with multipliers 1 and 0.5 on the same parameter give
      // (0.4 + 0.1) / 1.25 = 0.4, which fits both exactly.
      B->v[k] += sv_At(sv->MQ, i, j) * sv_At(sv->Q, i, j);
      w[k] += sv_At(sv->MQ, i, j) * sv_At(sv->MQ, i, j);
    }
  for (int k = 0; k < B->n; k++) B->v[k] /= w[k];

  for (int q = sv_Dim(sv->b) - 1; q >= 0; q--) {
    TVector b = sv->b[q];
    double sum = 0.0;
    for (int k = b->n - 1; k >= 0; k--) {
      // The negated comparison also rejects NaN, which the division above yields for a parameter
      // that scales no entry.
      if (!(b->v[k] >= 0.0)) return 0;
      sum += b->v[k];
    }
    if (!(fabs(sum - 1.0) <= MSV_RESTRICTION_TOLERANCE)) return 0;
  }

  for (int i = n - 1; i >= 0; i--)
    for (int j = n - 1; j >= 0; j--) {
      int k = sv->NonZeroIndex[i][j];
      double fitted = k < 0 ? 0.0 : sv_At(sv->MQ, i, j) * B->v[k];
      if (!(fabs(sv_At(sv->Q, i, j) - fitted) <= MSV_RESTRICTION_TOLERANCE)) return 0;
      // Storing the fitted value makes Q agree exactly with B, and entries without a parameter
      // become exactly zero.
      sv_At(sv->Q, i, j) = fitted;
    }
  return 1;
}

// Returns the transition matrix with lag encoding removed: composite variables take the tensor
// product of their children's base matrices, terminal ones a copy or an extract of their own. A
// null Q asks for a new matrix; failure returns null.
TMatrix GetBaseTransitionMatrix_SV(TMatrix Q, TMarkovStateVariable *sv) {
  if (!sv) {
    kb_Error(ERR_NULL_POINTER);
    return nullptr;
  }
  if (!sv_IsTerminal(sv)) {
    int m = sv->n_state_variables;
    TMatrix *factors = static_cast<TMatrix *>(kb_CreateArray(&kb_MatrixSpecs, m));
    if (!factors) return nullptr;
    for (int c = m - 1; c >= 0; c--)
      if (!(factors[c] = GetBaseTransitionMatrix_SV(nullptr, sv->state_variable[c]))) {
        kb_FreeArray(factors);
        return nullptr;
      }
    Q = MatrixTensor(Q, factors);
    kb_FreeArray(factors);
    return Q;
  }
  if (sv->nlags_encoded <= 0) return EquateMatrix(Q, sv->Q);

  // With n = 2 and two encoded lags, a is 2: the move from j = 1 to i = 0 is read at row 2 * (0 +
  // 1) = 2, column 4.
  int n = sv->nbasestates, a = IntPower(n, sv->nlags_encoded - 1);
  if (Q && (Q->nrows != n || Q->ncols != n)) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return nullptr;
  }
  if (!Q && !(Q = CreateMatrix(n, n))) return nullptr;
  // The move to lag state (i, j, 0, ..., 0) from (j, 0, ..., 0).
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) sv_At(Q, i, j) = sv_At(sv->Q, a * (n * i + j), n * a * j);
  return Q;
}

TMatrix ConvertBaseTransitionMatrix(TMatrix Q, TMatrix bQ, int nlags_encoded) {
  int L = nlags_encoded;
  if (L == 0) return EquateMatrix(Q, bQ);
  if (L < 0) {
    kb_Error(ERR_ARGUMENT);
    return nullptr;
  }
  if (!bQ) {
    kb_Error(ERR_NULL_POINTER);
    return nullptr;
  }
  if (bQ->nrows != bQ->ncols) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return nullptr;
  }
  int n = bQ->nrows, N = sv_LagStateCount(n, L);
  if (N < 0) {
    kb_Error(ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (Q && (Q->nrows != N || Q->ncols != N)) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return nullptr;
  }
  if (!Q && !(Q = CreateMatrix(N, N))) return nullptr;
  // This must precede the clearing below, which would otherwise wipe the source.
  if (Q == bQ) return Q;  // one base state: the lag-encoded matrix is the base matrix

  // Here nL is n^L and nL1 is n^(L-1). For n = 2 and L = 2, state (i, k, m) has index 4i + 2k + m
  // and moves to 4j + 2i + k; the oldest lag m drops out, so its n values share the same
  // probabilities.
  int nL = N / n, nL1 = nL / n;
  InitializeMatrix(Q, 0.0);
  // Lag state (i, k, m) moves to (j, i, k) with the base probability of j given i.
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      for (int k = 0; k < nL1; k++)
        for (int m = 0; m < n; m++) sv_At(Q, j * nL + i * nL1 + k, i * nL + k * n + m) = sv_At(bQ, j, i);
  return Q;
}

// Relabels two base states of a terminal variable, then brings B and every ancestor's matrix into
// line with the new Q.
void Swap_SV(TMarkovStateVariable *sv, int i, int j) {
  if (!sv_IsTerminal(sv)) sv_Stop(stderr, "Swap(): Can only swap indices for terminal state variables.\n");
  if (i < 0 || j < 0 || i >= sv->nbasestates || j >= sv->nbasestates)
    sv_Stop(stderr, "Swap(): Indicies out of range.\n");

  TPermutation P = TranspositionPermutation(nullptr, i, j, sv->nbasestates);
  if (sv->nlags_encoded != 0) {
    // Swapping in the base matrix and expanding again relabels the states in every lag position at
    // once.
    TMatrix M = GetBaseTransitionMatrix_SV(nullptr, sv);
    ProductMP(M, M, P);
    TransposeProductPM(M, P, M);
    ConvertBaseTransitionMatrix(sv->Q, M, sv->nlags_encoded);
    FreeMatrix(M);
  } else {
    ProductMP(sv->Q, sv->Q, P);
    TransposeProductPM(sv->Q, P, sv->Q);
  }
  FreePermutation(P);

  // A swap can move a positive probability onto an entry restricted to zero, so the fit is
  // repeated; it also settles the final Q that the ancestors are built from.
  if (!Update_B_from_Q_SV(sv)) sv_Stop(stderr, "Swap(): Restrictions violated.\n");
  PropagateSwap_SV(sv);
}

void PropagateSwap_SV(TMarkovStateVariable *sv) {
  // The root is its own parent, which ends the walk. Going upward means each product is formed
  // from children already updated.
  for (; sv->parent != sv; sv = sv->parent) sv_FormKroneckerQ(sv->parent);
}

void PropagateTransitionMatrices_SV(TMarkovStateVariable *sv) {
  if (sv_IsTerminal(sv)) return;
  // Children come first because the product at this level is formed from their matrices.
  for (int c = sv->n_state_variables - 1; c >= 0; c--) PropagateTransitionMatrices_SV(sv->state_variable[c]);
  sv_FormKroneckerQ(sv);
}

double LogPrior_SV(TMarkovStateVariable *sv) {
  double log_prior = sv->LogPriorConstant, term, bound;
  for (int q = sv_Dim(sv->ba) - 1; q >= 0; q--) {
    TVector x = sv->ba[q], a = sv->Prior_ba[q];
    for (int k = x->n - 1; k >= 0; k--) {
      // A boundary value replaces the whole sum, including the constant; elements are scanned from
      // the last, so the first one met decides.
      if (!DirichletTerm(x->v[k], a->v[k], &term, &bound)) return bound;
      log_prior += term;
    }
  }
  return log_prior;
}

// Log density including its normalising constant: for Q = (0.5, 0.5) and A = (2, 2) it is log 6 +
// 2 log 0.5 = log 1.5.
double LogDirichlet_pdf(TVector Q, TVector A) {
  if (!Q || !A) {
    kb_Error(ERR_NULL_POINTER);
    return MSV_MINUS_INFINITY;
  }
  if (Q->n != A->n) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return MSV_MINUS_INFINITY;
  }
  double sum = 0.0, log_pdf = 0.0, term, bound;
  for (int i = A->n - 1; i >= 0; i--) {
    sum += A->v[i];
    log_pdf -= kb_log_gamma(A->v[i]);
    if (!DirichletTerm(Q->v[i], A->v[i], &term, &bound)) return bound;
    log_pdf += term;
  }
  return kb_log_gamma(sum) + log_pdf;
}

double LogIndependentDirichlet_pdf(TVector *Q, TVector *A) {
  if (!Q || !A) {
    kb_Error(ERR_NULL_POINTER);
    return MSV_MINUS_INFINITY;
  }
  // A may hold more vectors than Q; the extra ones are ignored.
  if (sv_Dim(A) < sv_Dim(Q)) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return MSV_MINUS_INFINITY;
  }
  double log_pdf = 0.0;
  for (int i = sv_Dim(Q) - 1; i >= 0; i--) log_pdf += LogDirichlet_pdf(Q[i], A[i]);
  return log_pdf;
}
