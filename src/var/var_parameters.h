// The switching structural VAR: y_t' A0(s) = x_t' A+(s) + e_t', the shock of equation j
// normal with precision zeta_j(s). Each equation has its own coefficient states and
// variance states; per-equation tables map every Markov state to them.
//
// This header holds the parameter record and its routine table, the parametrisations and
// the free-parameter vector, the priors, and the conditional likelihood with its caches.
// Tables written [a][b] are generic arrays (array.h) whose lengths travel with them.
#ifndef MSV_VAR_VAR_PARAMETERS_H
#define MSV_VAR_VAR_PARAMETERS_H

#include "matrix/records.h"
#include "switch/state_model.h"
#include "switch/state_variable.h"

// Specification bits. SPEC_ORN_KEL is always stored together with SPEC_RANDOM_WALK.
#define SPEC_RANDOM_WALK 0x00000001
#define SPEC_ORN_KEL 0x00000002

typedef struct {
  int Specification;             // SPEC_* bit set
  int *IsIdentity_V;             // [nvars] 1 where V[j] is the npre x npre identity
  int FreeParameterType;         // declared, unused

  int nvars;                     // number of variables (equations)
  int nlags;                     // number of lags
  int npre;                      // nexg + nvars*nlags, the length of x_t
  int nobs;                      // number of observations
  int nstates;                   // number of Markov states

  int *n_var_states;             // [nvars]
  int **var_states;              // [nvars][nstates] variance state of equation j in state s
  int *n_coef_states;            // [nvars]
  int **coef_states;             // [nvars][nstates] coefficient state of equation j in state s

  int n_A0_states;               // number of distinct A0 matrices
  int *A0_states;                // [nstates] A0 state of Markov state s
  int **A0_column_states;        // [nvars][n_A0_states] coefficient state of column j

  double **Zeta;                 // [nvars][n_var_states[j]] precision scales
  TVector **A0;                  // [nvars][n_coef_states[j]] columns of A0 (nvars)
  TVector **Aplus;               // [nvars][n_coef_states[j]] columns of A+ (npre)

  int *dim_b0;                   // [nvars] columns of U[j]
  TVector **b0;                  // [nvars][n_coef_states[j]] a0 = U b0
  int *dim_bplus;                // [nvars] columns of the given V[j] (0 without V[j])
  TVector **bplus;               // [nvars][n_coef_states[j]]; null entry without V[j]

  TVector zeta_a_prior;          // [nvars] gamma shape of the precision scales
  TVector zeta_b_prior;          // [nvars] gamma rate
  TMatrix *A0_prior;             // [nvars] prior variance of a column of A0
  TMatrix *Aplus_prior;          // [nvars] prior variance of a column of A+

  TMatrix *U;                    // [nvars] nvars x dim_b0[j]
  TMatrix *V;                    // [nvars] npre x dim_bplus[j], or null
  TMatrix *W;                    // [nvars] npre x nvars, or null (zero)

  TVector **lambda;              // Orne-Kel: [nvars][n_coef_states[j]] (nvars); else null
  TVector *constant;             // Orne-Kel: [nvars] views of the tail of psi[j]; else null
  TVector *psi;                  // Orne-Kel: [nvars] npre - 1 + n_coef_states[j]; else null
  double lambda_prior;
  double inverse_lambda_prior;
  TMatrix *inverse_psi_prior;    // Orne-Kel: [nvars]

  TVector **Target;              // [nvars][n_coef_states[j]] sign targets (nvars)
  int **flipped;                 // [nvars][n_coef_states[j]] flip counters
  int PQ_inconsistancies;

  double log_prior_constant;
  double minus_half_nvars_times_log2pi;
  TVector inverse_zeta_b_prior;  // [nvars] 1 / zeta_b_prior[j]
  TMatrix *inverse_b0_prior;     // [nvars] prior precision of b0
  TMatrix *inverse_bplus_prior;  // [nvars] prior precision of b+, null without V[j]

  TVector log_abs_det_A0;        // [n_A0_states] cache
  double ***A0_dot_products;     // [nobs + 1][nvars][n_coef_states[j]] cache y_t . a0
  double ***Aplus_dot_products;  // [nobs + 1][nvars][n_coef_states[j]] cache x_t . a+

  double **A0_Metropolis_Scale;  // [nvars][n_coef_states[j]]
  int Total_A0_Metropolis_Draws;
  int **A0_Metropolis_Jumps;     // [nvars][n_coef_states[j]]

  TMatrix *YY;                   // [nstates] sum of y_t y_t' over t with S_t = s
  TMatrix *XY;                   // [nstates] sum of x_t y_t'
  TMatrix *XX;                   // [nstates] sum of x_t x_t'
  int *T;                        // [nstates] observations in state s
  int *S;                        // [nobs + 1] the path the sums were built for
  TMatrix *yy;                   // [nobs + 1] y_t y_t'
  TMatrix *xy;                   // [nobs + 1] x_t y_t'
  TMatrix *xx;                   // [nobs + 1] x_t x_t'

  int valid_log_abs_det_A0;
  int valid_dot_products;
  int valid_state_dependent_fields;
  int valid_state_dependent_fields_previous;

  TVector *Y;                    // [nobs + 1] y_t (index 0 unused)
  TVector *X;                    // [nobs + 1] x_t (index 0 unused)

  // What the dot-product tables were computed from, so that a refill recomputes only the
  // columns that changed: the A0 and A+ columns of the last fill, valid once
  // dot_product_columns_held is set.
  TVector **A0_dot_product_columns;     // [nvars][n_coef_states[j]]
  TVector **Aplus_dot_product_columns;  // [nvars][n_coef_states[j]]
  int dot_product_columns_held;

  // The forward recursion's per-date kernel (DateLogConditionalProbabilities_VAR). A term is
  // one equation j with one (coefficient state, variance state) pair that some Markov state
  // uses: zeta_j(v) (e_j(k))^2 with e the residual, computed once per date for all the
  // states that share it.
  int n_residual_columns;        // sum_j n_coef_states[j]; column (j, k) is sum_{i<j} + k
  double *residuals;             // [nobs * n_residual_columns] y_t . a0 - x_t . a+ at
                                 //   (t - 1) * n_residual_columns + column, kept with the
                                 //   dot-product tables
  int n_terms;
  int *term_column;              // [n_terms] residual column of the term
  int *term_equation;            // [n_terms] j
  int *term_var_state;           // [n_terms] v
  double *term_zeta;             // [n_terms] zeta_j(v)
  double *terms;                 // [n_terms] scratch: the terms of one date
  int *state_term;               // [nstates * nvars] term of equation j in state s at
                                 //   s * nvars + j
  double *state_constant;        // [nstates] 0.5 sum_j ln zeta_j(s) + ln|det A0(s)|
  int *state_zeta_positive;      // [nstates] 1 when every zeta_j(s) > 0
  int valid_state_constants;     // term_zeta, state_constant, state_zeta_positive current
  int kernel_tables;             // every table of the kernel was allocated
} T_VAR_Parameters;

// ---------------------------------------------------------------------------------------
// Record and routine table.

// coef_states, var_states: int tables [nvars][nstates] of non-negative entries; U[j] given
// for every equation; V[j], W[j] may be null; Y nobs x nvars and X nobs x npre, row t - 1
// holding observation t. Everything is copied. Invalid arguments end the program.
T_VAR_Parameters *CreateTheta_VAR(int flag, int nvars, int nlags, int nexg, int nstates, int nobs,
                                  int **coef_states, int **var_states, TMatrix *U, TMatrix *V,
                                  TMatrix *W, TMatrix Y, TMatrix X);
// Frees a T_VAR_Parameters record and everything it owns; null allowed. The routine
// table's destructor.
void FreeTheta_VAR(void *p);
ThetaRoutines *CreateRoutines_VAR(void);

// Full matrices of Markov state s; a null destination is created, a wrong size is
// ERR_NOT_CONFORMABLE and null.
TMatrix MakeA0(TMatrix A0, int s, T_VAR_Parameters *p);
TMatrix MakeAplus(TMatrix Aplus, int s, T_VAR_Parameters *p);
TMatrix MakeZeta(TMatrix Zeta, int s, T_VAR_Parameters *p);
// Column c of X is Y[c][k], or Y[c][0] when Y[c] has no entry k.
TMatrix ConstructMatrixFromColumns(TMatrix X, TVector **Y, int k);

// Translation tables from lists of the state variables that drive each equation.
int **CreateTranslationMatrix(TMarkovStateVariable ***list, TMarkovStateVariable *sv);
int *CreateStateIndex(TMarkovStateVariable *top, TMarkovStateVariable **sv, int n);
int IncrementIndex(int idx, int i, TMarkovStateVariable *top, TMarkovStateVariable *sv);
int GetNumberStatesFromTranslationMatrix(int j, int **states);
int **CreateTranslationMatrix_Flat(int **states, TMarkovStateVariable *sv);

// A one-state model with the data, dimensions and restrictions of a VAR model.
TStateModel *CreateConstantModel(TStateModel *model);

void ResetMetropolisInformation(T_VAR_Parameters *p);
void SetupMetropolisInformation(double **Scale, T_VAR_Parameters *p);

// ---------------------------------------------------------------------------------------
// Parametrisations and the free-parameter vector: b0, then lambda and psi (Orne-Kel) or
// b+, then zeta[j][1..].

int NumberFreeParametersVAR(TStateModel *model);
void FreeParametersToVAR(TStateModel *model, double *f);
void VARToFreeParameters(TStateModel *model, double *f);

void Update_A0_from_B0(T_VAR_Parameters *p);
void Update_aplus_from_bplus_a0(int j, int k, T_VAR_Parameters *p);
void Update_Aplus_from_bplus_A0(T_VAR_Parameters *p);
void Update_bplus_from_lambda_psi(T_VAR_Parameters *p);
void Update_b0_bplus_from_A0_Aplus(T_VAR_Parameters *p);
void Update_lambda_psi_from_bplus(T_VAR_Parameters *p);

int ZetaIndex(T_VAR_Parameters *p);
int ZetaLength(T_VAR_Parameters *p);

// Sign normalisations. Each negates a column of A0 together with the matching column of
// A+ and their free parameters, so that the likelihood and the prior do not change.
void Normalize_PQ(T_VAR_Parameters *p, TMatrix Ref);
void PQ_Normalization(T_VAR_Parameters *p);
void Normalize_Traditional(T_VAR_Parameters *p, TVector *Ref);
void Normalize_Diagonal(T_VAR_Parameters *p);
TMatrix CreateA0_from_determinant_state(TMatrix A0, int a, T_VAR_Parameters *p);

// ---------------------------------------------------------------------------------------
// Priors.

void SetPriors_VAR(T_VAR_Parameters *theta, TMatrix *A0_prior, TMatrix *Aplus_prior,
                   TVector zeta_a_prior, TVector zeta_b_prior);
void SetPriors_VAR_OrneKel(T_VAR_Parameters *theta, TMatrix *A0_prior, TMatrix *Aplus_prior,
                           TVector zeta_a_prior, TVector zeta_b_prior, double lambda_prior);
void SetLogPriorConstant_VAR(T_VAR_Parameters *p);
double LogPrior_VAR(TStateModel *model);
// x' S x from the upper triangle of a symmetric S.
double InnerProductSymmetric(TVector x, TMatrix S);
double ComputeConstantOrneKel(TStateModel *model);

// ---------------------------------------------------------------------------------------
// Conditional likelihood and caches.

// ln p(y_t | S_t = s), s in 0..nstates-1, t in 1..nobs.
double LogConditionalProbability_VAR(int s, int t, TStateModel *model);
// Slot 10 of the routine table, with LogConditionalProbability_VAR in slot 11:
// u[s] = LogConditionalProbability_VAR(s, t, model), to the bit, for every s with z[s] > 0;
// the other entries of u are left alone.
void DateLogConditionalProbabilities_VAR(int t, const double *z, double *u, TStateModel *model);
void StatesChanged_VAR(TStateModel *model);
void ThetaChanged_VAR(TStateModel *model);
void InitializeForwardRecursion_VAR(TStateModel *model);
void ComputeLogAbsDetA0_All(T_VAR_Parameters *p);
void ComputeLogAbsDetA0(int j, int k, T_VAR_Parameters *p);
void ComputeDotProducts_All(T_VAR_Parameters *p);
void UpdateStateDependentFields(T_VAR_Parameters *p, int *S);

#endif
