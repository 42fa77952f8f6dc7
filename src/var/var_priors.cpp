// Priors of the VAR's free parameters: gamma on the precision scales zeta[j][1..], normal
// with mean 0 on b0, b+ (or lambda and psi under Orne-Kel); their precisions, the
// normalising constant and the log prior density.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "arrays/array.h"
#include "error/error.h"
#include "matrix/decompositions.h"
#include "matrix/matrix.h"
#include "matrix/random.h"
#include "var/var_parameters.h"
#include "var/var_tables.h"

using var_tables::Length;
using var_tables::kLog2Pi;
using var_tables::Positive;

namespace {

// n_A0_states / n_coef_states[j], rounded toward zero.
double PrecisionMultiplier(const T_VAR_Parameters *p, int j) {
  // Both operands are integers, so the quotient is truncated before the cast: 6 A0 states over 4
  // coefficient states give 1.0, not 1.5. A quotient of 0 would wipe out the precision it scales,
  // so an equation needs no more coefficient states than there are A0 states.
  return static_cast<double>(p->n_A0_states / p->n_coef_states[j]);
}

bool MatrixArrayOfSize(TMatrix *A, int n, int rows, int cols) {
  // Length is taken only once the array is known to exist, and a null element counts as a wrong
  // size, so later loops may dereference each A[j].
  if (!A || Length(A) != n) return false;
  for (int j = 0; j < n; j++)
    if (!A[j] || A[j]->nrows != rows || A[j]->ncols != cols) return false;
  return true;
}

// Sizes of the prior arguments, and gamma parameters that are positive wherever an
// equation has free precision scales.
bool ValidPriorArguments(const T_VAR_Parameters *p, TMatrix *A0_prior, TMatrix *Aplus_prior, TVector a,
                         TVector b) {
  if (!A0_prior || !Aplus_prior || !a || !b) {
    kb_Error(ERR_NULL_POINTER);
    return false;
  }
  if (!MatrixArrayOfSize(A0_prior, p->nvars, p->nvars, p->nvars) ||
      !MatrixArrayOfSize(Aplus_prior, p->nvars, p->npre, p->npre) || a->n != p->nvars || b->n != p->nvars) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return false;
  }
  // An equation with a single variance state has no free precision scale, so its pair of gamma
  // parameters is not looked at. The test also refuses NaN.
  for (int j = p->nvars - 1; j >= 0; j--)
    if (p->n_var_states[j] > 1 && !(Positive(a->v[j]) && Positive(b->v[j]))) {
      kb_Error(ERR_ARGUMENT);
      return false;
    }
  return true;
}

// q R' inv(Var) R, or null (with ERR_NULL_POINTER after the inverse's own error).
TMatrix RestrictedPrecision(TMatrix R, TMatrix Var, double q) {
  // A null R skips the inversion and leaves S null, so both failures end in the same branch below.
  TMatrix S = R ? Inverse_LU(nullptr, Var) : nullptr;
  if (!S) {
    kb_Error(ERR_NULL_POINTER);
    return nullptr;
  }
  // With R of size m x r, S R is m x r and R' (S R) is r x r, so the result has the size of the
  // free parameters, not of the full column.
  TMatrix SR = ProductMM(nullptr, S, R);
  TMatrix P = TransposeProductMM(nullptr, R, SR);
  ProductSM(P, q, P);
  FreeMatrix(SR);
  FreeMatrix(S);
  return P;
}

TMatrix *CopyMatrixArray(TMatrix *A) { return static_cast<TMatrix *>(kb_CopyArray(nullptr, A)); }

// The new value is already built when this runs, because arguments are evaluated before the call.
// That is what lets a caller pass a copy made from the very field being replaced.
void ReplaceMatrixArray(TMatrix **field, TMatrix *value) {
  kb_FreeArray(*field);
  *field = value;
}

void ReplaceVector(TVector *field, TVector value) {
  FreeVector(*field);
  *field = value;
}

// Orne-Kel precision of psi[j]: the sum over the A0 states a of M_a' inv(Aplus_prior) M_a,
// M_a passing the lag coefficients through and picking the constant of a's coefficient state.
TMatrix PsiPrecision(const T_VAR_Parameters *p, int j, TMatrix S) {
  // The lag coefficients are shared by the states and each coefficient state adds its own
  // constant. With npre = 5 and 2 coefficient states d is 6: columns 0 to 3 are lags, 4 and 5 the
  // constants.
  int npre = p->npre, d = npre - 1 + p->n_coef_states[j];
  TMatrix V = p->V[j];
  TMatrix P = InitializeMatrix(CreateMatrix(d, d), 0.0), M = CreateMatrix(npre, d);
  TMatrix SM = CreateMatrix(npre, d), term = CreateMatrix(d, d);
  // A0 states that share a coefficient state add the same term again, so a constant is weighted by
  // the number of A0 states that use it.
  for (int a = p->n_A0_states - 1; a >= 0; a--) {
    InitializeMatrix(M, 0.0);
    for (int c = npre - 2; c >= 0; c--)
      for (int i = npre - 1; i >= 0; i--) M->M[i + c * npre] = V->M[i + c * npre];
    // Storage is by column, so entry (i, c) sits at i + c * npre. The last column of V moves to
    // the constant of this state's coefficient state; the other constant columns stay zero from
    // the reset above.
    int c = npre - 1 + p->A0_column_states[j][a];
    for (int i = npre - 1; i >= 0; i--) M->M[i + c * npre] = V->M[i + (npre - 1) * npre];
    ProductMM(SM, S, M);
    TransposeProductMM(term, M, SM);
    AddMM(P, P, term);
  }
  FreeMatrix(term);
  FreeMatrix(SM);
  FreeMatrix(M);
  return P;
}

}  // namespace

void SetPriors_VAR(T_VAR_Parameters *theta, TMatrix *A0_prior, TMatrix *Aplus_prior, TVector zeta_a_prior,
                   TVector zeta_b_prior) {
  T_VAR_Parameters *p = theta;
  // A refused argument returns before any field is touched, so the previous priors stay in force.
  if (!ValidPriorArguments(p, A0_prior, Aplus_prior, zeta_a_prior, zeta_b_prior)) return;
  // Each copy is complete before the old field is freed, so A0_prior may be p->A0_prior itself.
  // After this line such an argument points to freed memory.
  ReplaceMatrixArray(&p->A0_prior, CopyMatrixArray(A0_prior));
  ReplaceMatrixArray(&p->Aplus_prior, CopyMatrixArray(Aplus_prior));
  ReplaceVector(&p->zeta_a_prior, EquateVector(nullptr, zeta_a_prior));
  ReplaceVector(&p->zeta_b_prior, EquateVector(nullptr, zeta_b_prior));
  ReplaceVector(&p->inverse_zeta_b_prior, CreateVector(p->nvars));
  // From here on only the record's copies: the arguments may have been the old fields.
  for (int j = p->nvars - 1; j >= 0; j--) p->inverse_zeta_b_prior->v[j] = 1.0 / p->zeta_b_prior->v[j];

  ReplaceMatrixArray(&p->inverse_b0_prior, var_tables::CreateMatrixArray(p->nvars));
  for (int j = p->nvars - 1; j >= 0; j--)
    p->inverse_b0_prior[j] = RestrictedPrecision(p->U[j], p->A0_prior[j], PrecisionMultiplier(p, j));

  // Entries start null, and an equation without V keeps its null.
  ReplaceMatrixArray(&p->inverse_bplus_prior, var_tables::CreateMatrixArray(p->nvars));
  for (int j = p->nvars - 1; j >= 0; j--)
    if (p->V[j])
      p->inverse_bplus_prior[j] = RestrictedPrecision(p->V[j], p->Aplus_prior[j], PrecisionMultiplier(p, j));

  // This must come last, since it reads the gamma parameters and the precisions stored above.
  SetLogPriorConstant_VAR(p);
}

void SetPriors_VAR_OrneKel(T_VAR_Parameters *theta, TMatrix *A0_prior, TMatrix *Aplus_prior, TVector zeta_a_prior,
                           TVector zeta_b_prior, double lambda_prior) {
  T_VAR_Parameters *p = theta;
  if (!(p->Specification & SPEC_ORN_KEL)) {
    std::printf("Error SetPriors_VAR_OrneKel(): specification flag not set to SPEC_ORN_KEL\n");
    std::exit(1);
  }
  if (!ValidPriorArguments(p, A0_prior, Aplus_prior, zeta_a_prior, zeta_b_prior)) return;
  // The variance of lambda matters only when some equation has more than one coefficient state;
  // otherwise whatever value is passed is accepted.
  for (int j = p->nvars - 1; j >= 0; j--)
    if (p->n_coef_states[j] > 1 && !Positive(lambda_prior)) {
      kb_Error(ERR_ARGUMENT);
      return;
    }
  p->lambda_prior = lambda_prior;
  p->inverse_lambda_prior = 1.0 / lambda_prior;

  // The psi precisions are built before SetPriors_VAR runs, for two reasons: that call may free
  // the arrays these arguments point to, and it ends by computing the constant, which reads
  // inverse_psi_prior and lambda_prior.
  ReplaceMatrixArray(&p->inverse_psi_prior, var_tables::CreateMatrixArray(p->nvars));
  for (int j = p->nvars - 1; j >= 0; j--) {
    TMatrix S = Inverse_LU(nullptr, Aplus_prior[j]);
    if (!S) {
      kb_Error(ERR_NULL_POINTER);
      // The entry of this equation stays null and the other equations are still processed.
      continue;
    }
    p->inverse_psi_prior[j] = PsiPrecision(p, j, S);
    FreeMatrix(S);
  }
  SetPriors_VAR(p, A0_prior, Aplus_prior, zeta_a_prior, zeta_b_prior);
}

void SetLogPriorConstant_VAR(T_VAR_Parameters *p) {
  double c = 0.0;
  for (int j = p->nvars - 1; j >= 0; j--) {
    if (p->n_var_states[j] > 1) {
      double a = p->zeta_a_prior->v[j], b = p->zeta_b_prior->v[j];
      // One gamma constant, a ln b - ln Gamma(a), for each free scale. With 3 variance states, a =
      // 1 and b = 2 this adds 2 * ln 2, about 1.386.
      c += (p->n_var_states[j] - 1) * (a * std::log(b) - kb_log_gamma(a));
    }
    // A normal with precision P in n dimensions has the log constant (ln|P| - n ln 2 pi) / 2,
    // counted once per coefficient state. For n = 1 and P = 4 that is (1.386 - 1.838) / 2, about
    // -0.226.
    c += 0.5 * p->n_coef_states[j] * (LogAbsDeterminant_LU(p->inverse_b0_prior[j]) - p->dim_b0[j] * kLog2Pi);
    if (p->Specification & SPEC_ORN_KEL) {
      // Without a free lambda the term is zero; the prior variance may then be any value.
      if (p->n_coef_states[j] > 1)
        c -= 0.5 * p->nvars * (p->n_coef_states[j] - 1) * (std::log(p->lambda_prior) + kLog2Pi);
      // There is one psi vector per equation, holding the constants of all its states, so this
      // term is not multiplied by the number of coefficient states.
      c += 0.5 * (LogAbsDeterminant_LU(p->inverse_psi_prior[j]) - (p->npre - 1 + p->n_coef_states[j]) * kLog2Pi);
    } else if (p->bplus[j]) {
      c += 0.5 * p->n_coef_states[j] *
           (LogAbsDeterminant_LU(p->inverse_bplus_prior[j]) - p->dim_bplus[j] * kLog2Pi);
    }
  }
  p->log_prior_constant = c;
}

double LogPrior_VAR(TStateModel *model) {
  T_VAR_Parameters *p = static_cast<T_VAR_Parameters *>(model->theta);
  if (!p->inverse_b0_prior) {  // priors never set
    kb_Error(ERR_NULL_POINTER);
    return -DBL_MAX;
  }
  double log_prior = 0.0;
  for (int j = p->nvars - 1; j >= 0; j--) {
    double a = p->zeta_a_prior->v[j], b = p->zeta_b_prior->v[j];
    // The loop stops at 1 because the scale of state 0 is not a free parameter and carries no
    // density.
    for (int k = p->n_var_states[j] - 1; k >= 1; k--) {
      double zeta = p->Zeta[j][k];
      if (!Positive(zeta)) return -DBL_MAX;  // outside the support of the gamma prior
      // Here b acts as a rate, in agreement with the a ln b term of the constant.
      log_prior += (a - 1.0) * std::log(zeta) - b * zeta;
    }
    for (int k = p->n_coef_states[j] - 1; k >= 0; k--)
      log_prior -= 0.5 * InnerProductSymmetric(p->b0[j][k], p->inverse_b0_prior[j]);
    if (p->Specification & SPEC_ORN_KEL) {
      if (p->n_coef_states[j] > 1) {
        double sum = 0.0;
        // State 0 is left out as for the scales, matching the n_coef_states - 1 factor in the
        // constant.
        for (int k = p->n_coef_states[j] - 1; k >= 1; k--) {
          const TSdvector *lambda = p->lambda[j][k];
          for (int i = lambda->n - 1; i >= 0; i--) sum += lambda->v[i] * lambda->v[i];
        }
        log_prior -= 0.5 * p->inverse_lambda_prior * sum;
      }
      log_prior -= 0.5 * InnerProductSymmetric(p->psi[j], p->inverse_psi_prior[j]);
    } else if (p->bplus[j]) {
      for (int k = p->n_coef_states[j] - 1; k >= 0; k--)
        log_prior -= 0.5 * InnerProductSymmetric(p->bplus[j][k], p->inverse_bplus_prior[j]);
    }
  }
  return log_prior + p->log_prior_constant;
}

// Computes x'Sx from the diagonal and the entries above it, counting the latter twice, so an S
// that is not symmetric gives a wrong value without an error. For x = (1, 2) and S = [2 1; 1 3], m
// = 1 adds 2 * (2 * 1 + 2 * 3) = 16 and m = 0 adds 2, in total 18.
double InnerProductSymmetric(TVector x, TMatrix S) {
  if (!x || !S) {
    kb_Error(ERR_NULL_POINTER);
    return 0.0;
  }
  int n = x->n;
  if (S->nrows != n || S->ncols != n) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return 0.0;
  }
  double result = 0.0;
  for (int m = n - 1; m >= 0; m--) {
    double cross = 0.0;
    for (int i = m - 1; i >= 0; i--) cross += x->v[i] * S->M[i + m * n];
    result += x->v[m] * (2.0 * cross + x->v[m] * S->M[m + m * n]);
  }
  return result;
}

// Collects the part of the log normalising constant that comes from the state multipliers alone.
// Scaling an n x n precision by q multiplies its determinant by q to the power n, hence n ln q / 2
// per normal. With q = 2, 2 coefficient states and dim_b0 = 3 the first term is 3 ln 2, about
// 2.079.
double ComputeConstantOrneKel(TStateModel *model) {
  T_VAR_Parameters *p = static_cast<T_VAR_Parameters *>(model->theta);
  double c = 0.0;
  for (int j = p->nvars - 1; j >= 0; j--) {
    double log_q = std::log(PrecisionMultiplier(p, j));
    c += 0.5 * p->n_coef_states[j] * p->dim_b0[j] * log_q;
    if (!p->bplus[j]) continue;
    // In psi a constant gathers q terms, one per A0 state that uses it, while the npre - 1 lag
    // coefficients gather a term from each A0 state, hence the two different logarithms.
    if (p->Specification & SPEC_ORN_KEL)
      c += 0.5 * (p->n_coef_states[j] * log_q + (p->npre - 1) * std::log(static_cast<double>(p->n_A0_states)));
    else
      c += 0.5 * p->n_coef_states[j] * p->dim_bplus[j] * log_q;
  }
  return c;
}
