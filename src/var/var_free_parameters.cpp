// Maps between the free parameters (b0, b+, lambda, psi, zeta) and the coefficient
// columns, and the flat free-parameter vector of the VAR.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "error/allocate.h"
#include "error/error.h"
#include "matrix/matrix.h"
#include "switch/state_model.h"
#include "var/var_parameters.h"

namespace {

T_VAR_Parameters *Theta(TStateModel *model) { return static_cast<T_VAR_Parameters *>(model->theta); }

// The single definition of the vector's layout: visits the record's blocks in vector
// order, visit(elements, count, position); returns the total length. Part 3 (zeta) starts
// at the position returned by the first two parts.
enum Parts { kCoefficients = 1, kZeta = 2, kAll = 3 };

// The vector holds b0 by equation and state, then lambda and psi or else b+, then zeta. Counting,
// loading and saving all use this one walk, so a new order here changes them together. With two
// equations of dim_b0 2 and 3 and one coefficient state each, b0 takes positions 0 to 4 and the
// next block starts at 5.
template <class Visit>
int VisitFreeParameters(T_VAR_Parameters *p, int parts, Visit visit) {
  int pos = 0;
  if (parts & kCoefficients) {
    for (int j = 0; j < p->nvars; j++)
      for (int k = 0; k < p->n_coef_states[j]; k++) {
        visit(p->b0[j][k]->v, p->dim_b0[j], pos);
        pos += p->dim_b0[j];
      }
    // Under Orne-Kel b+ is a product of lambda and psi, so those two stand in the vector instead.
    // lambda starts at k = 1 because state 0 is fixed at ones.
    if (p->Specification & SPEC_ORN_KEL) {
      for (int j = 0; j < p->nvars; j++)
        for (int k = 1; k < p->n_coef_states[j]; k++) {
          visit(p->lambda[j][k]->v, p->nvars, pos);
          pos += p->nvars;
        }
      for (int j = 0; j < p->nvars; j++) {
        visit(p->psi[j]->v, p->psi[j]->n, pos);
        pos += p->psi[j]->n;
      }
    } else {
      for (int j = 0; j < p->nvars; j++)
        if (p->bplus[j])
          for (int k = 0; k < p->n_coef_states[j]; k++) {
            visit(p->bplus[j][k]->v, p->dim_bplus[j], pos);
            pos += p->dim_bplus[j];
          }
    }
  }
  if (parts & kZeta)
    for (int j = 0; j < p->nvars; j++) {
      // Element 0 is normalised to one and left out, so an equation with a single variance state
      // contributes a count of zero.
      visit(p->Zeta[j] + 1, p->n_var_states[j] - 1, pos);
      pos += p->n_var_states[j] - 1;
    }
  return pos;
}

void Ignore(double *, int, int) {}

}  // namespace

int NumberFreeParametersVAR(TStateModel *model) { return VisitFreeParameters(Theta(model), kAll, Ignore); }

int ZetaIndex(T_VAR_Parameters *p) { return VisitFreeParameters(p, kCoefficients, Ignore); }

int ZetaLength(T_VAR_Parameters *p) { return VisitFreeParameters(p, kZeta, Ignore); }

// The fixed elements are set first because the vector does not carry them. Then the order matters:
// b+ is needed for A+, and A+ also needs the new A0, so A0 is rebuilt before it. ThetaChanged
// comes last, when the whole record is consistent.
void FreeParametersToVAR(TStateModel *model, double *f) {
  T_VAR_Parameters *p = Theta(model);
  for (int j = p->nvars - 1; j >= 0; j--) {
    p->Zeta[j][0] = 1.0;
    if (p->Specification & SPEC_ORN_KEL) InitializeVector(p->lambda[j][0], 1.0);
  }
  VisitFreeParameters(p, kAll, [f](double *v, int n, int pos) {
    if (n > 0) std::memcpy(v, f + pos, n * sizeof(double));
  });
  if (p->Specification & SPEC_ORN_KEL) Update_bplus_from_lambda_psi(p);
  Update_A0_from_B0(p);
  Update_Aplus_from_bplus_A0(p);
  ThetaChanged(model);
}

void VARToFreeParameters(TStateModel *model, double *f) {
  VisitFreeParameters(Theta(model), kAll, [f](double *v, int n, int pos) {
    if (n > 0) std::memcpy(f + pos, v, n * sizeof(double));
  });
}

void Update_A0_from_B0(T_VAR_Parameters *p) {
  for (int j = p->nvars - 1; j >= 0; j--)
    for (int k = p->n_coef_states[j] - 1; k >= 0; k--) ProductMV(p->A0[j][k], p->U[j], p->b0[j][k]);
}

// a+ = V b+ - W a0, with a null V or W counting as zero; under the random-walk
// specification -W a0 is a0 added to the first nvars elements.
void Update_aplus_from_bplus_a0(int j, int k, T_VAR_Parameters *p) {
  TVector aplus = p->Aplus[j][k];
  const double *a0 = p->A0[j][k]->v;
  int npre = p->npre, nvars = p->nvars;
  if (p->IsIdentity_V[j])
    std::memcpy(aplus->v, p->bplus[j][k]->v, npre * sizeof(double));
  else if (p->V[j])
    ProductMV(aplus, p->V[j], p->bplus[j][k]);
  else
    InitializeVector(aplus, 0.0);
  TMatrix W = p->W[j];
  if (!W) return;
  if (p->Specification & SPEC_RANDOM_WALK) {
    // Here W is minus the identity in its first nvars rows and zero below, so the product is
    // skipped; npre must be at least nvars.
    for (int i = nvars - 1; i >= 0; i--) aplus->v[i] += a0[i];
  } else {
    for (int i = npre - 1; i >= 0; i--) {
      double w = 0.0;
      for (int m = nvars - 1; m >= 0; m--) w += W->M[i + m * npre] * a0[m];
      aplus->v[i] -= w;
    }
  }
}

void Update_Aplus_from_bplus_A0(T_VAR_Parameters *p) {
  for (int j = p->nvars - 1; j >= 0; j--)
    for (int k = p->n_coef_states[j] - 1; k >= 0; k--) Update_aplus_from_bplus_a0(j, k, p);
}

void Update_bplus_from_lambda_psi(T_VAR_Parameters *p) {
  // A call under another specification ends the process instead of returning an error.
  if (!(p->Specification & SPEC_ORN_KEL)) {
    std::fprintf(stderr, "Udate_psi_delta_to_bplus() called without Orne-Kel specification\n");
    std::exit(1);
  }
  int c = p->nvars * p->nlags;
  for (int j = p->nvars - 1; j >= 0; j--) {
    const double *psi = p->psi[j]->v;
    for (int k = p->n_coef_states[j] - 1; k >= 0; k--) {
      double *bplus = p->bplus[j][k]->v;
      const double *lambda = p->lambda[j][k]->v;
      bplus[c] = p->constant[j]->v[k];
      // Position m belongs to variable m % nvars, so one lambda scales that variable at all lags.
      // With nvars = 3, position 7 is variable 1 of the third lag and gets lambda[1] * psi[7].
      for (int m = c - 1; m >= 0; m--) bplus[m] = lambda[m % p->nvars] * psi[m];
    }
  }
}

void Update_b0_bplus_from_A0_Aplus(T_VAR_Parameters *p) {
  int npre = p->npre, nvars = p->nvars;
  std::vector<double> work;
  if (!kb_Allocate(work, npre)) return;
  for (int j = nvars - 1; j >= 0; j--)
    for (int k = p->n_coef_states[j] - 1; k >= 0; k--) {
      // U'a0 undoes a0 = U b0 exactly when the columns of U are orthonormal; an a0 outside their
      // span is projected onto it.
      ProductVM(p->b0[j][k], p->A0[j][k], p->U[j]);
      if (!p->bplus[j]) continue;
      const double *a0 = p->A0[j][k]->v, *aplus = p->Aplus[j][k]->v;
      double *bplus = p->bplus[j][k]->v;
      if (p->Specification & SPEC_ORN_KEL) {
        for (int m = npre - 1; m >= nvars; m--) bplus[m] = aplus[m];
        // Orne-Kel has no restriction matrix to apply: a+ is b+ with a0 added to its first nvars
        // elements, so subtracting a0 recovers b+.
        for (int m = nvars - 1; m >= 0; m--) bplus[m] = aplus[m] - a0[m];
        continue;
      }
      // b+ = V'(a+ + W a0)
      TMatrix W = p->W[j], V = p->V[j];
      for (int i = npre - 1; i >= 0; i--) {
        double w = aplus[i];
        if (W)
          for (int m = nvars - 1; m >= 0; m--) w += W->M[i + m * npre] * a0[m];
        work[i] = w;
      }
      for (int c = V->ncols - 1; c >= 0; c--) {
        double sum = 0.0;
        for (int i = npre - 1; i >= 0; i--) sum += V->M[i + c * npre] * work[i];
        bplus[c] = sum;
      }
    }
}

void Update_lambda_psi_from_bplus(T_VAR_Parameters *p) {
  int nvars = p->nvars, c = nvars * p->nlags;
  for (int j = nvars - 1; j >= 0; j--) {
    double *psi = p->psi[j]->v, *constant = p->constant[j]->v;
    const double *b = p->bplus[j][0]->v;
    // State 0 has lambda equal to one, so its b+ is psi itself. This must precede the loop over
    // the other states, which divides by psi.
    for (int m = c - 1; m >= 0; m--) psi[m] = b[m];
    constant[0] = b[c];
    InitializeVector(p->lambda[j][0], 1.0);
    for (int k = p->n_coef_states[j] - 1; k >= 1; k--) {
      b = p->bplus[j][k]->v;
      double *lambda = p->lambda[j][k]->v;
      constant[k] = b[c];
      for (int i = nvars - 1; i >= 0; i--) {
        if (p->nlags == 0) {  // no lag coefficient to scale
          lambda[i] = 1.0;
          continue;
        }
        // The ratio is taken at the lag where psi is largest in absolute value, which keeps the
        // divisor away from zero. With nvars = 2, nlags = 3 and i = 1 the candidates are 5, 3 and
        // 1; if psi there is 0.1, -0.8 and 0.4, position 3 is used, and b = -0.4 gives lambda =
        // 0.5.
        int best = i + (p->nlags - 1) * nvars;
        for (int m = best - nvars; m >= 0; m -= nvars)
          if (std::fabs(psi[m]) > std::fabs(psi[best])) best = m;
        lambda[i] = (psi[best] == 0.0 || std::isnan(psi[best])) ? 0.0 : b[best] / psi[best];
      }
    }
  }
}
