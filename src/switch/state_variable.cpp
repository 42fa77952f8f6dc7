// Markov state variables: builders, checks, prior constants, prior means and destruction.
#include "switch/state_variable.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "arrays/array.h"
#include "error/allocate.h"
#include "error/error.h"
#include "matrix/matrix.h"
#include "matrix/random.h"
#include "switch/framework_util.h"

namespace {

// Builds nodes of a tree of Markov chains. A terminal node holds Dirichlet vectors in B, and its Q
// is formed entry by entry as a weight from MQ times the element of B that NonZeroIndex names; a
// composite's Q is the Kronecker product of its children's. The simple builders and the lag
// builder translate their arguments into that restriction form and hand them to one terminal
// builder, which checks, copies and finishes them. Nodes share storage through alias lists, so a
// change to a child's matrix or vector shows in its ancestors' lists, but a composite's Q must be
// formed again, children first.
const char kRestrictionsError[] = "CreateMarkovStateVariable_Single(): Error in restrictions\n";
const char kPriorsError[] = "CreateMarkovStateVariable_Single(): Error in priors\n";
const char kImproperArguments[] = "CreateMarkovStateVariable(): improper argument values\n";
const char kOutOfMemory[] = "CreateMarkovStateVariable(): out of memory\n";
const char kMultipleInvalid[] = "CreateMarkovStateVariable_Multiple(): invalid arguments\n";
const char kMultipleOutOfMemory[] = "CreateMarkovStateVariable_Multiple(): out of memory\n";
const char kLagsMultipleBase[] = "CreateMarkovStateVariable_Lags():  multiple state variable for base.";

// A list of pointers whose elements the list does not own.
void **CreateAliasList(int n) {
  return static_cast<void **>(kb_CreateArray(CreateArraySpecification_pointer(nullptr), n));
}

// The aliases of the children's transition matrices form a matrix array, as the Kronecker
// product over an array takes it; they are cleared before the array is released, so that
// releasing it destroys none of them.
TMatrix *CreateMatrixAliases(int n) { return static_cast<TMatrix *>(kb_CreateArray(&kb_MatrixSpecs, n)); }

void FreeMatrixAliases(TMatrix *QA) {
  if (!QA) return;
  for (int c = 0; c < sv_Dim(QA); c++) QA[c] = nullptr;
  kb_FreeArray(QA);
}

// A list of view records (TSdvector) into the storage of `storage`, laid out by FreeDim.
// Releasing the list releases the records only.
TVector *CreateViews(TVector storage, const int *FreeDim) {
  int m = sv_Dim(FreeDim);
  TVector *views = static_cast<TVector *>(kb_CreateArray(CreateArraySpecification_pointer(free), m));
  if (!views) return nullptr;
  // With FreeDim {2, 3} the views are elements 0 to 1 and 2 to 4 of the storage. Writing through a
  // view therefore writes the storage itself.
  for (int q = 0, offset = 0; q < m; offset += FreeDim[q], q++) {
    TVector view = static_cast<TVector>(malloc(sizeof(TSdvector)));
    if (!view) {
      // The slots from q on hold no record yet; setting them to null lets the array's release free
      // just the q records already made.
      for (int r = q; r < m; r++) views[r] = nullptr;
      kb_FreeArray(views);
      kb_Error(ERR_OUT_OF_MEMORY);
      return nullptr;
    }
    view->v = storage->v + offset;
    view->n = FreeDim[q];
    view->flag = 1;
    views[q] = view;
  }
  return views;
}

int **CreateIntTable(int rows, int cols) {
  return static_cast<int **>(kb_CreateMultidimensionalArrayList_int(2, rows, cols));
}

// A table shaped rows x cols whose every row exists.
bool IsIntTable(int **table, int rows, int cols) {
  if (!table || sv_Dim(table) != rows) return false;
  for (int i = 0; i < rows; i++)
    if (!table[i] || sv_Dim(table[i]) != cols) return false;
  return true;
}

bool IsSquare(TMatrix X, int n) { return X && X->nrows == n && X->ncols == n; }

// Sum of the Dirichlet dimensions, or -1 when one is below 1 or the sum overflows an int.
int TotalFree(const int *FreeDim) {
  // The sum is held in 64 bits and tested after each addition, so it cannot wrap before the test
  // sees it.
  long long total = 0;
  for (int q = 0; q < sv_Dim(FreeDim); q++) {
    if (FreeDim[q] < 1) return -1;
    total += FreeDim[q];
    if (total > INT_MAX) return -1;
  }
  return static_cast<int>(total);
}

// Fills the fields a terminal or composite node shares: S, Q, lag_index.
void CreateCommonFields(TMarkovStateVariable *sv, int nstates, int nobs) {
  // Must precede the flag bits: MSV_FREE_Q is added below, and the terminal builder adds
  // MSV_FREE_B afterwards.
  sv->FreeFlag = 0;
  sv->nstates = nstates;
  sv->nobs = nobs;
  sv->S = static_cast<int *>(kb_CreateMultidimensionalArrayList_int(1, nobs + 1));
  kb_InitializeArray_int(sv->S, 0);
  sv->nlags_encoded = 0;
  sv->nbasestates = nstates;
  // With no lags the table has one column holding the state itself. The lag builder replaces it
  // later.
  sv->lag_index = CreateLagIndex(nstates, 0, nstates);
  sv->Q = CreateMatrix(nstates, nstates);
  sv->FreeFlag |= MSV_FREE_Q;
  // A node is its own parent until a composite adopts it, so a root is recognised by parent == sv.
  sv->parent = sv;
  sv->UseErgodic = 0;
}

// The restriction arguments of CreateMarkovStateVariable_Single for the simple builders.
struct Restrictions {
  int *FreeDim = nullptr;
  int **NonZeroIndex = nullptr;
  TMatrix MQ = nullptr;
  // Runs when a simple builder returns. By then CreateMarkovStateVariable_Single has made its own
  // copies, so the node keeps no pointer into these tables.
  ~Restrictions() {
    kb_FreeArray(FreeDim);
    kb_FreeArray(NonZeroIndex);
    FreeMatrix(MQ);
  }
};

// Allocates n x n tables with every entry a structural zero, or leaves them null when n < 1
// (CreateMarkovStateVariable_Single then reports the restrictions as wrong).
bool AllocateRestrictions(Restrictions &r, int n, int nvectors) {
  if (n < 1 || nvectors < 1) return false;
  r.FreeDim = static_cast<int *>(kb_CreateMultidimensionalArrayList_int(1, nvectors));
  r.NonZeroIndex = CreateIntTable(n, n);
  r.MQ = CreateMatrix(n, n);
  // Whatever was allocated before a failure stays in r and is released by its destructor.
  if (!r.FreeDim || !r.NonZeroIndex || !r.MQ) return false;
  // Index -1 paired with weight 0.0 is the form CheckRestrictions demands of a structural zero; a
  // builder that sets one must set the other.
  kb_InitializeArray_int(r.NonZeroIndex, -1);
  InitializeMatrix(r.MQ, 0.0);
  return true;
}

}  // namespace

// Callers go straight on after this call without testing anything, so they depend on sv_Stop not
// returning.
void sv_RefuseStateCount(void) {
  kb_Error(ERR_OUT_OF_MEMORY);
  sv_Stop(stderr, kImproperArguments);
}

int sv_LagStateCount(int n, int L) {
  // Returns n^(L+1), the number of states of a chain that carries L lags, or -1 when an N x N
  // matrix would have more entries than an int can count. For n = 2, L = 2 gives 8, while L = 15
  // gives 65536, whose square is too large.
  if (n < 1 || L < 0 || L == INT_MAX) return -1;
  // A single state stays single at any lag length; returning here avoids looping L + 1 times over
  // a product that never grows.
  if (n == 1) return 1;
  long long N = 1;
  for (int l = 0; l <= L; l++) {
    // The square is tested on each pass, so N is at most 46340 before the next multiplication and
    // neither product can overflow 64 bits.
    N *= n;
    if (N * N > INT_MAX) return -1;
  }
  return static_cast<int>(N);
}

// The product goes into the existing Q rather than a new matrix, because a parent's QA holds that
// same pointer. The children's matrices must be current first.
void sv_FormKroneckerQ(TMarkovStateVariable *sv) { MatrixTensor(sv->Q, sv->QA); }

//----------------------------------------------------------------------------------------------
// Checks
//----------------------------------------------------------------------------------------------

int CheckRestrictions(int *FreeDim, int **NonZeroIndex, TMatrix MQ, int nstates) {
  // Shapes are settled before any entry is read, so null or missing tables, such as those of a
  // simple builder whose allocation was refused, come out as 0.
  if (nstates < 1 || !FreeDim || !IsSquare(MQ, nstates) || !IsIntTable(NonZeroIndex, nstates, nstates)) return 0;
  // Every parameter must scale at least one entry (below), so there are at most nstates^2:
  // a larger sum is refused before the work arrays are sized by it.
  int total_free = TotalFree(FreeDim);
  if (total_free < 1 || total_free > static_cast<long long>(nstates) * nstates) return 0;

  for (int j = 0; j < nstates; j++)
    for (int i = 0; i < nstates; i++) {
      int k = NonZeroIndex[i][j];
      if (k < -1 || k >= total_free) return 0;
      // Both tests are written so that a NaN weight fails: NaN != 0.0 is true, and NaN > 0.0 is
      // false.
      if (k == -1 ? sv_At(MQ, i, j) != 0.0 : !(sv_At(MQ, i, j) > 0.0)) return 0;
    }

  // Per column, every element of a Dirichlet vector must carry the vector's weight, and the
  // weights must add up to one.
  std::vector<double> sum;
  std::vector<char> used;
  if (!kb_Allocate(sum, total_free) || !kb_Allocate(used, total_free, char(0))) return 0;
  for (int j = 0; j < nstates; j++) {
    // The sums start afresh for each column, whereas the used marks build up over all columns: a
    // parameter may appear in just one of them.
    std::fill(sum.begin(), sum.end(), 0.0);
    for (int i = 0; i < nstates; i++)
      if (NonZeroIndex[i][j] >= 0) {
        sum[NonZeroIndex[i][j]] += sv_At(MQ, i, j);
        used[NonZeroIndex[i][j]] = 1;
      }
    double total_weight = 0.0;
    // Each Dirichlet vector sums to one, so a column of Q sums to one exactly when its vectors'
    // weights do. With FreeDim {2, 2} and column sums 0.3, 0.3, 0.7, 0.7 the weights are 0.3 and
    // 0.7, and the column passes; 0.3, 0.2, 0.7, 0.7 fails on the first vector.
    for (int q = 0, m = 0; q < sv_Dim(FreeDim); q++) {
      double weight = sum[m];
      total_weight += weight;
      for (int e = 1; e < FreeDim[q]; e++)
        if (std::fabs(sum[m + e] - weight) > MSV_RESTRICTION_TOLERANCE) return 0;
      m += FreeDim[q];
    }
    if (std::fabs(total_weight - 1.0) > MSV_RESTRICTION_TOLERANCE) return 0;
  }

  // A parameter that no entry scales has no least-squares value (0/0 in Update_B_from_Q_SV).
  for (int k = 0; k < total_free; k++)
    if (!used[k]) return 0;
  return 1;
}

// A Dirichlet parameter must be positive and finite: an infinite one makes the log prior
// constant NaN and the prior-mean transition matrix NaN.
bool ProperDirichletParameter(double x) { return x > 0.0 && std::isfinite(x); }

int CheckPrior(TMatrix Prior, int nstates) {
  if (nstates < 1 || !IsSquare(Prior, nstates)) return 0;
  // The count is formed as size_t, so squaring nstates does not overflow an int.
  for (size_t k = 0; k < static_cast<size_t>(nstates) * nstates; k++)
    if (!ProperDirichletParameter(Prior->M[k])) return 0;
  return 1;
}

int CheckPriorOnFreeParameters(TMatrix Prior, int **NonZeroIndex, int nstates) {
  if (nstates < 1 || !IsSquare(Prior, nstates) || !IsIntTable(NonZeroIndex, nstates, nstates)) return 0;
  // An index no entry carries has the parameter 1, which is proper; so only the indices
  // present are summed, each over its entries in column order, and no work array is sized
  // by the largest index (which may be anything up to INT_MAX).
  std::vector<std::pair<int, double>> entries;
  if (!kb_TryAllocating([&] {
        entries.reserve(static_cast<size_t>(nstates) * nstates);
        for (int j = 0; j < nstates; j++)
          for (int i = 0; i < nstates; i++)
            if (NonZeroIndex[i][j] >= 0) entries.emplace_back(NonZeroIndex[i][j], sv_At(Prior, i, j) - 1.0);
      }))
    return 0;
  // A stable sort keeps the column order within an index. The builder fills Prior_B in that order
  // and also starts from 1.0, so the values judged here are the ones it will store.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const std::pair<int, double> &a, const std::pair<int, double> &b) { return a.first < b.first; });
  // Entries that pass CheckPrior singly can still fail together: two entries of 0.5 on one index
  // give 1 - 0.5 - 0.5 = 0, which is refused.
  for (size_t e = 0; e < entries.size();) {
    double parameter = 1.0;
    size_t first = e;
    for (; e < entries.size() && entries[e].first == entries[first].first; e++) parameter += entries[e].second;
    if (!ProperDirichletParameter(parameter)) return 0;
  }
  return 1;
}

//----------------------------------------------------------------------------------------------
// Index tables
//----------------------------------------------------------------------------------------------

int **CreateLagIndex(int nbasestates, int nlags, int nstates) {
  // INT_MAX lags are refused because the table needs nlags + 1 columns.
  if (nbasestates < 1 || nlags < 0 || nlags == INT_MAX || nstates < 1) {
    kb_Error(ERR_ARGUMENT);
    return nullptr;
  }
  int **lag_index = CreateIntTable(nstates, nlags + 1);
  if (!lag_index) return nullptr;
  // Row k holds the base-nbasestates digits of k, the most significant in column 0, which is the
  // current state; later columns go further back. With two base states and two lags, k = 6 gives
  // 1, 1, 0.
  for (int k = 0; k < nstates; k++)
    for (int l = nlags, x = k; l >= 0; l--) {
      lag_index[k][l] = x % nbasestates;
      x /= nbasestates;
    }
  return lag_index;
}

//----------------------------------------------------------------------------------------------
// Builders
//----------------------------------------------------------------------------------------------

TMarkovStateVariable *CreateMarkovStateVariable_Single(int nstates, int nobs, TMatrix Prior, int *FreeDim,
                                                       int **NonZeroIndex, TMatrix MQ) {
  // The arguments are checked before anything is allocated. A failure ends in sv_Stop, not in a
  // null return, so the simple builders can pass refused, null tables straight in.
  if (!CheckRestrictions(FreeDim, NonZeroIndex, MQ, nstates)) sv_Stop(stderr, kRestrictionsError);
  if (!CheckPrior(Prior, nstates) || !CheckPriorOnFreeParameters(Prior, NonZeroIndex, nstates))
    sv_Stop(stderr, kPriorsError);
  int total_free = TotalFree(FreeDim);
  // nobs + 1 path entries are allocated, hence the bound below INT_MAX.
  if (nstates < 1 || nobs < 1 || nobs == INT_MAX) sv_Stop(stderr, kImproperArguments);

  TMarkovStateVariable *sv = static_cast<TMarkovStateVariable *>(calloc(1, sizeof(TMarkovStateVariable)));
  if (!sv) sv_Stop(stderr, kOutOfMemory);

  // The allocations from here to the restoring call are not tested one by one; out of memory is
  // made a terminal error for that stretch, and the caller's setting is put back at the end.
  int terminal_errors = kb_SetTerminalErrors(ERR_OUT_OF_MEMORY);

  CreateCommonFields(sv, nstates, nobs);
  sv->B = CreateVector(total_free);
  sv->FreeFlag |= MSV_FREE_B;
  // b divides B into its Dirichlet vectors without copying. The prior mean is written through b
  // and read back through B when Q is formed, so the two must share storage.
  sv->b = CreateViews(sv->B, FreeDim);

  sv->Prior = EquateMatrix(nullptr, Prior);
  sv->Prior_B = CreateVector(total_free);
  // Each parameter is 1 plus the sum of (prior - 1) over the entries it scales. If two entries
  // with prior 2 share an element, its parameter is 1 + 1 + 1 = 3.
  InitializeVector(sv->Prior_B, 1.0);
  for (int j = 0; j < nstates; j++)
    for (int i = 0; i < nstates; i++)
      if (NonZeroIndex[i][j] >= 0) sv->Prior_B->v[NonZeroIndex[i][j]] += sv_At(Prior, i, j) - 1.0;
  sv->Prior_b = CreateViews(sv->Prior_B, FreeDim);

  int nvectors = sv_Dim(FreeDim);
  sv->FreeDim = static_cast<int *>(kb_CreateMultidimensionalArrayList_int(1, nvectors));
  for (int q = 0; q < nvectors; q++) sv->FreeDim[q] = FreeDim[q];
  sv->NonZeroIndex = CreateIntTable(nstates, nstates);
  for (int i = 0; i < nstates; i++)
    for (int j = 0; j < nstates; j++) sv->NonZeroIndex[i][j] = NonZeroIndex[i][j];
  sv->MQ = EquateMatrix(nullptr, MQ);

  // A terminal node lists itself as its sole component: its own path, matrix and vectors fill SA,
  // QA, ba and Prior_ba. Code that walks these lists can then treat terminal and composite nodes
  // alike.
  sv->n_state_variables = 1;
  sv->state_variable = reinterpret_cast<TMarkovStateVariable **>(CreateAliasList(1));
  sv->state_variable[0] = sv;
  sv->Index = CreateIntTable(nstates, 1);
  for (int k = 0; k < nstates; k++) sv->Index[k][0] = k;
  sv->SA = reinterpret_cast<int **>(CreateAliasList(1));
  sv->SA[0] = sv->S;
  sv->QA = CreateMatrixAliases(1);
  sv->QA[0] = sv->Q;
  sv->ba = reinterpret_cast<TVector *>(CreateAliasList(nvectors));
  sv->Prior_ba = reinterpret_cast<TVector *>(CreateAliasList(nvectors));
  for (int q = 0; q < nvectors; q++) {
    sv->ba[q] = sv->b[q];
    sv->Prior_ba[q] = sv->Prior_b[q];
  }

  // Both calls read the lists and tables filled above, so they have to come last.
  SetLogPriorConstant_SV(sv);
  SetTransitionMatrixToPriorMean_SV(sv);
  kb_SetTerminalErrors(terminal_errors);
  return sv;
}

TMarkovStateVariable *CreateMarkovStateVariable_Multiple(int nobs, int n, TMarkovStateVariable **list) {
  if (n < 2 || nobs < 1 || !list || sv_Dim(list) != n) sv_Stop(stdout, kMultipleInvalid);
  // Every child must be a built node over the same dates: their paths are set from ours.
  long long nstates = 1;
  int nvectors = 0;
  for (int c = 0; c < n; c++) {
    if (!list[c] || list[c]->nobs != nobs) sv_Stop(stdout, kMultipleInvalid);
    nstates *= list[c]->nstates;
    // Tested after each child, so the running product stays small enough for the next
    // multiplication to fit 64 bits.
    if (nstates * nstates > INT_MAX) sv_RefuseStateCount();
    nvectors += sv_Dim(list[c]->ba);
  }

  TMarkovStateVariable *sv = static_cast<TMarkovStateVariable *>(calloc(1, sizeof(TMarkovStateVariable)));
  if (!sv) sv_Stop(stdout, kMultipleOutOfMemory);

  int terminal_errors = kb_SetTerminalErrors(ERR_OUT_OF_MEMORY);

  CreateCommonFields(sv, static_cast<int>(nstates), nobs);
  sv->n_state_variables = n;
  // The node takes the list itself, not a copy, and destroys it with the children in it; the
  // caller must not free either afterwards.
  sv->state_variable = list;
  for (int c = 0; c < n; c++) list[c]->parent = sv;

  // Row k holds the mixed-radix digits of k, the last child's digit the fastest.
  sv->Index = CreateIntTable(sv->nstates, n);
  // With children of 2 and 3 states, k = 4 gives 4 % 3 = 1 for the last child, then 1 % 2 = 1 for
  // the first.
  for (int k = 0; k < sv->nstates; k++)
    for (int c = n - 1, x = k; c >= 0; c--) {
      sv->Index[k][c] = x % list[c]->nstates;
      x /= list[c]->nstates;
    }

  sv->SA = reinterpret_cast<int **>(CreateAliasList(n));
  sv->QA = CreateMatrixAliases(n);
  sv->ba = reinterpret_cast<TVector *>(CreateAliasList(nvectors));
  sv->Prior_ba = reinterpret_cast<TVector *>(CreateAliasList(nvectors));
  // The children's own flattened lists are joined, so even in a tree several levels deep ba
  // reaches the terminal vectors directly. Children must therefore be complete before they are
  // combined.
  for (int c = 0, q = 0; c < n; c++) {
    sv->SA[c] = list[c]->S;
    sv->QA[c] = list[c]->Q;
    for (int r = 0; r < sv_Dim(list[c]->ba); r++, q++) {
      sv->ba[q] = list[c]->ba[r];
      sv->Prior_ba[q] = list[c]->Prior_ba[r];
    }
  }

  SetLogPriorConstant_SV(sv);
  // This recurses into the children, so transition probabilities set in them before they were
  // combined are replaced by prior means.
  SetTransitionMatrixToPriorMean_SV(sv);
  kb_SetTerminalErrors(terminal_errors);
  return sv;
}

TMarkovStateVariable *CreateMarkovStateVariable_Mixture(int nstates, int nobs, TMatrix Prior) {
  Restrictions r;
  // All columns share one Dirichlet vector, element i serving the whole of row i. The columns of Q
  // are thus identical, and the next state does not depend on the current one.
  if (AllocateRestrictions(r, nstates, 1)) {
    r.FreeDim[0] = nstates;
    for (int i = 0; i < nstates; i++)
      for (int j = 0; j < nstates; j++) {
        r.NonZeroIndex[i][j] = i;
        sv_At(r.MQ, i, j) = 1.0;
      }
  }
  return CreateMarkovStateVariable_Single(nstates, nobs, Prior, r.FreeDim, r.NonZeroIndex, r.MQ);
}

TMarkovStateVariable *CreateMarkovStateVariable_NoRestrictions(int nstates, int nobs, TMatrix Prior) {
  Restrictions r;
  // Bounds nstates squared by INT_MAX, which keeps the index i + nstates * j below within an int.
  // Values under 1 are left for the terminal builder to refuse.
  if (sv_LagStateCount(nstates, 0) < 0 && nstates >= 1) sv_RefuseStateCount();
  if (AllocateRestrictions(r, nstates, nstates)) {
    for (int j = 0; j < nstates; j++) {
      r.FreeDim[j] = nstates;
      for (int i = 0; i < nstates; i++) {
        // Each column has a vector of its own, numbered down the columns: with three states, row 1
        // of column 2 is parameter 1 + 3 * 2 = 7.
        r.NonZeroIndex[i][j] = i + nstates * j;
        sv_At(r.MQ, i, j) = 1.0;
      }
    }
  }
  return CreateMarkovStateVariable_Single(nstates, nobs, Prior, r.FreeDim, r.NonZeroIndex, r.MQ);
}

TMarkovStateVariable *CreateMarkovStateVariable_Exclusion(int nstates, int nobs, TMatrix Prior, TMatrix Exclusion) {
  Restrictions r;
  if (IsSquare(Exclusion, nstates) && AllocateRestrictions(r, nstates, nstates)) {
    // k numbers the permitted entries down the columns. With two states and entry (1,0) excluded,
    // (0,0), (0,1) and (1,1) get parameters 0, 1 and 2, and FreeDim is {1, 2}. A column with no
    // permitted entry keeps dimension 0, which CheckRestrictions refuses.
    for (int j = 0, k = 0; j < nstates; j++) {
      r.FreeDim[j] = 0;
      for (int i = 0; i < nstates; i++)
        if (sv_At(Exclusion, i, j) > 0.0) {
          r.NonZeroIndex[i][j] = k++;
          sv_At(r.MQ, i, j) = 1.0;
          r.FreeDim[j]++;
        }
    }
  }
  return CreateMarkovStateVariable_Single(nstates, nobs, Prior, r.FreeDim, r.NonZeroIndex, r.MQ);
}

TMarkovStateVariable *CreateMarkovStateVariable_SimpleRestrictions(int nstates, int nobs, TMatrix Prior,
                                                                   TMatrix *Restriction) {
  Restrictions r;
  bool shaped = Restriction && nstates >= 1 && sv_Dim(Restriction) == nstates;
  for (int j = 0; shaped && j < nstates; j++) shaped = Restriction[j] && Restriction[j]->nrows == nstates;
  if (shaped && AllocateRestrictions(r, nstates, nstates)) {
    // Column j of Q is Restriction[j] times the j-th Dirichlet vector, whose length is that
    // matrix's column count. The offset turns a position within the vector into an index into B.
    for (int j = 0, offset = 0; j < nstates; offset += Restriction[j]->ncols, j++) {
      r.FreeDim[j] = Restriction[j]->ncols;
      for (int i = 0; i < nstates; i++)
        for (int c = 0; c < Restriction[j]->ncols; c++)
          if (sv_At(Restriction[j], i, c) > 0.0) {
            r.NonZeroIndex[i][j] = c + offset;
            sv_At(r.MQ, i, j) = sv_At(Restriction[j], i, c);
            // An entry of Q can scale one parameter only, so the first positive weight in the row
            // settles it.
            break;
          }
    }
  }
  return CreateMarkovStateVariable_Single(nstates, nobs, Prior, r.FreeDim, r.NonZeroIndex, r.MQ);
}

TMarkovStateVariable *CreateMarkovStateVariable_Lags(int nlags, TMarkovStateVariable *base) {
  if (!base) sv_Stop(stderr, kImproperArguments);
  // The restriction tables and prior read below belong to terminal nodes; a composite leaves them
  // null.
  if (base->n_state_variables > 1) sv_Stop(stderr, kLagsMultipleBase);
  // Without lags the result is a new node built from the base's tables. Here as below, base is
  // only read and stays with the caller.
  if (nlags < 1)
    return CreateMarkovStateVariable_Single(base->nstates, base->nobs, base->Prior, base->FreeDim,
                                            base->NonZeroIndex, base->MQ);

  int n = base->nstates, L = nlags;
  int N = sv_LagStateCount(n, L);
  if (N < 0) sv_RefuseStateCount();
  // For n = 2 and L = 2, N is 8, nL is 4 and nL1 is 2.
  int nL = N / n, nL1 = nL / n;  // n^L and n^(L-1)
  double x = pow(n, -L);

  int **index = CreateIntTable(N, N);
  TMatrix multiplier = CreateMatrix(N, N);
  TMatrix prior = CreateMatrix(N, N);
  if (!index || !multiplier || !prior) sv_Stop(stderr, kOutOfMemory);
  kb_InitializeArray_int(index, -1);
  InitializeMatrix(multiplier, 0.0);
  // Cells that no transition reaches keep prior 1, which passes CheckPrior and adds nothing to a
  // Dirichlet parameter.
  InitializeMatrix(prior, 1.0);

  // Lag state (j, k, m) moves to (i, j, k) with the base probability of i given j.
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      for (int k = 0; k < nL1; k++)
        for (int m = 0; m < n; m++) {
          // With n = 2 and L = 2, taking i = 1, j = 0, k = 1, m = 0 gives r = 4 + 0 + 1 = 5 and c
          // = 0 + 2 + 0 = 2: state (0,1,0) moves to (1,0,1).
          int r = i * nL + j * nL1 + k, c = j * nL + k * n + m;
          index[r][c] = base->NonZeroIndex[i][j];
          sv_At(multiplier, r, c) = sv_At(base->MQ, i, j);
          // Each base entry is repeated in n^L cells, so its excess over 1 is shared equally among
          // them and the parameters come out as in the base. A base prior of 5 with x = 0.25 puts
          // 2 in each of four cells, and their excesses add up to 4 again.
          sv_At(prior, r, c) = (sv_At(base->Prior, i, j) - 1.0) * x + 1.0;
        }

  TMarkovStateVariable *sv = CreateMarkovStateVariable_Single(N, base->nobs, prior, base->FreeDim, index, multiplier);
  // The terminal builder treated the N states as unlagged; its one-column table is replaced by one
  // that splits each state into the current base state and its L lags.
  kb_FreeArray(sv->lag_index);
  if (!(sv->lag_index = CreateLagIndex(n, nlags, N))) sv_Stop(stderr, kOutOfMemory);
  sv->nlags_encoded = nlags;
  sv->nbasestates = n;

  kb_FreeArray(index);
  FreeMatrix(multiplier);
  FreeMatrix(prior);
  return sv;
}

//----------------------------------------------------------------------------------------------
// Prior constant, prior mean, Q from B
//----------------------------------------------------------------------------------------------

void SetLogPriorConstant_SV(TMarkovStateVariable *sv) {
  // Sums log gamma(sum of a) - sum of log gamma(a) over the Dirichlet vectors, the log normalising
  // constant of their joint density. For a = (2, 2) that is log 6. Since a composite's Prior_ba
  // reaches all its terminals, no recursion is needed.
  double constant = 0.0;
  for (int q = sv_Dim(sv->Prior_ba) - 1; q >= 0; q--) {
    TVector a = sv->Prior_ba[q];
    double sum = 0.0, log_gammas = 0.0;
    for (int k = a->n - 1; k >= 0; k--) {
      sum += a->v[k];
      log_gammas += kb_log_gamma(a->v[k]);
    }
    constant += kb_log_gamma(sum) - log_gammas;
  }
  sv->LogPriorConstant = constant;
}

void SetTransitionMatrixToPriorMean_SV(TMarkovStateVariable *sv) {
  if (!sv_IsTerminal(sv)) {
    // Children are set first, because the Kronecker product reads their matrices through QA.
    for (int c = sv->n_state_variables - 1; c >= 0; c--) SetTransitionMatrixToPriorMean_SV(sv->state_variable[c]);
    sv_FormKroneckerQ(sv);
    return;
  }
  for (int q = sv_Dim(sv->b) - 1; q >= 0; q--) {
    TVector a = sv->Prior_b[q];
    double sum = 0.0;
    for (int k = a->n - 1; k >= 0; k--) sum += a->v[k];
    // The mean of a Dirichlet vector is each parameter over their sum: (3, 1) gives 0.75 and 0.25.
    // The sum is positive because the checks let in positive parameters only.
    for (int k = a->n - 1; k >= 0; k--) sv->b[q]->v[k] = a->v[k] / sum;
  }
  Update_Q_from_B_SV(sv);
}

void Update_Q_from_B_SV(TMarkovStateVariable *sv) {
  if (!sv_IsTerminal(sv)) {
    for (int c = sv->n_state_variables - 1; c >= 0; c--) Update_Q_from_B_SV(sv->state_variable[c]);
    sv_FormKroneckerQ(sv);
    return;
  }
  // Each entry is written, structural zeros included, so nothing of the old Q survives. A weight
  // of 0.5 on a parameter of 0.4 gives 0.2.
  for (int j = sv->nstates - 1; j >= 0; j--)
    for (int i = sv->nstates - 1; i >= 0; i--) {
      int k = sv->NonZeroIndex[i][j];
      sv_At(sv->Q, i, j) = k >= 0 ? sv_At(sv->MQ, i, j) * sv->B->v[k] : 0.0;
    }
}

int TotalNumberStateVariables_SV(TMarkovStateVariable *sv) {
  // Counts terminal nodes, not composites: a root over one terminal and a composite of two
  // terminals gives 3.
  if (sv_IsTerminal(sv)) return 1;
  int total = 0;
  for (int c = sv->n_state_variables - 1; c >= 0; c--) total += TotalNumberStateVariables_SV(sv->state_variable[c]);
  return total;
}

//----------------------------------------------------------------------------------------------
// Destruction
//----------------------------------------------------------------------------------------------

void FreeMarkovStateVariable(TMarkovStateVariable *sv) {
  if (!sv) return;
  kb_FreeArray(sv->S);
  // Q and B are released only when the node's flags mark them as its own.
  if (sv->FreeFlag & MSV_FREE_Q) FreeMatrix(sv->Q);
  if (sv->FreeFlag & MSV_FREE_B) FreeVector(sv->B);
  kb_FreeArray(sv->b);
  kb_FreeArray(sv->Prior_b);
  FreeMatrix(sv->Prior);
  FreeVector(sv->Prior_B);
  kb_FreeArray(sv->FreeDim);
  kb_FreeArray(sv->NonZeroIndex);
  FreeMatrix(sv->MQ);
  // A composite's child list destroys the children; a terminal's holds the node itself and
  // destroys nothing.
  kb_FreeArray(sv->state_variable);
  kb_FreeArray(sv->Index);
  kb_FreeArray(sv->lag_index);
  kb_FreeArray(sv->SA);
  // By now a composite's children and their matrices are gone; the helper just overwrites the
  // stale pointers and never follows them.
  FreeMatrixAliases(sv->QA);
  kb_FreeArray(sv->ba);
  kb_FreeArray(sv->Prior_ba);
  free(sv);
}

// Gives the destructor the void pointer signature that array specifications take, as free does for
// the view lists.
void FreeMarkovStateVariable(void *sv) { FreeMarkovStateVariable(static_cast<TMarkovStateVariable *>(sv)); }
