// Finite-difference derivatives of an objective, date arithmetic of monthly and quarterly
// data, and the dynamics of a structural VAR y_t' = x_t' B(s_t) + e_t' A0(s_t)^{-1} with a
// regime s_t: sign normalisation of an A0 draw, counterfactual paths, impulse responses and
// their levels, and the responses implied by one structural equation.
//
// Matrices are column-major. Results get flag 1. Every refused argument ends the program
// through fn_DisplayError (status 1). Nothing here keeps state between calls.
#ifndef MSV_NUMERICAL_DYNAMICS_H
#define MSV_NUMERICAL_DYNAMICS_H

#include "numerical/containers.h"

// ---------------------------------------------------------------------------------------
// Derivatives. Each routine perturbs x element by element and restores every element
// bit for bit before it returns.
// ---------------------------------------------------------------------------------------
typedef double (*TFobjective_minform)(double *x, int n, double **args, int *dims);
typedef double (*TFobjective_short)(double *x, int n);

// Central differences; grdh 0 selects h = 6.0554544523933395e-6 (times x_i when |x_i| >= 1),
// any other grdh is the step of every element. The quotient uses the distance moved.
void fn_gradcd(double *g, double *x, int n, double grdh, TFobjective_minform fcn, double **args,
               int *dims);
// Central-difference Hessian into H (n x n, both triangles); 2n^2 + n objective calls.
void fn_hesscd(double *H, double *x, int n, double grdh, TFobjective_minform fcn, double **args,
               int *dims);
// Central (gradcd_gen) or forward (gradfd_gen) differences with one-sided fallbacks next to
// unusable values (numerical/unusable.h). grdh null: h = 1e-4 (times x_i when |x_i| > 1) and
// the distance moved; otherwise *grdh unchanged for every element. f0 is the objective at x.
void gradcd_gen(double *g, double *x, int n, TFobjective_short fcn, double *grdh, double f0);
void gradfd_gen(double *g, double *x, int n, TFobjective_short fcn, double *grdh, double f0);

// ---------------------------------------------------------------------------------------
// Dates (q_m 12 monthly or 4 quarterly; months and quarters counted from 1)
// ---------------------------------------------------------------------------------------
int fn_locofyearqm(int q_m, int yrstart, int qmstart, int yrend, int qmend);
// Decimal dates of every period from start to end inclusive (1990 Q2 is 1990.25).
TSdvector *CreateDatesVector_lf(int nq_m, int yrstart, int qmstart, int yrend, int qmend);
// Column j of levgro_dm by indxlogper_iv[j]: 4 log levels to percent change over the last q
// periods (levgrominus1_dm holds the q periods before the sample), 1 or 2 times 100.
void fn_lev2growthanual(TSdmatrix *levgro_dm, const TSdmatrix *levgrominus1_dm,
                        const TSivector *indxlogper_iv);

// ---------------------------------------------------------------------------------------
// VAR dynamics
// ---------------------------------------------------------------------------------------
// Negates the columns of A0draw_dm where the diagonal of A0draw \ A0peak is negative; that
// diagonal goes into pqnmlz_dv when it is given.
void fn_pqnormalization(TSdvector *pqnmlz_dv, TSdmatrix *A0draw_dm, const TSdmatrix *A0peak_dm);

// Counterfactual path of periods bloc..eloc into the columns of ctfalstran_dm (nvar rows):
// y_t' = x_t' B(s) + e_t' A0(s)^{-1}, x shifted by one period after each; xprimeminus1_dv
// holds the regressors before the first period and after the last one on return.
void fn_ctfals_sm(TSdmatrix *ctfalstran_dm, TSdvector *xprimeminus1_dv, const int bloc,
                  const int eloc, const TSdmatrix *strshockstran_dm, const TSivector *Snfores_iv,
                  const TSdcell *Bsdraw_dc, const TSdcell *A0sdrawinv_dc);
// The same with the regimes S_Tdraw_iv[bloc + t] and the shocks listed in noshocks_iv set
// to 0 in strshockstran_dm itself.
void fn_ctfals_givenshocks_sm(TSdmatrix *ctfalstran_dm, TSdvector *xprimeminus1_dv,
                              const int bloc, const int eloc, TSdmatrix *strshockstran_dm,
                              const TSivector *S_Tdraw_iv, const TSdcell *Bsdraw_dc,
                              const TSdcell *A0sdrawinv_dc, const TSivector *noshocks_iv);
// The same with equation selej of every regime taken from regime statecon; B and A0^{-1}
// are formed from A0sdraw_dc and Apsdraw_dc.
void fn_ctfals_policyonly(TSdmatrix *ctfalstran_dm, TSdvector *xprimeminus1_dv, const int bloc,
                          const int eloc, const TSdmatrix *strshockstran_dm,
                          const TSivector *S_Tdraw_iv, const int statecon, const int selej,
                          const TSdcell *A0sdraw_dc, const TSdcell *Apsdraw_dc);

// Impulse responses: column t of imftran_dm (nvar^2 x imsteps) is the nvar x nvar response
// at step t, column 0 swishtran_dm, then sum_k Bh_k' * column (t - k).
void fn_impulse(TSdmatrix *imftran_dm, const TSdmatrix *Bh_dm, const TSdmatrix *swishtran_dm,
                const int nlags, const int imsteps);
// Running sums over the steps (rows) of the listed variables' columns of imf_dm; a null
// imflev_dm is created, imflev_dm may be imf_dm. The other columns are copied unchanged.
TSdmatrix *hx_impulse2levels(TSdmatrix *imflev_dm, TSdmatrix *imf_dm,
                             const TSivector *vlist2levels_iv);

// Responses of the left-hand variable loclv of one equation (a0 then lags 1..nlags in
// a0p_dv) to a lasting unit change of each variable, one column per variable.
void DynamicResponsesForStructuralEquation(TSdmatrix *Resps_dm, const int loclv, const int nlags,
                                           const TSdvector *a0p_dv);
// r_t = c0 + sum_k a1[k] r_{t-k}, r of negative index 0.
void DynamicResponsesAR(TSdvector *resps_dv, const double c0, const TSdvector *a1_dv);

#endif
