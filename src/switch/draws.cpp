// Simulation draws of a Gibbs sampler over a state-space model: state paths, transition
// matrices and parameters, with the Dirichlet and discrete draws they rest on.
#include "switch/draws.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "arrays/array.h"
#include "error/allocate.h"
#include "error/error.h"
#include "matrix/matrix.h"
#include "matrix/random.h"
#include "switch/framework_util.h"

namespace {

// The tail-sum draw on w[0..n-1]: the first index s, from the last down, at which the sum of
// w[n-1..s] exceeds a uniform draw; 0 when none does.
int TailSumDraw(const double *w, int n) {
  double u = kb_uniform_rnd(), c = w[n - 1];
  if (c > u) return n - 1;
  for (int s = n - 2; s >= 1; s--)
    if ((c += w[s]) > u) return s;
  return 0;
}

// The counts of the path's transitions added to the prior parameters (with counts), then a
// Dirichlet draw of every vector of a terminal node and Q formed from them; a composite node
// draws its children and forms the Kronecker product.
void DrawTransitionMatrix_Node(TMarkovStateVariable *sv, bool with_counts) {
  if (!sv_IsTerminal(sv)) {
    for (int c = sv->n_state_variables - 1; c >= 0; c--) DrawTransitionMatrix_Node(sv->state_variable[c], with_counts);
    sv_FormKroneckerQ(sv);
    return;
  }
  EquateVector(sv->B, sv->Prior_B);
  if (with_counts)
    for (int t = sv->nobs; t >= 1; t--) {
      int k = sv->NonZeroIndex[sv->S[t]][sv->S[t - 1]];
      if (k >= 0) sv->B->v[k] += 1.0;
    }
  for (int q = sv_Dim(sv->b) - 1; q >= 0; q--)
    if (!DrawDirichletVector(sv->b[q], sv->b[q])) sv_Stop(stderr, "Error drawing Dirichlet vector\n");
  Update_Q_from_B_SV(sv);
}

// True when every terminal node under sv holds a path of its chain: the posterior counts
// index the restrictions with it. Checked for the whole tree before any node is drawn.
bool ValidTerminalPaths(const TMarkovStateVariable *sv) {
  if (sv_IsTerminal(sv)) return sv_ValidPath(sv->S, sv);
  for (int c = sv->n_state_variables - 1; c >= 0; c--)
    if (!ValidTerminalPaths(sv->state_variable[c])) return false;
  return true;
}

bool DrawTransitionMatrixFromPosterior(TMarkovStateVariable *sv) {
  if (!ValidTerminalPaths(sv)) return false;
  DrawTransitionMatrix_Node(sv, true);
  return true;
}

void TransitionMatrixDrawn(TStateModel *model) {
  model->ValidTransitionMatrix = 1;
  model->ValidForwardRecursion = 0;
}

}  // namespace

int DrawDiscrete(TVector p) {
  if (!p) {
    kb_Error(ERR_NULL_POINTER);
    return -1;
  }
  if (p->n < 1) {
    kb_Error(ERR_ARGUMENT);
    return -1;
  }
  return TailSumDraw(p->v, p->n);
}

TVector DrawDirichletVector(TVector Q, TVector A) {
  if (!A) {
    kb_Error(ERR_NULL_POINTER);
    return nullptr;
  }
  if (Q && Q->n != A->n) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return nullptr;
  }
  TVector made = Q ? nullptr : CreateVector(A->n);
  if (!Q && !(Q = made)) return nullptr;
  double s = 0.0;
  for (int i = A->n - 1; i >= 0; i--) s += (Q->v[i] = kb_gamma_rnd(A->v[i]));
  if (!(s > 0.0)) {
    FreeVector(made);
    return nullptr;
  }
  return ProductSV(Q, 1.0 / s, Q);
}

TVector *DrawIndependentDirichletVector(TVector *Q, TVector *A) {
  if (!A) {
    kb_Error(ERR_NULL_POINTER);
    return nullptr;
  }
  int n = sv_Dim(A);
  if (Q && sv_Dim(Q) != n) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return nullptr;
  }
  TVector *made = Q ? nullptr : static_cast<TVector *>(kb_CreateArray(&kb_VectorSpecs, n));
  if (!Q && !(Q = made)) return nullptr;
  for (int i = n - 1; i >= 0; i--) {
    TVector draw = DrawDirichletVector(Q[i], A[i]);
    if (!draw) {
      kb_FreeArray(made);
      return nullptr;
    }
    Q[i] = draw;
  }
  return Q;
}

void PropagateStates_SV(TMarkovStateVariable *sv) {
  if (sv_IsTerminal(sv) || !sv_ValidPath(sv->S, sv)) return;
  for (int t = sv->nobs; t >= 0; t--)
    for (int c = sv->n_state_variables - 1; c >= 0; c--) sv->SA[c][t] = sv->Index[sv->S[t]][c];
  for (int c = sv->n_state_variables - 1; c >= 0; c--) PropagateStates_SV(sv->state_variable[c]);
}

void DrawStates(TStateModel *model) {
  TMarkovStateVariable *sv = model->sv;
  int n = sv->nstates, T = sv->nobs;
  if (!model->ValidForwardRecursion) ForwardRecursion(model);

  // Backward: P(s_t = s | y_1..y_t, s_(t+1) = j) = V[t][s] Q(j, s) / Z[t+1][j].
  std::vector<double> w;
  if (!kb_Allocate(w, n)) return;
  sv->S[T] = TailSumDraw(model->V[T]->v, n);
  model->states_count[sv->S[T]]++;
  for (int t = T - 1; t >= 0; t--) {
    int j = sv->S[t + 1];
    double scale = 1.0 / model->Z[t + 1]->v[j];
    for (int s = n - 1; s >= 0; s--) w[s] = model->V[t]->v[s] * sv_At(sv->Q, j, s) * scale;
    sv->S[t] = TailSumDraw(w.data(), n);
    model->states_count[sv->S[t]]++;
  }
  PropagateStates_SV(sv);
  StatesChanged(model);
}

void DrawStatesFromTransitionMatrix_SV(TMarkovStateVariable *sv) {
  int n = sv->nstates;
  if (sv->UseErgodic) {
    TVector initial = Ergodic(nullptr, sv->Q);
    if (!initial) sv_Stop(stdout, "DrawStatesFromTransitionMatrix_SV():  Ergodic distribution does not exists.\n");
    sv->S[0] = TailSumDraw(initial->v, n);
    FreeVector(initial);
  } else {
    int s = static_cast<int>(std::floor(kb_uniform_rnd() * n));
    sv->S[0] = s < n ? s : n - 1;
  }
  for (int t = 1; t <= sv->nobs; t++) sv->S[t] = TailSumDraw(&sv_At(sv->Q, 0, sv->S[t - 1]), n);
  PropagateStates_SV(sv);
}

void DrawStatesFromTransitionMatrix(TStateModel *model) {
  DrawStatesFromTransitionMatrix_SV(model->sv);
  StatesChanged(model);
}

void DrawTransitionMatrix_SV(TMarkovStateVariable *sv) { DrawTransitionMatrixFromPosterior(sv); }

void DrawTransitionMatrixFromPrior_SV(TMarkovStateVariable *sv) { DrawTransitionMatrix_Node(sv, false); }

void DrawTransitionMatrix(TStateModel *model) {
  if (DrawTransitionMatrixFromPosterior(model->sv)) TransitionMatrixDrawn(model);
}

void DrawTransitionMatrixFromPrior(TStateModel *model) {
  DrawTransitionMatrixFromPrior_SV(model->sv);
  TransitionMatrixDrawn(model);
}

void DrawTheta(TStateModel *model) {
  if (!model->routines->pDrawParameters) {
    kb_Error(ERR_NULL_POINTER);  // a model without a parameter draw cannot be sampled
    return;
  }
  model->routines->pDrawParameters(model);
  ThetaChanged(model);
}

void DrawAll(TStateModel *model) {
  DrawStates(model);
  DrawTransitionMatrix(model);
  DrawTheta(model);
}
