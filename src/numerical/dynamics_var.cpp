// Dynamics of a structural VAR y_t' = x_t' B(s_t) + e_t' A0(s_t)^{-1}: sign normalisation of
// an A0 draw, counterfactual paths, impulse responses, their levels, and the responses
// implied by one structural equation.
#include <cblas.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "numerical/dynamics.h"
#include "numerical/mathlib.h"

namespace {

// Since fn_DisplayError does not return, code after a call may rely on the condition. The
// condition and the message are evaluated before the call, so a test that reads through a pointer
// must come after the test of that pointer or behind a short-circuit.
void require(bool ok, const std::string &message) {
  if (!ok) fn_DisplayError(message.c_str());
}

// Prints a failed solve or inversion as the callers of BdivA_rgens and invrgen here do.
void stop_on_lapack(int info, const char *format) {
  if (info == 0) return;
  std::printf(format, info);
  std::fflush(stdout);
  std::exit(1);
}

// The row count must match exactly, not just suffice, because the routines here use it as the
// column stride of M.
bool has_shape(const TSdmatrix *x, int rows, int cols) {
  return x && x->M && x->nrows == rows && x->ncols == cols;
}

// Every matrix of a cell is rows x cols.
bool cell_has_shape(const TSdcell *c, int rows, int cols) {
  // A cell without matrices is refused, so callers may read C[0] once the check has passed.
  if (!c || !c->C || c->ncells < 1) return false;
  for (int s = 0; s < c->ncells; ++s)
    if (!has_shape(c->C[s], rows, cols)) return false;
  return true;
}

// Every element of v[first .. first + count) lies in [0, bound).
bool indices_within(const TSivector *v, int first, int count, int bound) {
  // Written as n - first so that first + count cannot overflow; after this test the sum used by
  // the loop is at most n. A count of 0 is accepted when v->v is not null.
  if (!v || !v->v || first < 0 || count < 0 || v->n - first < count) return false;
  for (int k = first; k < first + count; ++k)
    if (v->v[k] < 0 || v->v[k] >= bound) return false;
  return true;
}

// The checks that every counterfactual routine shares, with its name as the prefix; returns
// the number of periods. The B and A0^{-1} cells are checked by the caller.
int check_ctfals(const std::string &name, const TSdmatrix *ctfalstran_dm,
                 const TSdvector *xprimeminus1_dv, int bloc, int eloc,
                 const TSdmatrix *strshockstran_dm) {
  require(ctfalstran_dm && xprimeminus1_dv && strshockstran_dm, name + "all inputs and outputs must be created (memory-allocated)");
  // Taken in long long because bloc and eloc have not been tested yet and their difference may not
  // fit an int. Periods 10 to 12 give 3.
  const long long nfores = (long long)eloc - bloc + 1;
  require(nfores >= 1, name + "Number of forecast steps must be greater than 0");
  // Together with the test of bloc >= 0 below, this makes every column bloc..eloc of the shocks
  // exist.
  require(eloc < strshockstran_dm->ncols, name + "End location in the forecast horizon must be no greater than the sample size");
  require(strshockstran_dm->nrows == ctfalstran_dm->nrows, name + "the number of rows of strshockstran_dm must be equal to nvar");
  require(bloc >= 0, name + "Beginning location in the forecast horizon must be non-negative");
  require(ctfalstran_dm->ncols >= nfores, name + "the output matrix must have a column for every forecast step");
  // The count fits an int, since it is no greater than the column count of ctfalstran_dm.
  return (int)nfores;
}

// ncoef = nvar*nlags + 1 regressors: the cells must be ncoef x nvar and nvar x nvar, with
// as many regimes as the regime indices may name. square_cell names what the nvar x nvar
// cell holds ("A0 inverse", or "A0" for the routine given A0 itself).
void check_var_cells(const std::string &name, const TSdvector *xprimeminus1_dv, const TSdcell *Bs_dc,
                     const TSdcell *A0s_dc, int nvar, const char *square_cell = "A0 inverse") {
  const int ncoef = xprimeminus1_dv->n;
  // With 3 variables and 2 lags the vector holds 7 values, and 6 % 3 is 0. At least one lag is
  // required because ctfals_path moves ncoef - nvar - 1 values, a count that must not be negative.
  // Testing nvar >= 1 first keeps the remainder from dividing by 0.
  require(nvar >= 1 && ncoef >= nvar + 1 && (ncoef - 1) % nvar == 0,
          name + "the regressor vector must hold nvar*nlags + 1 values with nlags >= 1");
  // Equal cell counts let one regime index serve both cells, so the callers check their regimes
  // against one of them only.
  require(cell_has_shape(Bs_dc, ncoef, nvar) && cell_has_shape(A0s_dc, nvar, nvar) && Bs_dc->ncells == A0s_dc->ncells,
          name + "every regime needs an ncoef x nvar coefficient matrix and an nvar x nvar " + square_cell);
}

// The path: regime of period t is regimes[t]; shocks listed in noshocks_iv are set to 0
// in each period's column before it is used.
void ctfals_path(TSdmatrix *ctfalstran_dm, TSdvector *xprimeminus1_dv, int bloc, int nfores,
                 TSdmatrix *shocks_dm, const int *regimes, const TSdcell *Bs_dc,
                 const TSdcell *A0sinv_dc, const TSivector *noshocks_iv) {
  const int nvar = ctfalstran_dm->nrows, ncoef = xprimeminus1_dv->n;
  // The path runs in the caller's own vector, so on return it holds the regressors for the period
  // after eloc and a further call can continue from there.
  double *x = xprimeminus1_dv->v;
  for (int t = 0; t < nfores; ++t) {
    // The regimes count from the first period of the path, while the shocks count from bloc; a
    // caller whose regimes follow the sample passes a pointer already moved by bloc.
    const int s = regimes[t];
    double *y = ctfalstran_dm->M + (size_t)t * nvar;
    double *e = shocks_dm->M + (size_t)(bloc + t) * nvar;
    // This writes to the caller's shock matrix. A null list leaves that matrix untouched, which is
    // what the callers holding a const matrix depend on.
    if (noshocks_iv)
      for (int k = 0; k < noshocks_iv->n; ++k) e[noshocks_iv->v[k]] = 0.0;
    // The transposed form of y' = x'B. The factor 0.0 discards whatever y held before, so the
    // output matrix needs no initial values.
    cblas_dgemv(CblasColMajor, CblasTrans, ncoef, nvar, 1.0, Bs_dc->C[s]->M, ncoef, x, 1, 0.0, y, 1);
    // Here the factor is 1.0, so the shock term is added to the y just computed; the two calls
    // cannot be swapped.
    cblas_dgemv(CblasColMajor, CblasTrans, nvar, nvar, 1.0, A0sinv_dc->C[s]->M, nvar, e, 1, 1.0, y, 1);
    // The oldest lag drops out, the constant in the last place stays.
    std::memmove(x + nvar, x, (size_t)(ncoef - nvar - 1) * sizeof(double));
    // The new values go in only after the shift, or lag 1 would be lost before it became lag 2.
    // With 2 variables and 2 lags, places 0-1 move to 2-3, y fills 0-1 and the constant stays in
    // place 4.
    std::memcpy(x, y, (size_t)nvar * sizeof(double));
  }
  ctfalstran_dm->flag = M_GE;
}

// A cell of ncells matrices of rows x cols.
TSdcell *cell_of(int ncells, int rows, int cols) {
  // The two vectors only carry the sizes while the cell is being built; the caller owns the
  // returned cell and frees it with DestroyCell_lf.
  TSivector *rows_iv = CreateConstantVector_int(ncells, rows), *cols_iv = CreateConstantVector_int(ncells, cols);
  TSdcell *c = CreateCell_lf(rows_iv, cols_iv);
  DestroyVector_int(rows_iv);
  DestroyVector_int(cols_iv);
  return c;
}

}  // namespace

// Negating column i of A0draw_dm negates row i of its inverse, and so element i of the diagonal of
// the solution. A diagonal of (0.8, -0.3) therefore flips the second column alone, after which
// both elements would be positive. pqnmlz_dv receives the diagonal from before the flips.
void fn_pqnormalization(TSdvector *pqnmlz_dv, TSdmatrix *A0draw_dm, const TSdmatrix *A0peak_dm) {
  if (!A0peak_dm)
    fn_DisplayError(".../gbhx/fn_pqnormalization():  input matrix for ML estimates must be created "
                    "(memory allocated) and have legal values");
  const int n = A0peak_dm->nrows;
  require(n >= 1 && A0peak_dm->ncols == n && has_shape(A0draw_dm, n, n) && (!pqnmlz_dv || pqnmlz_dv->n == n),
          ".../gbhx/fn_pqnormalization():  A0draw_dm and A0peak_dm must be square of one order and "
          "pqnmlz_dv of that length");
  TSdmatrix *X_dm = CreateMatrix_lf(n, n);
  stop_on_lapack(BdivA_rgens(X_dm, A0peak_dm, '\\', A0draw_dm),
                 ".../gbhx/fn_pqnormalization(): errors when calling BdivA_rgens() with error flag %d");
  // Either the caller's vector or a scratch one; the scratch one is freed below, the caller's is
  // not.
  TSdvector *w_dv = pqnmlz_dv ? pqnmlz_dv : CreateVector_lf(n);
  diagdv(w_dv, X_dm);
  // All signs were read from one solution before any column changed, and each flip affects its own
  // diagonal element only, so the order of the columns does not matter. A zero leaves its column
  // as it is.
  for (int i = n - 1; i >= 0; --i)
    if (w_dv->v[i] < 0.0) ScalarTimesColofMatrix(nullptr, -1.0, A0draw_dm, i);
  if (!pqnmlz_dv) DestroyVector_lf(w_dv);
  DestroyMatrix_lf(X_dm);
}

void fn_ctfals_sm(TSdmatrix *ctfalstran_dm, TSdvector *xprimeminus1_dv, const int bloc,
                  const int eloc, const TSdmatrix *strshockstran_dm, const TSivector *Snfores_iv,
                  const TSdcell *Bsdraw_dc, const TSdcell *A0sdrawinv_dc) {
  const std::string name = "gbhx/fn_ctfals_sm(): ";
  const int nfores = check_ctfals(name, ctfalstran_dm, xprimeminus1_dv, bloc, eloc, strshockstran_dm);
  check_var_cells(name, xprimeminus1_dv, Bsdraw_dc, A0sdrawinv_dc, ctfalstran_dm->nrows);
  // Snfores_iv is indexed by forecast step, element 0 belonging to period bloc, whereas the other
  // two counterfactual routines index their regimes by sample period.
  require(indices_within(Snfores_iv, 0, nfores, Bsdraw_dc->ncells),
          name + "Snfores_iv must hold a regime between 0 and the number of regimes - 1 for every forecast step");
  // The shocks are only read here.
  ctfals_path(ctfalstran_dm, xprimeminus1_dv, bloc, nfores, const_cast<TSdmatrix *>(strshockstran_dm),
              Snfores_iv->v, Bsdraw_dc, A0sdrawinv_dc, nullptr);
}

void fn_ctfals_givenshocks_sm(TSdmatrix *ctfalstran_dm, TSdvector *xprimeminus1_dv,
                              const int bloc, const int eloc, TSdmatrix *strshockstran_dm,
                              const TSivector *S_Tdraw_iv, const TSdcell *Bsdraw_dc,
                              const TSdcell *A0sdrawinv_dc, const TSivector *noshocks_iv) {
  const std::string name = "gbhx/fn_ctfals_givenshocks_sm(): ";
  const int nfores = check_ctfals(name, ctfalstran_dm, xprimeminus1_dv, bloc, eloc, strshockstran_dm);
  const int nvar = ctfalstran_dm->nrows;
  check_var_cells(name, xprimeminus1_dv, Bsdraw_dc, A0sdrawinv_dc, nvar);
  require(indices_within(S_Tdraw_iv, bloc, nfores, Bsdraw_dc->ncells),
          name + "S_Tdraw_iv must hold a regime between 0 and the number of regimes - 1 for every period from bloc to eloc");
  // A null list is refused before its length is read. A list of length 0 sets no shock to 0.
  require(noshocks_iv && indices_within(noshocks_iv, 0, noshocks_iv->n, nvar),
          name + "noshocks_iv must list shocks between 0 and nvar - 1");
  // The zeros stay in columns bloc..eloc of strshockstran_dm after the return, so a caller that
  // needs the original shocks again must keep a copy.
  ctfals_path(ctfalstran_dm, xprimeminus1_dv, bloc, nfores, strshockstran_dm, S_Tdraw_iv->v + bloc,
              Bsdraw_dc, A0sdrawinv_dc, noshocks_iv);
}

// For each regime, column selej of A0 and of A+ is replaced by that of regime statecon, then B =
// A+ A0^{-1} and A0^{-1} are formed from the result and handed to ctfals_path. The other equations
// still switch with the regime.
void fn_ctfals_policyonly(TSdmatrix *ctfalstran_dm, TSdvector *xprimeminus1_dv, const int bloc,
                          const int eloc, const TSdmatrix *strshockstran_dm,
                          const TSivector *S_Tdraw_iv, const int statecon, const int selej,
                          const TSdcell *A0sdraw_dc, const TSdcell *Apsdraw_dc) {
  const std::string name = "gbhx/fn_ctfals_policyonly(): ";
  const int nfores = check_ctfals(name, ctfalstran_dm, xprimeminus1_dv, bloc, eloc, strshockstran_dm);
  const int nvar = ctfalstran_dm->nrows;
  // The cells are checked before they are converted: A0 nvar x nvar, A+ ncoef x nvar.
  check_var_cells(name, xprimeminus1_dv, Apsdraw_dc, A0sdraw_dc, nvar, "A0");
  const int nStates = Apsdraw_dc->ncells, ncoef = Apsdraw_dc->C[0]->nrows;
  require(statecon >= 0 && statecon < nStates, name + "statecon must be between 0 and the number of regimes - 1");
  require(selej >= 0 && selej < nvar, name + "selej must be between 0 and nvar - 1");
  require(indices_within(S_Tdraw_iv, bloc, nfores, nStates),
          name + "S_Tdraw_iv must hold a regime between 0 and the number of regimes - 1 for every period from bloc to eloc");
  TSdcell *Bs_dc = cell_of(nStates, ncoef, nvar), *A0sinv_dc = cell_of(nStates, nvar, nvar);
  TSdmatrix *A0_dm = CreateMatrix_lf(nvar, nvar), *Ap_dm = CreateMatrix_lf(ncoef, nvar);
  const TSdmatrix *A0con = A0sdraw_dc->C[statecon], *Apcon = Apsdraw_dc->C[statecon];
  for (int si = nStates - 1; si >= 0; --si) {
    // The substitution is made in working copies, so the caller's cells stay unchanged and column
    // selej of statecon is the same for every regime whatever the order of the loop.
    std::memcpy(A0_dm->M, A0sdraw_dc->C[si]->M, (size_t)nvar * nvar * sizeof(double));
    std::memcpy(Ap_dm->M, Apsdraw_dc->C[si]->M, (size_t)ncoef * nvar * sizeof(double));
    // One column is one equation, but the strides differ: with nvar 3, ncoef 7 and selej 1 the
    // column starts at 3 in A0 and at 7 in A+.
    std::memcpy(A0_dm->M + (size_t)selej * nvar, A0con->M + (size_t)selej * nvar, (size_t)nvar * sizeof(double));
    std::memcpy(Ap_dm->M + (size_t)selej * ncoef, Apcon->M + (size_t)selej * ncoef, (size_t)ncoef * sizeof(double));
    A0_dm->flag = Ap_dm->flag = M_GE;
    // Solved after the substitution because A0^{-1} mixes the equations: one changed column of A0
    // can alter every column of B, so replacing a column of a finished B would not be equivalent.
    stop_on_lapack(BdivA_rgens(Bs_dc->C[si], Ap_dm, '/', A0_dm),
                   ".../gbhx/fn_ctfals_policyonly(): tf_Bs_dc->C[si] -- errors when calling BdivA_rgens() with error flag %d");
    stop_on_lapack(invrgen(A0sinv_dc->C[si], A0_dm),
                   ".../gbhx/fn_ctfals_policyonly(): tf_A0sinv_dc->C -- errors when calling invrgen() with error flag %d");
  }
  // The null shock list keeps ctfals_path from writing to the shocks, which is what permits
  // casting away const.
  ctfals_path(ctfalstran_dm, xprimeminus1_dv, bloc, nfores, const_cast<TSdmatrix *>(strshockstran_dm),
              S_Tdraw_iv->v + bloc, Bs_dc, A0sinv_dc, nullptr);
  DestroyMatrix_lf(Ap_dm);
  DestroyMatrix_lf(A0_dm);
  DestroyCell_lf(A0sinv_dc);
  DestroyCell_lf(Bs_dc);
}

void fn_impulse(TSdmatrix *imftran_dm, const TSdmatrix *Bh_dm, const TSdmatrix *swishtran_dm,
                const int nlags, const int imsteps) {
  const std::string name = ".../fn_impulse():  ";
  require(imftran_dm != nullptr, name + "the output impulse matrix imftran_dm must be created (memory-allocated)");
  require(Bh_dm && swishtran_dm, name + "the input matrices Bh_dm and swich_dm must be created (memory-allocated)");
  require(Bh_dm->flag && swishtran_dm->flag, name + "the input matrices Bh_dm and swich_dm must be given legal values");
  require(nlags >= 1, name + "the lag length, nlags, must be equal to or greater than 1");
  require(imsteps >= 1, name + "the number of steps for impulse responses, imsteps, must be must be equal to or greater than 1");
  const int nvar = swishtran_dm->nrows;
  require(swishtran_dm->ncols == nvar && nvar >= 1, name + "the input matrix, swishtran_dm, must be square");
  require(Bh_dm->ncols == nvar, name + "the number of columns in Bh_dm must equal to the number of equations or endogenous variables");
  const long long nvar2 = (long long)nvar * nvar;
  require(imftran_dm->nrows == nvar2 && imftran_dm->ncols == imsteps,
          name + "Dimension of impulse matrix input matrix imftran_dm is incompatible with other input matrices or with the number of steps");
  // The products below are added to what each step already holds, so every step must start from 0.
  std::memset(imftran_dm->M, 0, (size_t)nvar2 * imsteps * sizeof(double));
  // Extra rows, such as one for a constant, are allowed and never read: with 3 variables and 2
  // lags a 7-row Bh_dm contributes its first 6 rows.
  require((long long)Bh_dm->nrows >= (long long)nvar * nlags, "Input matrix Bh_dm must have at least nvar*nlags rows");
  double *imf = imftran_dm->M;
  std::memcpy(imf, swishtran_dm->M, (size_t)nvar2 * sizeof(double));
  for (int t = 1; t < imsteps; ++t) {
    // Responses before step 0 count as 0, so early steps use fewer lags: with nlags 4, step 2 uses
    // lags 1 and 2 and step 6 uses all four.
    const int kmax = t < nlags ? t : nlags;
    // Lag k is the block of Bh_dm starting at row (k - 1) * nvar, read with the full row count as
    // stride. Steps must run upward, since step t needs the finished responses of steps t - k.
    for (int k = 1; k <= kmax; ++k)
      cblas_dgemm(CblasColMajor, CblasTrans, CblasNoTrans, nvar, nvar, nvar, 1.0,
                  Bh_dm->M + (size_t)(k - 1) * nvar, Bh_dm->nrows, imf + (size_t)(t - k) * nvar2, nvar, 1.0,
                  imf + (size_t)t * nvar2, nvar);
  }
  imftran_dm->flag = M_GE;
}

// The caller owns the result, which is either the matrix passed in or a new one when that is null.
TSdmatrix *hx_impulse2levels(TSdmatrix *imflev_dm, TSdmatrix *imf_dm,
                             const TSivector *vlist2levels_iv) {
  const std::string name = ".../gbhx/hx_impulse2levels(): ";
  require(imf_dm && imf_dm->flag,
          name + "the input matrix imf_dm must be (1) allocated memory and (2) given legal values");
  const int nsteps = imf_dm->nrows, ncols = imf_dm->ncols;
  require(!imflev_dm || (imflev_dm->nrows == nsteps && imflev_dm->ncols == ncols),
          name + "dimensions of the input matrix imf_dm and the output matrix imflev_dm must match exactly");
  // Rounded to the nearest integer and confirmed by squaring below: 9 columns give 3 and pass,
  // while 10 also give 3 but are refused because 9 is not 10.
  const int nvar = (int)std::floor(std::sqrt((double)ncols) + 0.5);
  require(vlist2levels_iv && vlist2levels_iv->v && vlist2levels_iv->n >= 1,
          name + " the list of variables vlist2levels_iv must be created and hold at least one variable");
  // In long long so that the square below cannot overflow. A negative entry can pass that test, as
  // -2 gives 1, and is then stopped by the index check after it.
  const long long last = vlist2levels_iv->v[vlist2levels_iv->n - 1];
  require((last + 1) * (last + 1) <= ncols,
          name + " the last specified variable in vlist2levels_iv is out of the range of impulse responses");
  require((long long)nvar * nvar == ncols && indices_within(vlist2levels_iv, 0, vlist2levels_iv->n, nvar),
          name + " every variable in vlist2levels_iv must be between 0 and nvar - 1 for nvar*nvar columns");
  if (!imflev_dm) imflev_dm = CreateMatrix_lf(nsteps, ncols);
  // Every column of the result: the listed variables' responses accumulated, the others as given.
  if (imflev_dm->M != imf_dm->M)
    std::memcpy(imflev_dm->M, imf_dm->M, (size_t)nsteps * ncols * sizeof(double));
  // Marking the variables first means that one listed twice is still accumulated once; looping
  // over the list itself would sum its columns again.
  std::vector<char> listed((size_t)nvar, 0);
  for (int k = 0; k < vlist2levels_iv->n; ++k) listed[vlist2levels_iv->v[k]] = 1;
  for (int v = 0; v < nvar; ++v) {
    if (!listed[v]) continue;
    // Variable v sits at row v of each nvar x nvar response, hence in every nvar-th column: for
    // nvar 3 and v 1 these are columns 1, 4 and 7.
    for (int c = v; c < ncols; c += nvar) {
      double *col = imflev_dm->M + (size_t)c * nsteps;
      // Going upward, col[t - 1] is already a sum when it is added, so 1, 2, 3 becomes 1, 3, 6
      // without a second buffer.
      for (int t = 1; t < nsteps; ++t) col[t] += col[t - 1];
    }
  }
  imflev_dm->flag = M_GE;
  return imflev_dm;
}

// The equation is solved for variable loclv by dividing by its coefficient in a0. Its own lags
// become the autoregressive part, and the unit change of variable vi becomes the constant, with
// all its lags counted from step 0 on.
void DynamicResponsesForStructuralEquation(TSdmatrix *Resps_dm, const int loclv, const int nlags,
                                           const TSdvector *a0p_dv) {
  const std::string name = ".../gbhx/DynamicResponsesForStructuralEquation():  ";
  require(Resps_dm && a0p_dv && a0p_dv->flag,
          name + "(1) both input vector and output matrix must be allocated memory; (2) the input vector must have legal values");
  const int nvar = Resps_dm->ncols;
  require(nlags >= 0 && (long long)a0p_dv->n >= (long long)nvar * ((long long)nlags + 1),
          name + "the lag length must be non-negative and a0p_dv must hold at least nvar*(nlags+1) coefficients");
  require(loclv >= 0 && loclv < nvar,
          name + "the location for the left-hand-side variable must be between 0 and number of variables-1, inclusive");
  const double *a = a0p_dv->v;  // a0 at a[0..nvar), lag k at a[k*nvar ..)
  const double c = a[loclv];
  std::vector<double> a1((size_t)nlags);
  for (int k = 1; k <= nlags; ++k) a1[k - 1] = a[(size_t)k * nvar + loclv] / c;
  // A view of the local array, not an allocated record, so it must not go to DestroyVector_lf.
  // With nlags 0 it is empty and the responses are constant.
  TSdvector a1_dv = {a1.data(), nlags, V_SET};
  for (int vi = nvar - 1; vi >= 0; --vi) {
    double sum = 0.0;
    for (int k = 1; k <= nlags; ++k) sum += a[(size_t)k * nvar + vi];
    // This view points into column vi of Resps_dm, so DynamicResponsesAR writes the result
    // straight into place. Only the flag of the view is set there, hence the separate flag on
    // Resps_dm at the end.
    TSdvector column = {Resps_dm->M + (size_t)vi * Resps_dm->nrows, Resps_dm->nrows, 0};
    // The contemporaneous coefficient enters with a minus because it moves to the other side of
    // the equation. With a[vi] 0.5, lag coefficients summing to 0.3 and c 2, the constant is -0.1.
    DynamicResponsesAR(&column, (sum - a[vi]) / c, &a1_dv);
  }
  Resps_dm->flag = M_GE;
}

void DynamicResponsesAR(TSdvector *resps_dv, const double c0, const TSdvector *a1_dv) {
  require(resps_dv && a1_dv && a1_dv->flag,
          ".../gbhx/DynamicResponsesAR():  (1) both input and output vectors must be allocated memory; (2) the input vector must have legal values");
  const int nlags = a1_dv->n;
  double *r = resps_dv->v;
  for (int t = 0; t < resps_dv->n; ++t) {
    double value = c0;
    // The test k <= t drops terms from before step 0 and keeps the index from going negative. With
    // c0 1 and a single coefficient 0.5 the responses are 1, 1.5, 1.75.
    for (int k = 1; k <= nlags && k <= t; ++k) value += a1_dv->v[k - 1] * r[t - k];
    r[t] = value;
  }
  resps_dv->flag = V_SET;
}
