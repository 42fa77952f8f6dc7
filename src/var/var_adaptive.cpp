// Adaptive search for the Metropolis jump scales of the A0 columns: windows of sweeps measure
// the acceptance ratio of each scale, a bracket around the target ratio 0.35 is found and
// bisected with windows that double in length.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "arrays/array.h"
#include "error/error.h"
#include "switch/dirichlet.h"
#include "switch/draws.h"
#include "var/var_draws.h"

namespace {

const double kTargetRatio = 0.35;
const double kLogTargetRatio = -1.0498221244987;  // ln 0.35
// Where ln 0.35 / ln r reaches 5 and 0.2: the bounds on one step of the scale.
const double kHighestRatio = 0.81061308309895;
const double kLowestRatio = 0.0052521875;

TAdaptive *NewRecord(int period, double scale) {
  TAdaptive *A = static_cast<TAdaptive *>(std::malloc(sizeof(TAdaptive)));
  if (!A) return nullptr;
  A->begin_jump_ratio = 0;
  A->iterations = A->end_iteration_count = period;
  A->best_scale = scale;
  A->low_scale = A->low_jump_ratio = A->high_scale = A->high_jump_ratio = -1.0;
  return A;
}

// The scale for the next window, once the window of A ends with ratio r at scale s.
double NextScale(TAdaptive *A, double r, double s) {
  if (r >= kTargetRatio) {
    A->high_scale = s;
    A->high_jump_ratio = r;
  } else {
    A->low_scale = s;
    A->low_jump_ratio = r;
  }
  double next;
  if (A->low_jump_ratio < 0.0) {  // no ratio below the target yet: grow
    A->best_scale = A->high_scale;
    if (A->low_scale >= 0.0) {
      next = A->low_scale;
      A->low_scale = -1.0;
    } else {
      next = A->high_scale * (r > kHighestRatio ? 5.0 : kLogTargetRatio / std::log(r));
    }
  } else if (A->high_jump_ratio < 0.0) {  // no ratio at or above the target yet: shrink
    A->best_scale = A->low_scale;
    if (A->high_scale >= 0.0) {
      next = A->high_scale;
      A->high_scale = -1.0;
    } else {
      next = A->low_scale * (r < kLowestRatio ? 0.2 : kLogTargetRatio / std::log(r));
    }
  } else {  // bracketed: bisect and measure longer
    next = A->best_scale = 0.5 * (A->low_scale + A->high_scale);
    A->iterations *= 2;
    A->low_jump_ratio = A->high_jump_ratio = -1.0;
  }
  return next;
}

}  // namespace

void AdaptiveMetropolisScale(TStateModel *model, int iterations, int period, int verbose, FILE *f_posterior) {
  if (period < 1) {
    kb_Error(ERR_ARGUMENT);
    return;
  }
  T_VAR_Parameters *p = static_cast<T_VAR_Parameters *>(model->theta);
  ResetMetropolisInformation(p);
  TAdaptive ***table = static_cast<TAdaptive ***>(kb_CreateArray(&kb_ArraySpecs, p->nvars));
  if (!table) {
    kb_Error(ERR_OUT_OF_MEMORY);
    return;
  }
  for (int j = p->nvars - 1; j >= 0; j--) {
    table[j] = static_cast<TAdaptive **>(
        kb_CreateArray(CreateArraySpecification_pointer(std::free), p->n_coef_states[j]));
    if (!table[j]) {
      kb_FreeArray(table);
      kb_Error(ERR_OUT_OF_MEMORY);
      return;
    }
    for (int k = p->n_coef_states[j] - 1; k >= 0; k--)
      if (!(table[j][k] = NewRecord(period, p->A0_Metropolis_Scale[j][k]))) {
        kb_FreeArray(table);
        kb_Error(ERR_OUT_OF_MEMORY);
        return;
      }
  }

  time_t begin = 0;
  if (verbose) {
    printf("Beginning adaptive burn in -- %d iterations.\n", iterations);
    begin = time(nullptr);
  }
  for (int it = 1; it <= iterations; it++) {
    DrawAll(model);
    if (it % period != 0) continue;

    if (f_posterior)
      fprintf(f_posterior, "%le\n",
              LogLikelihood_StatesIntegratedOut(model) + model->routines->pLogPrior(model) + LogPrior_SV(model->sv));
    if (verbose)
      printf("%d iterations completed out of %d - elapsed time: %d seconds\n", it, iterations,
             static_cast<int>(time(nullptr) - begin));
    for (int j = p->nvars - 1; j >= 0; j--)
      for (int k = p->n_coef_states[j] - 1; k >= 0; k--) {
        TAdaptive *A = table[j][k];
        int J = p->A0_Metropolis_Jumps[j][k];
        double s = p->A0_Metropolis_Scale[j][k];
        if (it == A->end_iteration_count) {
          double r = static_cast<double>(J - A->begin_jump_ratio) / A->iterations;
          double next = NextScale(A, r, s);
          if (verbose) printf("col: %d  state: %d  (%d %lf %lf %lf)\n", j + 1, k + 1, J, r, s, next);
          A->begin_jump_ratio = J;
          A->end_iteration_count += A->iterations;
          p->A0_Metropolis_Scale[j][k] = next;
        } else if (verbose) {
          double so_far = static_cast<double>(J - A->begin_jump_ratio) / (it + A->iterations - A->end_iteration_count);
          printf("col: %d  state: %d  (%d %lf %lf -)\n", j + 1, k + 1, J, so_far, s);
        }
      }
    if (verbose) printf("\n");
  }

  for (int j = p->nvars - 1; j >= 0; j--)
    for (int k = p->n_coef_states[j] - 1; k >= 0; k--) p->A0_Metropolis_Scale[j][k] = table[j][k]->best_scale;
  ResetMetropolisInformation(p);
  kb_FreeArray(table);
}
