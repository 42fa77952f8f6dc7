// The VAR parameter record: construction, destruction, the routine table, the full
// matrices of one state and the A0-state numbering.
#include "var/var_parameters.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "arrays/array.h"
#include "error/error.h"
#include "matrix/matrix.h"
#include "var/var_tables.h"

#include "var/var_draws.h"

using var_tables::Length;
using var_tables::kLog2Pi;

namespace {

// Ends the program instead of returning null, so after this call CreateTheta_VAR can index its
// arguments without testing them again.
[[noreturn]] void InvalidArguments() {
  std::fprintf(stderr, "CreateTheta_VAR():  Invalid arguments passed.\n");
  std::exit(1);
}

// nvars rows of nstates non-negative entries; 1 + an entry must not overflow.
bool ValidStateTable(int **table, int nvars, int nstates) {
  // Length reads the count stored with the array, so the tables must be made by the generic array
  // code; a plain C array carries no such count.
  if (!table || Length(table) != nvars) return false;
  for (int j = 0; j < nvars; j++) {
    if (!table[j] || Length(table[j]) != nstates) return false;
    // A state count is one more than the largest entry of a row, so an entry equal to INT_MAX is
    // refused here to keep that sum within int.
    for (int s = 0; s < nstates; s++)
      if (table[j][s] < 0 || table[j][s] == INT_MAX) return false;
  }
  return true;
}

bool ValidMatrix(TMatrix X, int rows, int cols) { return X && X->nrows == rows && X->ncols == cols; }

// Every argument that the construction would index with: sizes, tables, restrictions, data.
bool ValidArguments(int spec, int nvars, int nexg, int npre, int nstates, int nobs,
                    int **coef_states, int **var_states, TMatrix *U, TMatrix *V, TMatrix *W,
                    TMatrix Y, TMatrix X) {
  // nstates is checked before the tables because their rows are compared with it. nlags and nexg
  // may both be zero on their own, but together they give npre = 0, which fails here.
  if (nstates < 1 || nobs < 1 || npre < 1) return false;
  // RandomWalkW writes -1 at (i, i) for each of the nvars columns, so the matrix needs at least
  // nvars rows.
  if ((spec & SPEC_RANDOM_WALK) && npre < nvars) return false;
  // Under Orne-Kel psi keeps npre - 1 lag elements followed by the constants. That layout relies
  // on exactly one exogenous variable, the constant.
  if ((spec & SPEC_ORN_KEL) && nexg != 1) return false;
  if (!ValidStateTable(coef_states, nvars, nstates) || !ValidStateTable(var_states, nvars, nstates))
    return false;
  if (!U || Length(U) != nvars) return false;
  if (V && Length(V) != nvars) return false;
  // W is not looked at under a random walk, because CreateRestrictions then builds its own W and
  // never reads the argument.
  if (W && !(spec & SPEC_RANDOM_WALK) && Length(W) != nvars) return false;
  for (int j = 0; j < nvars; j++) {
    if (!U[j] || U[j]->nrows != nvars) return false;
    TMatrix v = V ? V[j] : nullptr;
    // A null V[j] is accepted and leaves equation j without b+. A given V[j] needs npre rows and
    // at most npre columns.
    if (v && (v->nrows != npre || v->ncols > npre)) return false;
    // Orne-Kel needs a full-width V[j] for each equation, so that b+ has npre elements and lines
    // up with the lag part and constant of psi.
    if ((spec & SPEC_ORN_KEL) && !(v && v->ncols == npre)) return false;
    if (W && !(spec & SPEC_RANDOM_WALK) && W[j] && !ValidMatrix(W[j], npre, nvars)) return false;
  }
  return ValidMatrix(Y, nobs, nvars) && ValidMatrix(X, nobs, npre);
}

// 1 + the largest entry of each row (at least 1).
int *StateCounts(int **table, int nvars) {
  // The counts come from the largest entry and not from the number of distinct entries, so a
  // skipped state still gets storage in the tables sized by them.
  int *n = static_cast<int *>(kb_CreateArray(&kb_IntSpecs, nvars));
  for (int j = nvars - 1; j >= 0; j--) n[j] = GetNumberStatesFromTranslationMatrix(j, table);
  return n;
}

int **CopyIntTable(int **table) { return static_cast<int **>(kb_CopyArray(nullptr, table)); }

// A0 states in order of first appearance; two Markov states share one exactly when every
// equation uses the same coefficient state in both.
void NumberA0States(T_VAR_Parameters *p) {
  // Example with two equations and four Markov states: rows {0,0,1,1} and {0,1,0,0} give the pairs
  // (0,0), (0,1), (1,0), (1,0). A0_states becomes {0,1,2,2} and n_A0_states is 3.
  p->A0_states = static_cast<int *>(kb_CreateArray(&kb_IntSpecs, p->nstates));
  p->n_A0_states = 0;
  for (int s = 0; s < p->nstates; s++) {
    // Searches the earlier states backwards for one that agrees in every equation. The inner loop
    // runs j down to -1 only on full agreement; if no state agrees, k itself ends at -1.
    int k = s - 1;
    for (; k >= 0; k--) {
      int j = p->nvars - 1;
      while (j >= 0 && p->coef_states[j][k] == p->coef_states[j][s]) j--;
      if (j < 0) break;
    }
    // k >= 0 means a match was found and its number is reused. Otherwise the state takes the next
    // number, which keeps the numbers consecutive from zero.
    p->A0_states[s] = k >= 0 ? p->A0_states[k] : p->n_A0_states++;
  }
  p->A0_column_states = static_cast<int **>(kb_CreateMultidimensionalArrayList_int(2, p->nvars, p->n_A0_states));
  for (int a = p->n_A0_states - 1; a >= 0; a--) {
    // The scan needs no bound because each number a was given to at least one Markov state. Any
    // state with that number would do, since they share all their coefficient states.
    int s = 0;
    while (p->A0_states[s] != a) s++;
    for (int j = p->nvars - 1; j >= 0; j--) p->A0_column_states[j][a] = p->coef_states[j][s];
  }
}

// -[I; 0]: npre x nvars with -1 on the leading diagonal.
TMatrix RandomWalkW(int npre, int nvars) {
  // Storage is by column, so (i, i) lies at i + i * npre. The rows below the first nvars stay
  // zero.
  TMatrix W = InitializeMatrix(CreateMatrix(npre, nvars), 0.0);
  for (int i = nvars - 1; i >= 0; i--) W->M[i + i * npre] = -1.0;
  return W;
}

// Frees the record alone. Its v points into the middle of a psi vector, which is not a block of
// its own and must not be passed to free.
void FreeVectorView(void *x) { std::free(x); }

// Orne-Kel: lambda per coefficient state, psi per equation, and the constants as views of
// the last n_coef_states[j] elements of psi[j].
void CreateOrneKelFields(T_VAR_Parameters *p) {
  p->lambda = var_tables::CreateVectorTable(p->nvars, p->n_coef_states, p->nvars);
  p->psi = var_tables::CreateVectorArray(p->nvars);
  // The array gets its own element destructor, FreeVectorView, so that freeing constant leaves the
  // storage of psi alone.
  p->constant = static_cast<TVector *>(kb_CreateArray(CreateArraySpecification_pointer(FreeVectorView), p->nvars));
  for (int j = p->nvars - 1; j >= 0; j--) {
    // With nvars = 2, nlags = 1 and one exogenous variable, npre is 3. An equation with two
    // coefficient states then has a psi of 4 elements: 0 and 1 for the lags, 2 and 3 for the
    // constants.
    p->psi[j] = InitializeVector(CreateVector(p->npre - 1 + p->n_coef_states[j]), 0.0);
    TVector view = static_cast<TVector>(std::malloc(sizeof(TSdvector)));
    if (!view) {
      std::fprintf(stderr, "Out of memory\n");
      std::exit(1);
    }
    // Writing constant[j]->v[k] changes psi[j]->v[npre - 1 + k] directly, so the two cannot
    // disagree. The view is valid only while psi[j] keeps its storage and must be rebuilt if that
    // vector is replaced.
    view->v = p->psi[j]->v + p->npre - 1;
    view->n = p->n_coef_states[j];
    view->flag = p->psi[j]->flag;
    p->constant[j] = view;
  }
}

void CreateRestrictions(T_VAR_Parameters *p, TMatrix *U, TMatrix *V, TMatrix *W) {
  int nvars = p->nvars, npre = p->npre;
  p->U = static_cast<TMatrix *>(kb_CopyArray(nullptr, U));
  p->dim_b0 = static_cast<int *>(kb_CreateArray(&kb_IntSpecs, nvars));
  // The column count of U[j] is the number of free parameters in one column of A0, and b0 gets one
  // such vector for each coefficient state.
  for (int j = nvars - 1; j >= 0; j--) p->dim_b0[j] = U[j]->ncols;
  p->b0 = static_cast<TVector **>(kb_CreateArray(&kb_ArraySpecs, nvars));
  for (int j = nvars - 1; j >= 0; j--) {
    p->b0[j] = var_tables::CreateVectorArray(p->n_coef_states[j]);
    for (int k = p->n_coef_states[j] - 1; k >= 0; k--) p->b0[j][k] = InitializeVector(CreateVector(p->dim_b0[j]), 0.0);
  }

  // W[j] stays null when no matrix was given, and null stands for a zero W. Code that uses it has
  // to test for that.
  p->W = var_tables::CreateMatrixArray(nvars);
  for (int j = nvars - 1; j >= 0; j--)
    if (p->Specification & SPEC_RANDOM_WALK)
      p->W[j] = RandomWalkW(npre, nvars);
    else if (W && W[j])
      p->W[j] = EquateMatrix(nullptr, W[j]);

  p->IsIdentity_V = static_cast<int *>(kb_CreateArray(&kb_IntSpecs, nvars));
  p->V = var_tables::CreateMatrixArray(nvars);
  p->dim_bplus = static_cast<int *>(kb_CreateArray(&kb_IntSpecs, nvars));
  p->bplus = static_cast<TVector **>(kb_CreateArray(&kb_ArraySpecs, nvars));
  // Without V[j] the equation keeps dim_bplus 0 and a null bplus[j]. Users of bplus must test the
  // entry first, as NegateCoefficientState does.
  for (int j = nvars - 1; j >= 0; j--) {
    TMatrix v = V ? V[j] : nullptr;
    p->IsIdentity_V[j] = 0;
    p->dim_bplus[j] = 0;
    if (!v) continue;
    if (v->ncols == npre) {  // a full V carries no restriction: its values are not used
      p->V[j] = IdentityMatrix(nullptr, npre);
      p->IsIdentity_V[j] = 1;
    } else {
      p->V[j] = EquateMatrix(nullptr, v);
    }
    p->dim_bplus[j] = v->ncols;
    p->bplus[j] = var_tables::CreateVectorArray(p->n_coef_states[j]);
    for (int k = p->n_coef_states[j] - 1; k >= 0; k--) p->bplus[j][k] = InitializeVector(CreateVector(p->dim_bplus[j]), 0.0);
  }
}

// Dot-product cache [nobs + 1][nvars][n_coef_states[j]]; index 0 holds nothing.
double ***CreateDotProductTable(T_VAR_Parameters *p) {
  // The extra entry lets the tables be indexed by t = 1..nobs, the same dates as Y, X and S,
  // without subtracting one.
  double ***table = static_cast<double ***>(kb_CreateArray(&kb_ArraySpecs, p->nobs + 1));
  for (int t = p->nobs; t >= 0; t--) table[t] = var_tables::CreateDoubleTable(p->nvars, p->n_coef_states, 0.0);
  return table;
}

void CreateData(T_VAR_Parameters *p, TMatrix Y, TMatrix X) {
  int nobs = p->nobs;
  p->Y = var_tables::CreateVectorArray(nobs + 1);
  p->X = var_tables::CreateVectorArray(nobs + 1);
  // Row t - 1 of the data matrices becomes observation t. The loop stops at 1, leaving entry 0 of
  // Y and X unset.
  for (int t = nobs; t >= 1; t--) {
    p->Y[t] = RowVector(nullptr, Y, t - 1);
    p->X[t] = RowVector(nullptr, X, t - 1);
  }
  p->A0_dot_products = CreateDotProductTable(p);
  p->Aplus_dot_products = CreateDotProductTable(p);

  p->T = static_cast<int *>(kb_CreateArray(&kb_IntSpecs, p->nstates));
  p->YY = var_tables::CreateMatrixArray(p->nstates);
  p->XY = var_tables::CreateMatrixArray(p->nstates);
  p->XX = var_tables::CreateMatrixArray(p->nstates);
  // The sums and counts start at zero and the path S is filled with state 0. They do not yet
  // describe that path: valid_state_dependent_fields is still 0 from the calloc, so the sums have
  // to be built before use.
  for (int s = p->nstates - 1; s >= 0; s--) {
    p->T[s] = 0;
    p->YY[s] = InitializeMatrix(CreateMatrix(p->nvars, p->nvars), 0.0);
    p->XY[s] = InitializeMatrix(CreateMatrix(p->npre, p->nvars), 0.0);
    p->XX[s] = InitializeMatrix(CreateMatrix(p->npre, p->npre), 0.0);
  }
  p->S = static_cast<int *>(kb_CreateArray(&kb_IntSpecs, nobs + 1));
  p->yy = var_tables::CreateMatrixArray(nobs + 1);
  p->xy = var_tables::CreateMatrixArray(nobs + 1);
  p->xx = var_tables::CreateMatrixArray(nobs + 1);
  for (int t = nobs; t >= 0; t--) p->S[t] = 0;
  for (int t = nobs; t >= 1; t--) {
    // The outer products depend on the data alone, so they are formed once. The per-state sums can
    // then be built from them for any path.
    p->yy[t] = OuterProduct(nullptr, p->Y[t], p->Y[t]);
    p->xy[t] = OuterProduct(nullptr, p->X[t], p->Y[t]);
    p->xx[t] = OuterProduct(nullptr, p->X[t], p->X[t]);
  }
}

// The held columns of the dot-product cache and the recursion kernel's tables. Terms are
// numbered equation by equation, each equation's pairs in order of first use.
void CreateLikelihoodScratch(T_VAR_Parameters *p) {
  int nvars = p->nvars, nstates = p->nstates, columns = 0;
  p->A0_dot_product_columns = var_tables::CreateVectorTable(nvars, p->n_coef_states, nvars);
  p->Aplus_dot_product_columns = var_tables::CreateVectorTable(nvars, p->n_coef_states, p->npre);
  // The held columns have no contents to compare with yet, so the first fill of the dot-product
  // tables cannot skip any column.
  p->dot_product_columns_held = 0;
  for (int j = 0; j < nvars; j++) columns += p->n_coef_states[j];
  p->n_residual_columns = columns;
  // The product is formed in long long before the int product below is used as an array length.
  // Returning here leaves kernel_tables at 0, which marks the kernel as unavailable.
  if (static_cast<long long>(p->nobs) * columns > INT_MAX) {
    kb_Error(ERR_OUT_OF_MEMORY);
    return;
  }
  p->residuals = static_cast<double *>(kb_CreateArray(&kb_DoubleSpecs, p->nobs * columns));
  p->state_term = static_cast<int *>(kb_CreateArray(&kb_IntSpecs, nvars * nstates));
  p->state_constant = static_cast<double *>(kb_CreateArray(&kb_DoubleSpecs, nstates));
  p->state_zeta_positive = static_cast<int *>(kb_CreateArray(&kb_IntSpecs, nstates));
  if (!p->residuals || !p->state_term || !p->state_constant || !p->state_zeta_positive) return;

  // At most one term per equation and Markov state: the tables are made that long.
  int most = nvars * nstates;
  // The number of terms is known only after the numbering below, so the arrays take the upper
  // bound and n_terms records how many entries are in use.
  p->term_column = static_cast<int *>(kb_CreateArray(&kb_IntSpecs, most));
  p->term_equation = static_cast<int *>(kb_CreateArray(&kb_IntSpecs, most));
  p->term_var_state = static_cast<int *>(kb_CreateArray(&kb_IntSpecs, most));
  p->term_zeta = static_cast<double *>(kb_CreateArray(&kb_DoubleSpecs, most));
  p->terms = static_cast<double *>(kb_CreateArray(&kb_DoubleSpecs, most));
  if (!p->term_column || !p->term_equation || !p->term_var_state || !p->term_zeta || !p->terms)
    return;  // out of memory, recorded: the recursion falls back on the per-state density
  int n = 0;
  // The step adds the state count of the old j and then advances j, so first_column is the sum of
  // the counts of all earlier equations. This is the numbering used for the columns of residuals.
  for (int j = 0, first_column = 0; j < nvars; first_column += p->n_coef_states[j++]) {
    int first_term = n;
    for (int s = 0; s < nstates; s++) {
      // Only terms from first_term onwards are searched, since a pair cannot match one of another
      // equation. With one equation, coefficient states {0,1,0} and variance states {0,0,0},
      // states 0 and 1 create terms 0 and 1, and state 2 reuses term 0.
      int c = first_column + p->coef_states[j][s], v = p->var_states[j][s], term = first_term;
      while (term < n && !(p->term_column[term] == c && p->term_var_state[term] == v)) term++;
      if (term == n) {
        p->term_column[n] = c;
        p->term_equation[n] = j;
        p->term_var_state[n++] = v;
      }
      p->state_term[s * nvars + j] = term;
    }
  }
  p->n_terms = n;
  // term_zeta, state_constant and state_zeta_positive hold no computed values yet; this flag stays
  // 0 until they are filled from Zeta and the determinants.
  p->valid_state_constants = 0;
  // Set last, so that it is 1 only when every allocation succeeded and the term numbering is
  // complete.
  p->kernel_tables = 1;
}

}  // namespace

T_VAR_Parameters *CreateTheta_VAR(int flag, int nvars, int nlags, int nexg, int nstates, int nobs,
                                  int **coef_states, int **var_states, TMatrix *U, TMatrix *V,
                                  TMatrix *W, TMatrix Y, TMatrix X) {
  // These signs are checked first because npre is computed from them before ValidArguments runs.
  if (nvars < 1 || nlags < 0 || nexg < 0) InvalidArguments();
  // Computed in long long so that an overflow can be detected. For example 3 variables, 4 lags and
  // 1 exogenous variable give 13.
  long long npre = static_cast<long long>(nvars) * nlags + nexg;
  // Sizes too large for int return null with an error, unlike invalid arguments, which end the
  // program. nobs + 1 is used as an array length, so INT_MAX itself is too large, and nstates *
  // nvars is the length of state_term.
  if (npre > INT_MAX || nobs == INT_MAX || static_cast<long long>(nstates) * nvars > INT_MAX) {
    kb_Error(ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  // Adding the random-walk bit here means later code can test that bit alone to cover both
  // specifications.
  int spec = (flag & SPEC_ORN_KEL) ? (flag | SPEC_RANDOM_WALK) : flag;
  if (!ValidArguments(spec, nvars, nexg, static_cast<int>(npre), nstates, nobs, coef_states, var_states,
                      U, V, W, Y, X))
    InvalidArguments();

  // The zeroed record matters: the cache flags start as not valid, kernel_tables starts at 0, and
  // pointers not set below, such as the priors, are null.
  T_VAR_Parameters *p = static_cast<T_VAR_Parameters *>(std::calloc(1, sizeof(T_VAR_Parameters)));
  if (!p) {
    std::fprintf(stderr, "Out of memory\n");
    std::exit(1);
  }
  p->Specification = spec;
  p->nobs = nobs;
  p->nstates = nstates;
  p->nvars = nvars;
  p->nlags = nlags;
  p->npre = static_cast<int>(npre);

  // The counts must come first, because nearly every table below takes its row lengths from them.
  p->n_coef_states = StateCounts(coef_states, nvars);
  p->n_var_states = StateCounts(var_states, nvars);
  p->coef_states = CopyIntTable(coef_states);
  p->var_states = CopyIntTable(var_states);

  p->A0 = var_tables::CreateVectorTable(nvars, p->n_coef_states, nvars);
  p->Aplus = var_tables::CreateVectorTable(nvars, p->n_coef_states, p->npre);
  p->Zeta = var_tables::CreateDoubleTable(nvars, p->n_var_states, 1.0);
  p->A0_Metropolis_Scale = var_tables::CreateDoubleTable(nvars, p->n_coef_states, 1.0);
  p->A0_Metropolis_Jumps = var_tables::CreateIntTable(nvars, p->n_coef_states, 0);
  p->Total_A0_Metropolis_Draws = 0;
  p->Target = var_tables::CreateVectorTable(nvars, p->n_coef_states, nvars);
  // With zero targets the product inv(A0) * target has no negative diagonal element, so
  // PQ_Normalization negates nothing until targets have been set.
  for (int j = nvars - 1; j >= 0; j--)
    for (int k = p->n_coef_states[j] - 1; k >= 0; k--) InitializeVector(p->Target[j][k], 0.0);
  p->flipped = var_tables::CreateIntTable(nvars, p->n_coef_states, 0);
  p->PQ_inconsistancies = 0;

  // Sets n_A0_states, which the next statement needs as the length of the determinant cache. The
  // -1.0 stored there is only a filler, as valid_log_abs_det_A0 is still 0.
  NumberA0States(p);
  p->log_abs_det_A0 = InitializeVector(CreateVector(p->n_A0_states), -1.0);

  CreateRestrictions(p, U, V, W);
  // Runs after nvars, npre and n_coef_states are set, since these give the lengths of lambda and
  // psi. Without this bit lambda, psi and constant stay null.
  if (spec & SPEC_ORN_KEL) {
    for (int j = nvars - 1; j >= 0; j--) p->IsIdentity_V[j] = 1;
    CreateOrneKelFields(p);
  }

  p->minus_half_nvars_times_log2pi = -0.5 * nvars * kLog2Pi;
  CreateData(p, Y, X);
  CreateLikelihoodScratch(p);
  return p;
}

// Takes void * to fit the destructor slot of the routine table. A pointer field added to the
// record that owns memory needs a matching release here.
void FreeTheta_VAR(void *theta) {
  T_VAR_Parameters *p = static_cast<T_VAR_Parameters *>(theta);
  if (!p) return;
  kb_FreeArray(p->IsIdentity_V);
  kb_FreeArray(p->n_var_states);
  kb_FreeArray(p->var_states);
  kb_FreeArray(p->n_coef_states);
  kb_FreeArray(p->coef_states);
  kb_FreeArray(p->A0_states);
  kb_FreeArray(p->A0_column_states);
  kb_FreeArray(p->Zeta);
  kb_FreeArray(p->A0);
  kb_FreeArray(p->Aplus);
  kb_FreeArray(p->dim_b0);
  kb_FreeArray(p->b0);
  kb_FreeArray(p->dim_bplus);
  kb_FreeArray(p->bplus);
  FreeVector(p->zeta_a_prior);
  FreeVector(p->zeta_b_prior);
  kb_FreeArray(p->A0_prior);
  kb_FreeArray(p->Aplus_prior);
  kb_FreeArray(p->U);
  kb_FreeArray(p->V);
  kb_FreeArray(p->W);
  kb_FreeArray(p->lambda);
  kb_FreeArray(p->constant);  // view records only: psi owns the storage
  kb_FreeArray(p->psi);
  kb_FreeArray(p->inverse_psi_prior);
  kb_FreeArray(p->Target);
  kb_FreeArray(p->flipped);
  FreeVector(p->inverse_zeta_b_prior);
  kb_FreeArray(p->inverse_b0_prior);
  kb_FreeArray(p->inverse_bplus_prior);
  FreeVector(p->log_abs_det_A0);
  kb_FreeArray(p->A0_dot_products);
  kb_FreeArray(p->Aplus_dot_products);
  kb_FreeArray(p->A0_Metropolis_Scale);
  kb_FreeArray(p->A0_Metropolis_Jumps);
  kb_FreeArray(p->YY);
  kb_FreeArray(p->XY);
  kb_FreeArray(p->XX);
  kb_FreeArray(p->T);
  kb_FreeArray(p->S);
  kb_FreeArray(p->yy);
  kb_FreeArray(p->xy);
  kb_FreeArray(p->xx);
  kb_FreeArray(p->Y);
  kb_FreeArray(p->X);
  kb_FreeArray(p->A0_dot_product_columns);
  kb_FreeArray(p->Aplus_dot_product_columns);
  kb_FreeArray(p->residuals);
  kb_FreeArray(p->term_column);
  kb_FreeArray(p->term_equation);
  kb_FreeArray(p->term_var_state);
  kb_FreeArray(p->term_zeta);
  kb_FreeArray(p->terms);
  kb_FreeArray(p->state_term);
  kb_FreeArray(p->state_constant);
  kb_FreeArray(p->state_zeta_positive);
  std::free(p);
}

// Starts from an empty table and fills only the slots this model provides. The table refers to
// functions and holds no parameter record, so it does not depend on any particular theta.
ThetaRoutines *CreateRoutines_VAR(void) {
  ThetaRoutines *r = CreateThetaRoutines_empty();
  r->pLogConditionalLikelihood = LogConditionalProbability_VAR;
  r->pDestructor = FreeTheta_VAR;
  r->pDrawParameters = DrawParameters_VAR;
  r->pLogPrior = LogPrior_VAR;
  r->pNumberFreeParametersTheta = NumberFreeParametersVAR;
  r->pConvertFreeParametersToTheta = FreeParametersToVAR;
  r->pConvertThetaToFreeParameters = VARToFreeParameters;
  r->pStatesChanged = StatesChanged_VAR;
  r->pThetaChanged = ThetaChanged_VAR;
  r->pInitializeForwardRecursion = InitializeForwardRecursion_VAR;
  r->pDateLogConditionalLikelihoods = DateLogConditionalProbabilities_VAR;
  r->pDateLogConditionalLikelihoodsReproduce = LogConditionalProbability_VAR;
  return r;
}

namespace {

// Null destination: created rows x cols; given: must be rows x cols. s must be a state.
TMatrix StateMatrix(TMatrix X, int s, int rows, int cols, const T_VAR_Parameters *p) {
  // p is tested before the sizes are used, so callers may pass 0 as a placeholder size when p is
  // null.
  if (!p) {
    kb_Error(ERR_NULL_POINTER);
    return nullptr;
  }
  if (s < 0 || s >= p->nstates) {
    kb_Error(ERR_ARGUMENT);
    return nullptr;
  }
  return var_tables::Destination(X, rows, cols);
}

TMatrix StateColumns(TMatrix X, int s, int rows, TVector **columns, T_VAR_Parameters *p) {
  if (!(X = StateMatrix(X, s, rows, p ? p->nvars : 0, p))) return nullptr;
  for (int j = p->nvars - 1; j >= 0; j--) {
    // Looks up the column through the coefficient state of equation j, so two Markov states that
    // share that state get identical columns.
    const TSdvector *c = columns[j][p->coef_states[j][s]];
    for (int i = rows - 1; i >= 0; i--) X->M[i + j * rows] = c->v[i];
  }
  return X;
}

}  // namespace

TMatrix MakeA0(TMatrix A0, int s, T_VAR_Parameters *p) {
  // The null tests only let a null p reach StateMatrix, which records the error; columns is not
  // read in that case.
  return StateColumns(A0, s, p ? p->nvars : 0, p ? p->A0 : nullptr, p);
}

TMatrix MakeAplus(TMatrix Aplus, int s, T_VAR_Parameters *p) {
  return StateColumns(Aplus, s, p ? p->npre : 0, p ? p->Aplus : nullptr, p);
}

TMatrix MakeZeta(TMatrix Zeta, int s, T_VAR_Parameters *p) {
  if (!(Zeta = StateMatrix(Zeta, s, p ? p->nvars : 0, p ? p->nvars : 0, p))) return nullptr;
  // A destination given by the caller may hold old values, and only the diagonal is written below,
  // so the whole matrix is cleared first.
  InitializeMatrix(Zeta, 0.0);
  for (int j = p->nvars - 1; j >= 0; j--) Zeta->M[j + j * p->nvars] = p->Zeta[j][p->var_states[j][s]];
  return Zeta;
}

TMatrix ConstructMatrixFromColumns(TMatrix X, TVector **Y, int k) {
  if (!Y || !Y[0] || !Y[0][0]) {
    kb_Error(ERR_NULL_POINTER);
    return nullptr;
  }
  int rows = Y[0][0]->n, cols = Length(Y);
  // Checks every column before the destination is created or written, so a failure leaves X as it
  // was. All columns must have the length of Y[0][0], even when that vector is not itself
  // selected.
  for (int c = 0; c < cols; c++) {
    if (!Y[c]) {
      kb_Error(ERR_NULL_POINTER);
      return nullptr;
    }
    // For k = 1, with Y[0] holding three vectors and Y[1] holding one, the columns are Y[0][1] and
    // Y[1][0]. A negative k selects entry 0 throughout.
    TVector y = Y[c][(k >= 0 && k < Length(Y[c])) ? k : 0];
    if (!y) {
      kb_Error(ERR_NULL_POINTER);
      return nullptr;
    }
    if (y->n != rows) {
      kb_Error(ERR_NOT_CONFORMABLE);
      return nullptr;
    }
  }
  if (!(X = var_tables::Destination(X, rows, cols))) return nullptr;
  for (int c = cols - 1; c >= 0; c--) {
    TVector y = Y[c][(k >= 0 && k < Length(Y[c])) ? k : 0];
    for (int i = rows - 1; i >= 0; i--) X->M[i + c * rows] = y->v[i];
  }
  return X;
}

int GetNumberStatesFromTranslationMatrix(int j, int **states) {
  // Starting at zero makes the result at least 1. A row {0,2,2} gives 3, although state 1 never
  // occurs.
  int largest = 0;
  for (int s = Length(states[j]) - 1; s >= 0; s--)
    if (states[j][s] > largest) largest = states[j][s];
  return largest + 1;
}

void ResetMetropolisInformation(T_VAR_Parameters *p) {
  // The total and the jump counts are cleared together, so that ratios of the two refer to the
  // same draws. The scales are kept.
  p->Total_A0_Metropolis_Draws = 0;
  for (int j = p->nvars - 1; j >= 0; j--)
    for (int k = p->n_coef_states[j] - 1; k >= 0; k--) p->A0_Metropolis_Jumps[j][k] = 0;
}

void SetupMetropolisInformation(double **Scale, T_VAR_Parameters *p) {
  if (!Scale || Length(Scale) != p->nvars) {
    kb_Error(Scale ? ERR_NOT_CONFORMABLE : ERR_NULL_POINTER);
    return;
  }
  // All row lengths are compared before anything is copied, so a rejected table leaves the current
  // scales and counts unchanged.
  for (int j = p->nvars - 1; j >= 0; j--)
    if (Length(Scale[j]) != p->n_coef_states[j]) {
      kb_Error(ERR_NOT_CONFORMABLE);
      return;
    }
  for (int j = p->nvars - 1; j >= 0; j--)
    for (int k = p->n_coef_states[j] - 1; k >= 0; k--) p->A0_Metropolis_Scale[j][k] = Scale[j][k];
  // Jumps counted under the old scales say nothing about the new ones, so counting starts again.
  ResetMetropolisInformation(p);
}
