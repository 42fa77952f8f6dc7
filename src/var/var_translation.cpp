// Per-equation state tables built from the Markov state-variable tree, and the one-state
// copy of a VAR model.
#include <cstdio>
#include <cstdlib>

#include "arrays/array.h"
#include "error/error.h"
#include "matrix/matrix.h"
#include "switch/state_model.h"
#include "switch/state_variable.h"
#include "var/var_parameters.h"
#include "var/var_tables.h"

using var_tables::Length;

// Searches the tree depth first for sv and appends its state as the next digit of a mixed-radix
// number. With idx = 1, a three-state sv and i = 2 the result is 1 * 3 + 2 = 5. A result of -1
// means that sv is not below top.
int IncrementIndex(int idx, int i, TMarkovStateVariable *top, TMarkovStateVariable *sv) {
  if (top == sv) return idx * sv->nstates + i;
  if (top->n_state_variables > 1)
    for (int c = 0; c < top->n_state_variables; c++) {
      // Index[i][c] turns state i of the parent into the state of child c, while idx passes down
      // unchanged until sv is found.
      int k = IncrementIndex(idx, top->Index[i][c], top->state_variable[c], sv);
      if (k >= 0) return k;
    }
  return -1;
}

int *CreateStateIndex(TMarkovStateVariable *top, TMarkovStateVariable **sv, int n) {
  int *index = static_cast<int *>(kb_CreateArray(&kb_IntSpecs, top->nstates));
  if (!index) {
    std::printf("CreateStateIndex():  Out of memory.\n");
    std::exit(1);
  }
  for (int i = top->nstates - 1; i >= 0; i--) {
    int k = 0;
    // The first variable listed is the most significant digit: states 1 of 2 and 2 of 3 give 1,
    // then 1 * 3 + 2 = 5. An empty list leaves k at 0, so all states share one index.
    for (int q = 0; q < n; q++)
      if ((k = IncrementIndex(k, i, top, sv[q])) < 0) {
        std::printf("CreateStateIndex():  Unable to find required state variable.\n");
        std::exit(1);
      }
    index[i] = k;
  }
  return index;
}

int **CreateTranslationMatrix(TMarkovStateVariable ***list, TMarkovStateVariable *sv) {
  int n = Length(list);
  int **states = static_cast<int **>(kb_CreateArray(&kb_ArraySpecs, n));
  if (!states) return nullptr;
  // A null list[i] has length 0 and therefore gives a row of zeros: that equation does not switch.
  for (int i = n - 1; i >= 0; i--) states[i] = CreateStateIndex(sv, list[i], Length(list[i]));
  return states;
}

int **CreateTranslationMatrix_Flat(int **states, TMarkovStateVariable *sv) {
  if (!states || !sv) {
    kb_Error(ERR_NULL_POINTER);
    return nullptr;
  }
  int rows = Length(states), m = sv->n_state_variables;
  // Rows may be longer than the number of state variables, but not shorter, since the loop below
  // reads m flags from each.
  for (int r = rows - 1; r >= 0; r--)
    if (Length(states[r]) < m) {
      kb_Error(ERR_NOT_CONFORMABLE);
      return nullptr;
    }
  int **table = static_cast<int **>(kb_CreateMultidimensionalArrayList_int(2, rows, sv->nstates));
  if (!table) return nullptr;
  for (int r = rows - 1; r >= 0; r--)
    for (int i = sv->nstates - 1; i >= 0; i--) {
      int k = 0;
      // Variables with a zero flag add no digit. With flags 1, 0, 1, sizes 2, 3, 2 and current
      // states 1, 2, 0, k goes from 1 to 1 * 2 + 0 = 2.
      for (int c = 0; c < m; c++)
        if (states[r][c]) k = k * sv->state_variable[c]->nstates + sv->Index[i][c];
      table[r][i] = k;
    }
  return table;
}

TStateModel *CreateConstantModel(TStateModel *model) {
  T_VAR_Parameters *p = static_cast<T_VAR_Parameters *>(model->theta);
  TMatrix prior = InitializeMatrix(CreateMatrix(1, 1), 1.0);
  TMarkovStateVariable *chain = CreateMarkovStateVariable_NoRestrictions(1, p->nobs, prior);
  FreeMatrix(prior);

  TMatrix Y = CreateMatrix(p->nobs, p->nvars), X = CreateMatrix(p->nobs, p->npre);
  // Observations are numbered from 1 in the record, while the matrices store them by column from
  // row 0, hence t - 1.
  for (int t = p->nobs; t >= 1; t--) {
    for (int i = p->nvars - 1; i >= 0; i--) Y->M[(t - 1) + i * p->nobs] = p->Y[t]->v[i];
    for (int i = p->npre - 1; i >= 0; i--) X->M[(t - 1) + i * p->nobs] = p->X[t]->v[i];
  }
  // One column of zeros per equation maps the single state to index 0; the same table serves as
  // coefficient and variance states.
  int **states = static_cast<int **>(kb_CreateMultidimensionalArrayList_int(2, p->nvars, 1));
  kb_InitializeArray_int(states, 0);
  // The predetermined variables left after the nvars * nlags lags are the exogenous ones, which is
  // the count passed here.
  T_VAR_Parameters *theta = CreateTheta_VAR(0, p->nvars, p->nlags, p->npre - p->nvars * p->nlags, 1, p->nobs,
                                            states, states, p->U, p->V, p->W, Y, X);
  kb_FreeArray(states);
  FreeMatrix(X);
  FreeMatrix(Y);
  return CreateStateModel_new(chain, CreateRoutines_VAR(), theta);
}
