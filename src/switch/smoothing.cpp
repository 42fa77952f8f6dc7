// Smoothed and path probabilities from the forward recursion's filtered and predicted
// distributions, ergodic distributions from the singular-value decomposition of P - I, and
// sums of numbers held as logarithms.
#include "switch/smoothing.h"

#include <cmath>
#include <cstdio>

#include "arrays/array.h"
#include "error/error.h"
#include "error/messages.h"
#include "matrix/decompositions.h"
#include "matrix/matrix.h"
#include "switch/framework_util.h"

namespace {

const double kSmallSingularValue = MSV_ERGODIC_TOLERANCE;

// The log of a probability, the framework's log of zero for 0 (or anything not positive).
double LogProbability(double p) { return p > 0.0 ? std::log(p) : MSV_MINUS_INFINITY; }

// A = P - I for a square P; null (ERR_NULL_POINTER or ERR_NOT_CONFORMABLE) otherwise.
TMatrix MinusIdentity(TMatrix P) {
  if (!P) {
    kb_Error(ERR_NULL_POINTER);
    return nullptr;
  }
  if (P->nrows != P->ncols) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return nullptr;
  }
  TMatrix A = EquateMatrix(nullptr, P);
  if (A)
    for (int i = P->nrows - 1; i >= 0; i--) sv_At(A, i, i) -= 1.0;
  return A;
}

// Keeps the elements of v of one sign (positive: those not negative) and divides by their sum.
double SignPartSum(TVector v, bool positive) {
  double s = 0.0;
  for (int i = v->n - 1; i >= 0; i--) {
    if (positive ? v->v[i] < 0.0 : v->v[i] > 0.0) v->v[i] = 0.0;
    s += v->v[i];
  }
  return s;
}

}  // namespace

TVector ProbabilityStateGivenAllData(TVector S, int s, TStateModel *model) {
  TMarkovStateVariable *sv = model->sv;
  int n = sv->nstates, T = sv->nobs;
  if (s < 0 || s >= n) {
    kb_Error(ERR_ARGUMENT);
    return nullptr;
  }
  if (S && S->n != T + 1) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return nullptr;
  }
  if (!model->ValidForwardRecursion) ForwardRecursion(model);

  TVector p = CreateVector(n), q = CreateVector(n), made = S ? nullptr : CreateVector(T + 1);
  if (!p || !q || (!S && !made)) {
    FreeVector(p);
    FreeVector(q);
    FreeVector(made);
    return nullptr;
  }
  if (!S) S = made;

  // p is the smoothed distribution at t + 1 and q that at t. A state k that cannot be
  // reached at t + 1 (Z[t+1][k] = 0) has no mass to hand back: its terms are 0.
  EquateVector(p, model->V[T]);
  S->v[T] = p->v[s];
  for (int t = T - 1; t >= 0; t--) {
    const double *v = model->V[t]->v, *z = model->Z[t + 1]->v;
    for (int i = n - 1; i >= 0; i--) {
      double sum = 0.0;
      for (int k = n - 1; k >= 0; k--)
        if (z[k] != 0.0) sum += p->v[k] * sv_At(sv->Q, k, i) * v[i] / z[k];
      q->v[i] = sum;
    }
    TVector swap = p;
    p = q;
    q = swap;
    S->v[t] = p->v[s];
  }
  FreeVector(p);
  FreeVector(q);
  return S;
}

double LogConditionalProbabilityStates(int *S, TStateModel *model) {
  if (!model->ValidTransitionMatrix) return 0.0;
  TMarkovStateVariable *sv = model->sv;
  if (!sv_ValidPath(S, sv)) return MSV_MINUS_INFINITY;
  if (!model->ValidForwardRecursion) ForwardRecursion(model);

  int T = sv->nobs;
  if (!(model->V[T]->v[S[T]] > 0.0)) return MSV_MINUS_INFINITY;
  double r = std::log(model->V[T]->v[S[T]]);
  for (int t = T - 1; t >= 0; t--) {
    double z = model->Z[t + 1]->v[S[t + 1]];
    double p = z > 0.0 ? sv_At(sv->Q, S[t + 1], S[t]) * model->V[t]->v[S[t]] / z : 0.0;
    if (!(p > 0.0)) return MSV_MINUS_INFINITY;
    r += std::log(p);
  }
  return r;
}

double LogConditionalPrior_S(TStateModel *model) {
  TMarkovStateVariable *sv = model->sv;
  if (!sv_ValidPath(sv->S, sv)) return MSV_MINUS_INFINITY;
  double r = -std::log(static_cast<double>(sv->nstates));
  for (int t = sv->nobs; t >= 1; t--) {
    double p = LogProbability(sv_At(sv->Q, sv->S[t], sv->S[t - 1]));
    if (p == MSV_MINUS_INFINITY) return p;
    r += p;
  }
  return r;
}

TVector Ergodic_SVD(TVector v, TMatrix P) {
  if (P && v && P->nrows == P->ncols && v->n != P->nrows) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return nullptr;
  }
  TMatrix A = MinusIdentity(P);
  if (!A) return nullptr;
  int n = P->nrows;
  TVector made = v ? nullptr : CreateVector(n), d = v ? v : made;
  TMatrix U = CreateMatrix(n, n), W = CreateMatrix(n, n);
  bool ok = d && U && W && SVD(U, d, W, A);

  int c = -1, small = 0;
  if (ok) {
    // A NaN singular value counts as small.
    auto is_small = [](double x) { return !(x >= kSmallSingularValue); };
    if (is_small(d->v[0])) {
      small = 1;
      c = 0;
    }
    for (int k = n - 1; k >= 1; k--)
      if (is_small(d->v[k])) {
        small++;
        if (c < 0 || d->v[k] < d->v[c]) c = k;
      }
    ok = small == 1;
  }
  if (ok) {
    ColumnVector(d, W, c);
    double sum = 0.0;
    for (int i = n - 1; i >= 0; i--) sum += d->v[i];
    double s = SignPartSum(d, sum > 0.0);
    ProductSV(d, 1.0 / s, d);
  }
  FreeMatrix(A);
  FreeMatrix(U);
  FreeMatrix(W);
  if (ok) return d;
  FreeVector(made);
  return nullptr;
}

TVector *ErgodicAll_SVD(TMatrix P) {
  TMatrix A = MinusIdentity(P);
  if (!A) return nullptr;
  int n = P->nrows;
  TVector d = CreateVector(n);
  TMatrix U = CreateMatrix(n, n), W = CreateMatrix(n, n);
  TVector *result = nullptr;

  if (d && U && W && SVD(U, d, W, A)) {
    // Each null singular vector of P - I contributes its positive and its negative part.
    auto has_part = [W](int k, bool positive) {
      for (int i = W->nrows - 1; i >= 0; i--)
        if (positive ? sv_At(W, i, k) > kSmallSingularValue : sv_At(W, i, k) < -kSmallSingularValue) return true;
      return false;
    };
    int count = 0;
    for (int k = n - 1; k >= 0; k--)
      if (d->v[k] < kSmallSingularValue) count += has_part(k, true) + has_part(k, false);
    if (count > 0 && (result = static_cast<TVector *>(kb_CreateArray(&kb_VectorSpecs, count)))) {
      int m = 0;
      for (int k = n - 1; k >= 0 && result; k--) {
        if (!(d->v[k] < kSmallSingularValue)) continue;
        for (int positive = 1; positive >= 0 && result; positive--) {
          if (!has_part(k, positive)) continue;
          TVector part = ColumnVector(nullptr, W, k);
          if (!part) {
            kb_FreeArray(result);
            result = nullptr;
            break;
          }
          double s = SignPartSum(part, positive);
          if (positive ? s < kSmallSingularValue : s > -kSmallSingularValue) {
            printf(positive ? "Sum is not positive %le\n" : "Sum is not negative %le\n", s);
            fflush(stdout);
            msv_messages::AwaitKey();
          }
          ProductSV(part, 1.0 / s, part);
          result[m++] = part;
        }
      }
    }
  }
  FreeVector(d);
  FreeMatrix(U);
  FreeMatrix(W);
  FreeMatrix(A);
  return result;
}

double AddLogs(double a, double b) {
  if (a > b) return a + std::log(std::exp(b - a) + 1.0);
  if (a < b) return b + std::log(std::exp(a - b) + 1.0);
  // Equal exponents, the log of zero included (b - a would be NaN for two infinities).
  if (a == b) return b + std::log(2.0);
  return a + b;  // a NaN
}

double AddScaledLogs(double x, double a, double y, double b) {
  if (a > b) return a + std::log(x + y * std::exp(b - a));
  if (a < b) return b + std::log(x * std::exp(a - b) + y);
  if (a == b) return b + std::log(x + y);
  return a + b;  // a NaN
}
