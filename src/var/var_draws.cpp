// One Gibbs pass over the VAR parameters given the state path: precision scales from their
// gamma posterior, A0 columns by random-walk Metropolis, and the free parameters of A+ from
// their normal posterior; with the normal draws and quadratic forms they rest on.
#include "var/var_draws.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "arrays/array.h"
#include "error/allocate.h"
#include "error/error.h"
#include "matrix/decompositions.h"
#include "matrix/matrix.h"
#include "matrix/random.h"
#include "switch/framework_util.h"
#include "var/var_tables.h"

namespace {

T_VAR_Parameters *Theta(TStateModel *model) { return static_cast<T_VAR_Parameters *>(model->theta); }

double &At(TMatrix X, int i, int j) { return X->M[i + static_cast<size_t>(j) * X->nrows]; }

// An owning handle for a scratch record of one draw.
template <typename Record, void (*Release)(Record)>
struct Owned {
  // Code that needs the elements goes through x (g.x->v); the conversion operator lets the handle
  // itself be passed to the matrix routines. Copying is deleted so that one record never has two
  // handles releasing it.
  Record x;
  explicit Owned(Record r = nullptr) : x(r) {}
  ~Owned() { Release(x); }
  Owned(const Owned &) = delete;
  Owned &operator=(const Owned &) = delete;
  operator Record() const { return x; }
};
using Matrix = Owned<TMatrix, FreeMatrix>;
using Vector = Owned<TVector, FreeVector>;

// The state k is compared with the count of equation j, so j has to be tested first:
// n_coef_states[j] is read only for a valid j.
bool ValidColumn(const T_VAR_Parameters *p, int j, int k) {
  if (j < 0 || j >= p->nvars || k < 0 || k >= p->n_coef_states[j]) {
    kb_Error(ERR_ARGUMENT);
    return false;
  }
  return true;
}

// The zeta-weighted state sums of equation j and coefficient state k; a null destination is
// skipped.
void FormStateSums(const T_VAR_Parameters *p, int j, int k, TMatrix XXs, TMatrix XYs, TMatrix YYs) {
  // The destinations are cleared here, so scratch matrices can be reused from one (j, k) to the
  // next. XX, XY and YY must already match the state path, since nothing here refreshes them; the
  // draws call EnsureStateSums beforehand.
  if (XXs) InitializeMatrix(XXs, 0.0);
  if (XYs) InitializeMatrix(XYs, 0.0);
  if (YYs) InitializeMatrix(YYs, 0.0);
  for (int s = p->nstates - 1; s >= 0; s--)
    if (p->coef_states[j][s] == k) {
      double zeta = p->Zeta[j][p->var_states[j][s]];
      if (XXs) UpdateMS(XXs, p->XX[s], zeta);
      if (XYs) UpdateMS(XYs, p->XY[s], zeta);
      if (YYs) UpdateMS(YYs, p->YY[s], zeta);
    }
}

// XYs -= the first nvars columns of XXs: the random walk's W = -[I; 0] applied to XYs += XXs W.
void SubtractRandomWalk(TMatrix XYs, TMatrix XXs) {
  // XXs must be the sum formed with this XYs and still be free of any prior term.
  for (int c = XYs->ncols - 1; c >= 0; c--)
    for (int i = XYs->nrows - 1; i >= 0; i--) At(XYs, i, c) -= At(XXs, i, c);
}

// a0' YY a0 - 2 a+' XY a0 + a+' XX a+: the sum of squared residuals of Markov state s.
double StateResiduals(const T_VAR_Parameters *p, int s, TVector a0, TVector aplus) {
  // With a single observation y = 3, x = 1 and a0 = 1, a+ = 2 the terms are 9 - 12 + 4 = 1, which
  // is (3 - 2) squared. The residuals are unweighted; callers apply zeta themselves.
  return InnerProduct(a0, a0, p->YY[s]) - 2.0 * InnerProduct(aplus, a0, p->XY[s]) +
         InnerProduct(aplus, aplus, p->XX[s]);
}

void EnsureStateSums(TStateModel *model) {
  T_VAR_Parameters *p = Theta(model);
  if (!p->valid_state_dependent_fields) UpdateStateDependentFields(p, model->sv->S);
}

void EnsureLogDeterminants(T_VAR_Parameters *p) {
  if (!p->valid_log_abs_det_A0) ComputeLogAbsDetA0_All(p);
}

// zeta[j][v] for v >= 1 from n observations with the sum of squared residuals SSR. The rate
// is that of the log prior (zeta_b_prior), so the draw targets the posterior that the
// estimation maximises.
double DrawPrecisionScale(const T_VAR_Parameters *p, int j, double n, double SSR) {
  // A gamma draw of shape a + n/2 is divided by the rate SSR/2 + b. For a = 1, b = 1, n = 10 and
  // SSR = 8 that is a gamma(6) draw over 5, with mean 1.2. A variance state without observations
  // has n = SSR = 0 and is drawn from the prior.
  return kb_gamma_rnd(p->zeta_a_prior->v[j] + 0.5 * n) / (0.5 * SSR + p->zeta_b_prior->v[j]);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Linear-algebra helpers of the draws.

TMatrix MatrixInnerProductSymmetric(TMatrix X, TMatrix Y, TMatrix S) {
  // Forms Y' S Y in two products, with S Y in a scratch matrix. X may be null, in which case the
  // result is a new matrix that the caller owns.
  if (!Y || !S) {
    kb_Error(ERR_NULL_POINTER);
    return nullptr;
  }
  int m = Y->nrows, n = Y->ncols;
  if (S->nrows != m || S->ncols != m || (X && (X->nrows != n || X->ncols != n))) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return nullptr;
  }
  Matrix SY(ProductMM(nullptr, S, Y));
  if (!SY) return nullptr;
  TMatrix result = TransposeProductMM(X, Y, SY);
  if (result)  // exactly symmetric: the lower triangle mirrors the upper
    for (int c = n - 1; c >= 0; c--)
      for (int r = c + 1; r < n; r++) At(result, r, c) = At(result, c, r);
  return result;
}

// Computes x' S y column by column without assuming S(i,j) = S(j,i). Bad input is recorded and
// gives 0.0, which is also a possible result, so the return value alone doesn't reveal an error.
double InnerProductNonSymmetric(TVector x, TVector y, TMatrix S) {
  if (!x || !y || !S) {
    kb_Error(ERR_NULL_POINTER);
    return 0.0;
  }
  if (x->n != S->nrows || y->n != S->ncols) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return 0.0;
  }
  double r = 0.0;
  for (int c = S->ncols - 1; c >= 0; c--) {
    double column = 0.0;
    for (int i = S->nrows - 1; i >= 0; i--) column += x->v[i] * At(S, i, c);
    r += column * y->v[c];
  }
  return r;
}

// Draws from the normal with precision T'T and mean inv(T'T) b, without forming an inverse: solve
// with T', add standard normals, solve with T. For T = 2 and b = 4 the first solve gives 2, the
// noise makes it 2 + z, and the result is 1 + z/2, so the mean is 4/4 and the variance 1/4.
TVector DrawNormal_UpperTriangular(TVector x, TVector b, TMatrix T) {
  bool made = !x;
  TVector r = ProductInverseVU(x, b, T);  // inv(T') b
  if (!r) return nullptr;
  for (int i = r->n - 1; i >= 0; i--) r->v[i] += kb_gaussian_rnd();
  if (!InverseProductUV(r, T, r)) {
    // Only a vector made by this call is released; one passed in stays with the caller.
    if (made) FreeVector(r);
    return nullptr;
  }
  return r;
}

// S is the precision matrix and b the precision times the mean. If S has no Cholesky factor the
// function returns before x is touched, so a parameter vector passed as x keeps its previous
// value.
TVector DrawNormal_InverseVariance(TVector x, TVector b, TMatrix S) {
  Matrix T(CholeskyUT(nullptr, S));
  if (!T) return nullptr;
  return DrawNormal_UpperTriangular(x, b, T);
}

// Adds D' XX D for one coefficient state to the form in S. With n = 2, m = 3 and k = 1 there are c
// = 6 lag positions, the constant of state 1 sits at index 7, and S needs at least 8 rows.
TMatrix update_psi_quadratic_form(TMatrix S, int n, int m, int k, TVector lambda, TMatrix XX) {
  if (!S || !lambda || !XX) {
    kb_Error(ERR_NULL_POINTER);
    return nullptr;
  }
  // The sizes are compared in 64 bits: n m, or c + k, could wrap in int and pass.
  const long long lags = static_cast<long long>(n) * m;
  if (n < 1 || m < 0 || k < 0 || lambda->n != n || XX->nrows != lags + 1 || XX->ncols != lags + 1 ||
      S->nrows != S->ncols || S->nrows <= lags + k) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return nullptr;
  }
  const int c = static_cast<int>(lags);
  // D[i][i] = lambda[i mod n] for the lag positions i < c and D[c][c + k] = 1.
  const double *l = lambda->v;
  for (int b = c - 1; b >= 0; b--) {
    // The lag block is accumulated because all coefficient states share the lag part of psi. The
    // border and corner for the constant are assigned instead, as each k has a row and column of
    // its own.
    for (int a = c - 1; a >= 0; a--) At(S, a, b) += l[a % n] * l[b % n] * At(XX, a, b);
    At(S, c + k, b) = At(S, b, c + k) = l[b % n] * At(XX, b, c);
  }
  At(S, c + k, c + k) = At(XX, c, c);
  return S;
}

// Folds the lag positions of XX, weighted by psi, into an n x n form: position a belongs to
// variable a mod n. A 7 x 7 XX with m = 2 gives n = 3 and c = 6, and position 4 adds to row 1.
// Only the first c entries of psi are read, so it may carry constants after them.
TMatrix lambda_quadratic_form(TMatrix S, int m, TVector psi, TMatrix XX) {
  if (!psi || !XX) {
    kb_Error(ERR_NULL_POINTER);
    return nullptr;
  }
  // Without lags x_t is the constant alone: no lag position tells the order, S gives it.
  bool sized = m > 0 ? (XX->nrows - 1) % m == 0 && XX->nrows >= 1 + m : XX->nrows == 1 && S;
  if (m < 0 || XX->nrows != XX->ncols || !sized) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return nullptr;
  }
  int n = m > 0 ? (XX->nrows - 1) / m : S->nrows, c = n * m;
  if (psi->n < c || (S && (S->nrows != n || S->ncols != n))) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return nullptr;
  }
  if (!S && !(S = CreateMatrix(n, n))) return nullptr;
  InitializeMatrix(S, 0.0);
  for (int b = c - 1; b >= 0; b--)
    for (int a = c - 1; a >= 0; a--) At(S, a % n, b % n) += psi->v[a] * psi->v[b] * At(XX, a, b);
  return S;
}

// ---------------------------------------------------------------------------------------
// Precision scales.

void DrawZeta_DotProducts(TStateModel *model) {
  T_VAR_Parameters *p = Theta(model);
  const int *S = model->sv->S;
  if (!sv_ValidPath(S, model->sv)) return;
  // The residuals below are differences of stored products, so these must reflect the current A0
  // and A+.
  if (!p->valid_dot_products) ComputeDotProducts_All(p);
  for (int j = p->nvars - 1; j >= 0; j--) {
    std::vector<double> SSR, n;
    if (!kb_Allocate(SSR, p->n_var_states[j], 0.0) || !kb_Allocate(n, p->n_var_states[j], 0.0)) return;
    for (int t = p->nobs; t >= 1; t--) {
      int v = p->var_states[j][S[t]], k = p->coef_states[j][S[t]];
      double e = p->A0_dot_products[t][j][k] - p->Aplus_dot_products[t][j][k];
      SSR[v] += e * e;
      n[v] += 1.0;
    }
    // State 0 is left out of the draw and held at one: it fixes the unit in which the other scales
    // of the equation are measured.
    for (int v = p->n_var_states[j] - 1; v >= 1; v--) p->Zeta[j][v] = DrawPrecisionScale(p, j, n[v], SSR[v]);
    p->Zeta[j][0] = 1.0;
  }
}

// Makes the same kind of draw as DrawZeta_DotProducts, but takes the residuals from the per-state
// moment sums and the counts from T, so its work grows with the number of Markov states instead of
// dates.
void DrawZeta_Aplus(TStateModel *model) {
  T_VAR_Parameters *p = Theta(model);
  EnsureStateSums(model);
  for (int j = p->nvars - 1; j >= 0; j--) {
    for (int v = p->n_var_states[j] - 1; v >= 1; v--) {
      double SSR = 0.0, n = 0.0;
      for (int s = p->nstates - 1; s >= 0; s--)
        if (p->var_states[j][s] == v) {
          int k = p->coef_states[j][s];
          SSR += StateResiduals(p, s, p->A0[j][k], p->Aplus[j][k]);
          n += p->T[s];
        }
      p->Zeta[j][v] = DrawPrecisionScale(p, j, n, SSR);
    }
    p->Zeta[j][0] = 1.0;
  }
}

// ---------------------------------------------------------------------------------------
// A0 by random-walk Metropolis.

double LogKernel_A0(int j, int k, TStateModel *model) {
  T_VAR_Parameters *p = Theta(model);
  if (!ValidColumn(p, j, k)) return -DBL_MAX;
  EnsureStateSums(model);
  EnsureLogDeterminants(p);
  TVector a0 = p->A0[j][k], aplus = p->Aplus[j][k];
  double r = -0.5 * InnerProductSymmetric(p->b0[j][k], p->inverse_b0_prior[j]);
  for (int s = p->nstates - 1; s >= 0; s--)
    if (p->coef_states[j][s] == k)
      r += p->T[s] * p->log_abs_det_A0->v[p->A0_states[s]] -
           0.5 * p->Zeta[j][p->var_states[j][s]] * StateResiduals(p, s, a0, aplus);
  return r;
}

// Evaluates the kernel date by date from Y and X along the state path, so it needs a valid path
// but not the state sums.
double LogKernel_A0_DotProduct(int j, int k, TStateModel *model) {
  T_VAR_Parameters *p = Theta(model);
  const int *S = model->sv->S;
  if (!ValidColumn(p, j, k) || !sv_ValidPath(S, model->sv)) return -DBL_MAX;
  EnsureLogDeterminants(p);
  double r = -0.5 * InnerProductSymmetric(p->b0[j][k], p->inverse_b0_prior[j]);
  for (int t = p->nobs; t >= 1; t--)
    if (p->coef_states[j][S[t]] == k) {
      double e = DotProduct(p->Y[t], p->A0[j][k]) - DotProduct(p->X[t], p->Aplus[j][k]);
      r += p->log_abs_det_A0->v[p->A0_states[S[t]]] - 0.5 * p->Zeta[j][p->var_states[j][S[t]]] * e * e;
    }
  return r;
}

// Proposes a step for b0[j][k], not a new value. Its covariance is the squared Metropolis scale
// times inv(H), where H is the precision from the quadratic terms in a0 plus the prior. H doesn't
// depend on the current b0, which makes the proposal symmetric. The state sums must be current on
// entry.
TVector GetProposedJump_A0(TVector b, int j, int k, T_VAR_Parameters *p) {
  if (!ValidColumn(p, j, k)) return nullptr;
  if (!p->U[j]) {
    kb_Error(ERR_NULL_POINTER);
    return nullptr;
  }
  if (b && b->n != p->dim_b0[j]) {
    kb_Error(ERR_NOT_CONFORMABLE);
    return nullptr;
  }
  int npre = p->npre, nvars = p->nvars;
  Matrix XXs(CreateMatrix(npre, npre)), XYs(CreateMatrix(npre, nvars)), YYs(CreateMatrix(nvars, nvars));
  FormStateSums(p, j, k, XXs, XYs, YYs);
  // With a restriction W, a+ moves with a0 while b+ is held fixed, so the residuals gain further
  // terms quadratic in a0. Leaving them out would shape the steps for a different conditional
  // distribution.
  if (TMatrix W = p->W[j]) {  // YYs += W' (XXs W + XYs) + XYs' W
    Matrix XXsW(ProductMM(nullptr, XXs, W));
    AddMM(XXsW, XXsW, XYs);
    Matrix cross(TransposeProductMM(nullptr, W, XXsW));
    AddMM(YYs, YYs, cross);
    TransposeProductMM(cross, XYs, W);
    AddMM(YYs, YYs, cross);
  }
  Matrix H(MatrixInnerProductSymmetric(nullptr, p->U[j], YYs));
  if (!H) return nullptr;
  AddMM(H, H, p->inverse_b0_prior[j]);
  Matrix T(CholeskyUT(nullptr, H));
  if (!T) return nullptr;

  bool made = !b;
  if (!b && !(b = CreateVector(p->dim_b0[j]))) return nullptr;
  kb_NormalVector(b);
  // Solving T b = z for standard normal z gives b the covariance inv(T'T) = inv(H).
  if (!InverseProductUV(b, T, b)) {
    if (made) FreeVector(b);
    return nullptr;
  }
  return ProductSV(b, p->A0_Metropolis_Scale[j][k], b);
}

void DrawA0_Metropolis(TStateModel *model) {
  T_VAR_Parameters *p = Theta(model);
  EnsureStateSums(model);
  // The determinants are stale after every change of theta; the kernels need them current.
  EnsureLogDeterminants(p);
  Vector log_abs_det(CreateVector(p->n_A0_states));
  for (int j = p->nvars - 1; j >= 0; j--) {
    Vector b0(CreateVector(p->dim_b0[j])), jump(CreateVector(p->dim_b0[j]));
    Vector a0(CreateVector(p->nvars)), aplus(CreateVector(p->npre));
    for (int k = p->n_coef_states[j] - 1; k >= 0; k--) {
      EquateVector(b0, p->b0[j][k]);
      EquateVector(a0, p->A0[j][k]);
      EquateVector(aplus, p->Aplus[j][k]);
      // All determinants are saved, not just one, because a column can enter the A0 matrices of
      // several states.
      EquateVector(log_abs_det, p->log_abs_det_A0);
      // The old kernel has to be taken before the column is overwritten below, since LogKernel_A0
      // reads the parameters in place.
      double old_kernel = LogKernel_A0(j, k, model);
      if (!GetProposedJump_A0(jump, j, k, p)) continue;  // no proposal: the column stays

      AddVV(p->b0[j][k], b0, jump);
      // The updates follow their dependencies: b0 gives A0, A0 with the unchanged b+ gives a+, and
      // A0 gives the determinants. The new kernel reads all of these.
      ProductMV(p->A0[j][k], p->U[j], p->b0[j][k]);
      Update_aplus_from_bplus_a0(j, k, p);
      ComputeLogAbsDetA0(j, k, p);
      double d = LogKernel_A0(j, k, model) - old_kernel;

      // An uphill move is accepted without using a uniform draw. A move with d = -0.7 is accepted
      // with probability exp(-0.7), about 0.5.
      if (d >= 0.0 || kb_uniform_rnd() < std::exp(d)) {
        p->A0_Metropolis_Jumps[j][k]++;
        p->valid_dot_products = 0;
      } else {
        // Everything the proposal changed is put back from the copies, so stored dot products that
        // were valid before remain valid.
        EquateVector(p->b0[j][k], b0);
        EquateVector(p->A0[j][k], a0);
        EquateVector(p->Aplus[j][k], aplus);
        EquateVector(p->log_abs_det_A0, log_abs_det);
      }
    }
  }
  // Counted once per sweep, while jumps are counted per column and state; their quotient is the
  // acceptance ratio of a column.
  p->Total_A0_Metropolis_Draws++;
}

// ---------------------------------------------------------------------------------------
// A+.

void Draw_psi(TStateModel *model) {
  T_VAR_Parameters *p = Theta(model);
  EnsureStateSums(model);
  int npre = p->npre, nvars = p->nvars, c = nvars * p->nlags;
  Matrix XXs(CreateMatrix(npre, npre)), XYs(CreateMatrix(npre, nvars));
  Vector v(CreateVector(npre));
  for (int j = nvars - 1; j >= 0; j--) {
    // The unknowns are c lag coefficients shared by all coefficient states, followed by one
    // constant per state, as npre - 1 equals c.
    int nk = p->n_coef_states[j], dim = npre - 1 + nk;
    Vector g(InitializeVector(CreateVector(dim), 0.0));
    Matrix H(InitializeMatrix(CreateMatrix(dim, dim), 0.0));
    for (int k = nk - 1; k >= 0; k--) {
      FormStateSums(p, j, k, XXs, XYs, nullptr);
      SubtractRandomWalk(XYs, XXs);
      ProductMV(v, XYs, p->A0[j][k]);
      const double *lambda = p->lambda[j][k]->v;
      g.x->v[c + k] += v.x->v[c];
      // In state k the coefficient at lag position m is psi[m] * lambda[m mod nvars], so the
      // linear term is scaled by the same lambda as the quadratic form.
      for (int m = c - 1; m >= 0; m--) g.x->v[m] += v.x->v[m] * lambda[m % nvars];
      update_psi_quadratic_form(H, nvars, p->nlags, k, p->lambda[j][k], XXs);
    }
    // The prior is added once, after the loop over k. Inside the loop it would be counted once for
    // every state, although psi is a single vector.
    AddMM(H, H, p->inverse_psi_prior[j]);
    DrawNormal_InverseVariance(p->psi[j], g, H);
  }
}

void Draw_lambda(TStateModel *model) {
  T_VAR_Parameters *p = Theta(model);
  EnsureStateSums(model);
  int npre = p->npre, nvars = p->nvars, c = nvars * p->nlags;
  Matrix XXs(CreateMatrix(npre, npre)), XYs(CreateMatrix(npre, nvars)), H(CreateMatrix(nvars, nvars));
  Vector v(CreateVector(npre)), g(CreateVector(nvars));
  for (int j = nvars - 1; j >= 0; j--) {
    const double *psi = p->psi[j]->v;
    for (int k = p->n_coef_states[j] - 1; k >= 1; k--) {
      FormStateSums(p, j, k, XXs, XYs, nullptr);
      SubtractRandomWalk(XYs, XXs);
      ProductMV(v, XYs, p->A0[j][k]);
      double constant = p->constant[j]->v[k];
      // The constant is held fixed while lambda is drawn, so its contribution, column c of XXs
      // times the constant, is taken out of the linear term first.
      for (int m = npre - 1; m >= 0; m--) v.x->v[m] -= constant * At(XXs, m, c);
      InitializeVector(g, 0.0);
      for (int m = c - 1; m >= 0; m--) g.x->v[m % nvars] += v.x->v[m] * psi[m];
      // A form that cannot be made is recorded; lambda[j][k] then keeps its value.
      if (!lambda_quadratic_form(H, p->nlags, p->psi[j], XXs)) continue;
      for (int r = nvars - 1; r >= 0; r--) At(H, r, r) += p->inverse_lambda_prior;
      DrawNormal_InverseVariance(p->lambda[j][k], g, H);
    }
    // State 0 is the reference. Only products of lambda and psi enter the coefficients, so
    // doubling psi and halving every lambda would change nothing; fixing this vector at one
    // removes that freedom.
    InitializeVector(p->lambda[j][0], 1.0);
  }
}

void DrawAplus(TStateModel *model) {
  T_VAR_Parameters *p = Theta(model);
  EnsureStateSums(model);
  // Here b+ is a product of psi and lambda, so each factor is drawn given the other and b+ is
  // rebuilt afterwards. Draw_lambda therefore works with the psi just drawn.
  if (p->Specification & SPEC_ORN_KEL) {
    Draw_psi(model);
    Draw_lambda(model);
    Update_bplus_from_lambda_psi(p);
  } else {
    int npre = p->npre, nvars = p->nvars;
    Matrix XXs(CreateMatrix(npre, npre)), XYs(CreateMatrix(npre, nvars));
    Vector m(CreateVector(npre));
    for (int j = nvars - 1; j >= 0; j--) {
      // An equation without free A+ parameters has nothing to draw; its A+ is still refreshed
      // after the loop.
      if (!p->bplus[j]) continue;
      for (int k = p->n_coef_states[j] - 1; k >= 0; k--) {
        FormStateSums(p, j, k, XXs, XYs, nullptr);
        // The identity case takes a copy because the prior is added to H next, while XXs is needed
        // again below without the prior.
        Matrix H(p->IsIdentity_V[j] ? EquateMatrix(nullptr, XXs) : MatrixInnerProductSymmetric(nullptr, p->V[j], XXs));
        AddMM(H, H, p->inverse_bplus_prior[j]);
        if (TMatrix W = p->W[j]) {
          // Both branches form XYs + XXs W; the random walk's W only selects columns, so a
          // subtraction replaces the matrix product.
          if (p->Specification & SPEC_RANDOM_WALK) {
            SubtractRandomWalk(XYs, XXs);
          } else {
            Matrix XXsW(ProductMM(nullptr, XXs, W));
            AddMM(XYs, XYs, XXsW);
          }
        }
        ProductMV(m, XYs, p->A0[j][k]);
        if (p->IsIdentity_V[j]) {
          DrawNormal_InverseVariance(p->bplus[j][k], m, H);
        } else {
          Vector Vm(ProductVM(nullptr, m, p->V[j]));  // V' m
          DrawNormal_InverseVariance(p->bplus[j][k], Vm, H);
        }
      }
    }
  }
  // A+ is rebuilt from the new b+ and the current A0 before ThetaChanged is told that the
  // parameters moved.
  Update_Aplus_from_bplus_A0(p);
  ThetaChanged(model);
}

// Each block conditions on the values the previous one left. A0 is drawn with b+ fixed, so a+
// already follows any accepted column when DrawAplus starts.
void DrawParameters_VAR(TStateModel *model) {
  DrawZeta_DotProducts(model);
  DrawA0_Metropolis(model);
  DrawAplus(model);
}
