// Posterior simulation of the switching VAR's parameters given the state path and the
// transition matrices: one Gibbs pass draws the precision scales zeta, each column of A0 by a
// random-walk Metropolis step, then the free parameters of A+ (b+, or psi and lambda under the
// Orne-Kel specification); and the adaptive search for the Metropolis jump scales.
//
// State sums for equation j and coefficient state k are zeta-weighted: XXs = sum over the
// Markov states s with coef_states[j][s] = k of zeta[j][var_states[j][s]] XX[s], and so on.
#ifndef MSV_VAR_VAR_DRAWS_H
#define MSV_VAR_VAR_DRAWS_H

#include <cstdio>

#include "matrix/records.h"
#include "switch/state_model.h"
#include "var/var_parameters.h"

// The routine table's pDrawParameters: DrawZeta_DotProducts, DrawA0_Metropolis, DrawAplus.
void DrawParameters_VAR(TStateModel *model);

// zeta[j][v], v >= 1, from its gamma posterior: shape zeta_a_prior[j] + n_v / 2 and rate
// zeta_b_prior[j] + SSR_v / 2 (the rate of the log prior); zeta[j][0] = 1. The first sums the
// residuals from the dot products along the path, the second from the state sums.
void DrawZeta_DotProducts(TStateModel *model);
void DrawZeta_Aplus(TStateModel *model);

// One random-walk Metropolis step for every column and coefficient state of A0.
void DrawA0_Metropolis(TStateModel *model);
// A jump for b0[j][k] into b (new when null): normal with covariance scale^2 inv(H); null on
// failure.
TVector GetProposedJump_A0(TVector b, int j, int k, T_VAR_Parameters *p);
// Log conditional posterior kernel of b0[j][k], from the state sums and by observation.
double LogKernel_A0(int j, int k, TStateModel *model);
double LogKernel_A0_DotProduct(int j, int k, TStateModel *model);

// The free parameters of A+ from their normal conditional posterior, then ThetaChanged.
void DrawAplus(TStateModel *model);
void Draw_psi(TStateModel *model);
void Draw_lambda(TStateModel *model);

// A normal draw with precision S and mean inv(S) b, or with the upper Cholesky factor T of the
// precision (S = T'T); into x (new when null); null on failure.
TVector DrawNormal_InverseVariance(TVector x, TVector b, TMatrix S);
TVector DrawNormal_UpperTriangular(TVector x, TVector b, TMatrix T);

// X = Y' S Y for an m x n Y and an m x m S (X new when null); null on failure.
TMatrix MatrixInnerProductSymmetric(TMatrix X, TMatrix Y, TMatrix S);
// x' S y; 0 with ERR_NOT_CONFORMABLE unless x has S's rows and y its columns.
double InnerProductNonSymmetric(TVector x, TVector y, TMatrix S);

// Orne-Kel quadratic forms. The first adds D' XX D to S, D the npre x (npre - 1 + nstates)
// map from psi to b+ of coefficient state k (n variables, m >= 0 lags); the second sets S
// (n x n, new when null) to S[r][r'] = sum psi[i] psi[i'] XX[i][i'] over lag positions i = r
// and i' = r' (mod n). Without lags (m = 0, XX 1 x 1) that sum is empty and S is 0; n is then
// S's order, so S must be given. Both return S, null on failure.
TMatrix update_psi_quadratic_form(TMatrix S, int n, int m, int k, TVector lambda, TMatrix XX);
TMatrix lambda_quadratic_form(TMatrix S, int m, TVector psi, TMatrix XX);

// The adaptive search of one jump scale.
typedef struct {
  int begin_jump_ratio;     // accepted-jump count at the start of the current window
  int iterations;           // length of the current window
  int end_iteration_count;  // iteration at which the current window ends
  double best_scale;        // the scale installed at the end
  double low_scale;         // latest scale with a ratio below 0.35, or -1
  double low_jump_ratio;    // its ratio, or -1
  double high_scale;        // latest scale with a ratio of 0.35 or more, or -1
  double high_jump_ratio;   // its ratio, or -1
} TAdaptive;

// Runs iterations sweeps of DrawAll and tunes every A0_Metropolis_Scale[j][k] towards an
// acceptance ratio of 0.35 over windows that start at period sweeps (period >= 1, else
// ERR_ARGUMENT and nothing is done). verbose reports on standard output; f_posterior, when
// given, receives the log posterior at every multiple of period.
void AdaptiveMetropolisScale(TStateModel *model, int iterations, int period, int verbose, FILE *f_posterior);

#endif
