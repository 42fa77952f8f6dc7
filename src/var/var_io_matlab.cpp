// Import of the prepared input file and the flat state file into a switching VAR of the
// Orne-Kel specification, and the loading of its starting values.
//
// The prepared file carries no sizes of its own: every block is read as the number of values
// that the dimensions give, from the line after its identifier, and every section is found by
// its own identifier line. What a block holds beyond that (more rows of data than T, a comment)
// is not read: lowering T estimates on the first T dates. A block with fewer values runs into
// the next identifier line, which is no number, and is refused as unreadable. A matrix is read
// row by row, and a row may go on over several lines, but nothing follows its last number on
// that line: a date column, an extra or a missing number would otherwise shift every later row.
#include "var/var_io_matlab.h"

#include <cctype>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "arrays/array.h"
#include "ascii/ascii.h"
#include "ascii/files.h"
#include "error/allocate.h"
#include "error/error.h"
#include "error/messages.h"
#include "error/reading_file.h"
#include "matrix/decompositions.h"
#include "matrix/matrix.h"
#include "matrix/random.h"
#include "numerical/unusable.h"
#include "switch/state_files.h"
#include "switch/state_model.h"
#include "switch/state_variable.h"
#include "var/var_parameters.h"
#include "var/var_tables.h"

namespace {

// Identifier lines of the prepared file.
const char kDimensions[] = "//== lags, nvar, nStates, T ==//";
const char kA0Counts[] = "//== n0const: nvar-by-1 ==//";
const char kU[] = "//== Uiconst: cell(nvar,1) and nvar-by-n0const(i) for the ith cell (equation) ==//";
const char kAplusCounts[] = "//== npconst: nvar-by-1 ==//";
const char kGammaA[] = "//== gxia: alpha parameter for gamma prior of xi ==//";
const char kGammaB[] = "//== gxib: beta parameter for gamma prior of xi ==//";
const char kA0Prior[] = "//== H0barconstcell: cell(nvar,1) and n-by-n for the ith cell (equation) ==//";
const char kAplusPrior[] = "//== Hpbarconstcell: cell(nvar,1) and ncoef-by-ncoef for the ith cell (equation) ==//";
const char kY[] = "//== Yleft -- Y: T-by-nvar ==//";
const char kX[] = "//== Xright -- X: T-by-ncoef ==//";
const char kSigma[] = "//== glamdasig: sigma parameter for normal prior of lamda ==//";
const char kA0hat[] = "//== A0hat: nvar-by-nvar ==//";
const char kAphat[] = "//== Aphat: ncoef(lags*nvar+1)-by-nvar ==//";
const char kGalpha[] = "//== Galpha: nStates-by-nStates ==//";
const char kEquationTypes[] = "//== indxEqnTv_m: nvar-by-2 ==//";

// Sections of the flat state file read here (the chains themselves are the state reader's).
const char kFlatHeaderMissing[] =
    "Line identifier //== Flat Independent Markov States and Simple Restrictions ==// not found.\n";
const char kCoefficientControl[] = "//== Controlling states variables for coefficients ==//";
const char kVarianceControl[] = "//== Controlling states variables for variance ==//";

const int kOrneKel = SPEC_ORN_KEL | SPEC_RANDOM_WALK;

// Owners of the temporaries; the constructor and the prior set-up copy what they are given.
struct ArrayFree {
  void operator()(void *a) const { kb_FreeArray(a); }
};
template <class T>
using Array = std::unique_ptr<T, ArrayFree>;
struct MatrixFree {
  void operator()(TMatrix X) const { FreeMatrix(X); }
};
using Matrix = std::unique_ptr<TSdmatrix, MatrixFree>;
struct VectorFree {
  void operator()(TVector x) const { FreeVector(x); }
};
using Vector = std::unique_ptr<TSdvector, VectorFree>;
struct FileClose {
  void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileClose>;

const char kAfterIdentifier[] = "Error after line identifier %s";

// The section id is missing, unreadable or does not fit the dimensions; where, when given, says
// which part of it. The user error ends the program under the masks the programs use; should a
// caller have made it non-fatal, the import still cannot go on.
[[noreturn]] void Refuse(const char *id, const std::string &where = std::string()) {
  if (where.empty())
    ReadError_VARio_matlab(id);
  else
    kb_UserError((msv_messages::Format(kAfterIdentifier, id) + ": " + where).c_str());
  std::exit(1);
}

// The import's own stops for inputs that do not fit together; never status 0.
using msv_messages::Stop;

void Find(FILE *f, const char *id) {
  if (!kb_SetFilePosition(f, id)) Refuse(id);
}

// Whole sections: the identifier and its values.
std::vector<int> ReadInts(FILE *f, const char *id, long long n) {
  Find(f, id);
  std::vector<int> x;
  if (!kb_FileCanHold(f, n) || !kb_Allocate(x, static_cast<size_t>(n))) Refuse(id);
  for (int i = 0; i < n; i++)
    if (!kb_ReadInt(f, &x[i])) Refuse(id);
  return x;
}

double ReadReal(FILE *f, const char *id) {
  Find(f, id);
  double x;
  if (!kb_ReadDouble(f, &x) || !std::isfinite(x)) Refuse(id);
  return x;
}

// Passes over the blanks that end the line; false when anything else stands before its end.
bool EndOfLine(FILE *f) {
  int c;
  while ((c = std::getc(f)) != EOF && c != '\n' && std::isspace(c)) {
  }
  if (c == EOF || c == '\n') return true;
  std::ungetc(c, f);
  return false;
}

// The next rows x cols matrix of the block id, row by row; cell is its 1-based place in a block
// of several matrices, 0 in a block of one. Every row ends at the end of a line, so that the
// next row, or the next matrix, starts on a line of its own. Every matrix of the file must hold
// finite numbers: one NaN or infinity in the data, a restriction, a prior or a starting value
// makes the likelihood or the prior NaN or infinite.
TMatrix ReadNextMatrix(FILE *f, const char *id, int rows, int cols, int cell) {
  if (!kb_FileCanHold(f, rows, cols)) Refuse(id);
  Matrix X(CreateMatrix(rows, cols));
  if (!X) Refuse(id);
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < cols; j++)
      if (std::fscanf(f, "%lf", X->M + i + static_cast<size_t>(j) * rows) != 1) Refuse(id);
    if (!EndOfLine(f)) {
      std::string row = msv_messages::Format("row %d", i + 1);
      if (cell) row += msv_messages::Format(" of cell %d", cell);
      Refuse(id, msv_messages::Format("%s is not alone on its line (a row holds %d number%s)", row.c_str(), cols,
                                      cols == 1 ? "" : "s"));
    }
  }
  if (!var_tables::AllFinite(X.get())) Refuse(id);
  return X.release();
}

Matrix ReadMatrix(FILE *f, const char *id, int rows, int cols) {
  Find(f, id);
  return Matrix(ReadNextMatrix(f, id, rows, cols, 0));
}

// n matrices one after the other under one identifier, matrix j rows x cols[j].
Array<TMatrix> ReadMatrices(FILE *f, const char *id, int n, int rows, const std::vector<int> &cols) {
  Array<TMatrix> A(var_tables::CreateMatrixArray(n));
  if (!A) Refuse(id);
  Find(f, id);
  for (int j = 0; j < n; j++) A.get()[j] = ReadNextMatrix(f, id, rows, cols[j], j + 1);
  return A;
}

// The prior variances are inverted when the priors are set, and a singular one (a zero block)
// would end the program there with a message that names no section: refused here on its own.
void RequireInvertible(const Array<TMatrix> &A, int n, const char *id) {
  for (int j = 0; j < n; j++)
    if (IsUnusableValue(LogAbsDeterminant_LU(A.get()[j]))) Refuse(id);
}

// An int table rows x cols (a generic array of int arrays) read row by row.
Array<int *> ReadIntTable(FILE *f, const char *id, int rows, int cols) {
  std::vector<int> x = ReadInts(f, id, static_cast<long long>(rows) * cols);
  Array<int *> table(static_cast<int **>(kb_CreateMultidimensionalArrayList_int(2, rows, cols)));
  if (!table) Refuse(id);
  for (int i = 0; i < rows; i++)
    for (int m = 0; m < cols; m++) table.get()[i][m] = x[static_cast<size_t>(i) * cols + m];
  return table;
}

// A rows x cols matrix whose element count fits in an int.
bool Indexable(long long rows, long long cols) { return rows <= INT_MAX && cols <= INT_MAX && rows * cols <= INT_MAX; }

// Everything of the prepared file that the record and its priors are built from.
struct Prepared {
  int lags = 0, nvar = 0, nstates = 0, T = 0, npre = 0;
  Array<TMatrix> U, V, W, A0_prior, Aplus_prior;
  Vector a, b;
  Matrix Y, X;
  double sigma = 0.0;
};

// Dimensions, U, npconst, and the V and W that the import sets.
void ReadStructure(FILE *f, Prepared &d) {
  std::vector<int> dims = ReadInts(f, kDimensions, 4);
  d.lags = dims[0];
  d.nvar = dims[1];
  d.nstates = dims[2];
  d.T = dims[3];
  if (d.lags < 0 || d.nvar < 1 || d.T < 1) Refuse(kDimensions);
  long long npre = static_cast<long long>(d.nvar) * d.lags + 1;
  // Every matrix must be indexable with an int, and W = -[I; 0] needs npre >= nvar.
  if (!Indexable(d.nvar, d.nvar) || !Indexable(npre, npre) || !Indexable(d.T, npre) || npre < d.nvar)
    Refuse(kDimensions);
  // The file holds nvar prior variances of nvar x nvar and of npre x npre, and T rows of npre
  // regressors; V and W below are made in proportion to these sizes before they are read.
  if (!kb_FileCanHold(f, d.nvar, d.nvar, d.nvar) || !kb_FileCanHold(f, d.nvar, npre, npre) ||
      !kb_FileCanHold(f, d.T, npre))
    Refuse(kDimensions);
  d.npre = static_cast<int>(npre);
  int nvar = d.nvar, n = d.npre;

  std::vector<int> n0 = ReadInts(f, kA0Counts, nvar);
  for (int j = 0; j < nvar; j++)
    if (n0[j] < 1) Refuse(kA0Counts);
  d.U = ReadMatrices(f, kU, nvar, nvar, n0);

  std::vector<int> np = ReadInts(f, kAplusCounts, nvar);
  for (int j = nvar - 1; j >= 0; j--)
    if (np[j] != n) {
      std::fprintf(stderr, "V[%d] not %d x %d\n", j, n, n);
      std::exit(1);
    }

  // V[j] = I and W[j] = -[I; 0], npre x npre and npre x nvar, one copy per equation.
  d.V.reset(var_tables::CreateMatrixArray(nvar));
  d.W.reset(var_tables::CreateMatrixArray(nvar));
  if (!d.V || !d.W) Refuse(kAplusCounts);
  for (int j = 0; j < nvar; j++) {
    TMatrix V = d.V.get()[j] = IdentityMatrix(nullptr, n);
    TMatrix W = d.W.get()[j] = InitializeMatrix(CreateMatrix(n, nvar), 0.0);
    if (!V || !W) Refuse(kAplusCounts);
    for (int k = 0; k < nvar; k++) W->M[k + k * n] = -1.0;
  }
}

// Gamma priors, prior variances, data and the lambda prior.
void ReadPriorsAndData(FILE *f, Prepared &d) {
  int nvar = d.nvar, n = d.npre;
  double a = ReadReal(f, kGammaA), b = ReadReal(f, kGammaB);
  d.a.reset(InitializeVector(CreateVector(nvar), a));
  d.b.reset(InitializeVector(CreateVector(nvar), b));
  if (!d.a || !d.b) Refuse(kGammaB);
  d.A0_prior = ReadMatrices(f, kA0Prior, nvar, nvar, std::vector<int>(nvar, nvar));
  RequireInvertible(d.A0_prior, nvar, kA0Prior);
  d.Aplus_prior = ReadMatrices(f, kAplusPrior, nvar, n, std::vector<int>(nvar, n));
  RequireInvertible(d.Aplus_prior, nvar, kAplusPrior);
  d.Y = ReadMatrix(f, kY, d.T, nvar);
  d.X = ReadMatrix(f, kX, d.T, n);
  d.sigma = ReadReal(f, kSigma);
}

// A positive finite parameter: an infinite one makes the log prior NaN.
bool Proper(double x) { return x > 0.0 && std::isfinite(x); }

// The gamma priors must be proper where a precision scale switches, the lambda prior where
// coefficients do: the log prior is not defined otherwise.
void CheckPriors(const Prepared &d, int **coef, int **var) {
  bool zeta_used = false, lambda_used = false;
  for (int j = 0; j < d.nvar; j++) {
    zeta_used = zeta_used || GetNumberStatesFromTranslationMatrix(j, var) > 1;
    lambda_used = lambda_used || GetNumberStatesFromTranslationMatrix(j, coef) > 1;
  }
  const double a = d.a->v[0], b = d.b->v[0];
  if (zeta_used && !Proper(a)) Refuse(kGammaA);
  if (zeta_used && !Proper(b)) Refuse(kGammaB);
  // The gamma log density at the starting scale 1, a log b - log Gamma(a) - b, must be usable
  // too: the search cannot start from a prior it cannot evaluate.
  if (zeta_used && IsUnusableValue(b)) Refuse(kGammaB);
  if (zeta_used && IsUnusableValue(a * std::log(b) - kb_log_gamma(a) - b)) Refuse(kGammaA);
  // The file written holds the variance sigma^2, and its reader refuses one that is not finite
  // whether or not the coefficients switch.
  if (!std::isfinite(d.sigma * d.sigma)) Refuse(kSigma);
  // The lambda prior enters the log prior through its precision 1 / sigma^2.
  if (lambda_used && !(Proper(d.sigma * d.sigma) && Proper(1.0 / (d.sigma * d.sigma)))) Refuse(kSigma);
}

// Prior variances whose log determinants overflow, or restrictions that make a precision
// singular (a zero or repeated column of U), leave the log prior constant infinite, NaN or a
// placeholder: refused on the section that gives them.
void CheckPriorConstant(const T_VAR_Parameters *p) {
  if (!IsUnusableValue(p->log_prior_constant)) return;
  for (int j = 0; j < p->nvars; j++)
    if (IsUnusableValue(LogAbsDeterminant_LU(p->inverse_b0_prior[j])))
      Refuse(Rank_SVD(p->U[j]) < p->U[j]->ncols ? kU : kA0Prior);
  Refuse(kAplusPrior);
}

// The record of the Orne-Kel specification with the constant as its one exogenous variable,
// its priors set, inside a new model.
TStateModel *BuildModel(const Prepared &d, TMarkovStateVariable *sv, int **coef, int **var) {
  CheckPriors(d, coef, var);
  T_VAR_Parameters *p = CreateTheta_VAR(kOrneKel, d.nvar, d.lags, 1, sv->nstates, sv->nobs, coef, var, d.U.get(),
                                        d.V.get(), d.W.get(), d.Y.get(), d.X.get());
  SetPriors_VAR_OrneKel(p, d.A0_prior.get(), d.Aplus_prior.get(), d.a.get(), d.b.get(), d.sigma * d.sigma);
  CheckPriorConstant(p);
  return CreateStateModel_new(sv, CreateRoutines_VAR(), p);
}

// Row i of a controlling-states table names the chains at the root of sv that drive equation
// i; the result is the per-equation translation table (nvar x sv->nstates).
Array<int *> TranslationTable(FILE *f, const char *id, int nvar, TMarkovStateVariable *sv) {
  int k = sv->n_state_variables;
  Array<int *> control = ReadIntTable(f, id, nvar, k);
  Array<TMarkovStateVariable **> list(static_cast<TMarkovStateVariable ***>(kb_CreateArray(&kb_ArraySpecs, nvar)));
  if (!list) Refuse(id);
  for (int i = 0; i < nvar; i++) {
    int n = 0;
    for (int m = 0; m < k; m++) n += control.get()[i][m] != 0;
    if (n == 0) continue;  // no chain: coefficient or variance state 0 throughout
    TMarkovStateVariable **drivers =
        static_cast<TMarkovStateVariable **>(kb_CreateArray(CreateArraySpecification_pointer(nullptr), n));
    if (!drivers) Refuse(id);
    list.get()[i] = drivers;
    for (int m = 0, q = 0; m < k; m++)
      if (control.get()[i][m]) drivers[q++] = sv->state_variable[m];
  }
  Array<int *> table(CreateTranslationMatrix(list.get(), sv));
  if (!table) Refuse(id);
  return table;
}

File OpenForReading(const char *filename) {
  FILE *f = kb_OpenRegularFile(filename);
  if (!f) {
    std::printf("Unable to read the input data file: %s\n", filename);
    std::exit(1);
  }
  return File(f);
}

}  // namespace

int ReadError_VARio_matlab(const char *id) {
  return kb_UserError(msv_messages::Format(kAfterIdentifier, id).c_str());
}

TStateModel *Combine_matlab_standard(const char *matlabfile, const char *standardfile) {
  Prepared d;
  {
    File f(kb_OpenTextFile(matlabfile));
    kb_ReadingFile reading(matlabfile);
    ReadStructure(f.get(), d);
    ReadPriorsAndData(f.get(), d);
  }

  TMarkovStateVariable *sv;
  Array<int *> coef, var;
  {
    File f(kb_OpenTextFile(standardfile));
    kb_ReadingFile reading(standardfile);
    sv = CreateMarkovStateVariable_File(f.get(), standardfile, d.T);
    if (!sv) Stop(kFlatHeaderMissing);
    coef = TranslationTable(f.get(), kCoefficientControl, d.nvar, sv);
    var = TranslationTable(f.get(), kVarianceControl, d.nvar, sv);
  }
  // The model's checks refuse sections of the prepared file.
  kb_ReadingFile checking(matlabfile);
  return BuildModel(d, sv, coef.get(), var.get());
}

void ReadConstantParameters(const char *filename, TStateModel *model) {
  File f = OpenForReading(filename);
  kb_ReadingFile reading(filename);
  T_VAR_Parameters *p = static_cast<T_VAR_Parameters *>(model->theta);
  int nvar = p->nvars, npre = p->npre;
  Matrix A0 = ReadMatrix(f.get(), kA0hat, nvar, nvar);
  Matrix Aplus = ReadMatrix(f.get(), kAphat, npre, nvar);

  for (int j = nvar - 1; j >= 0; j--) {
    for (int k = p->n_coef_states[j] - 1; k >= 0; k--) {
      for (int i = nvar - 1; i >= 0; i--) p->A0[j][k]->v[i] = A0->M[i + j * nvar];
      for (int i = npre - 1; i >= 0; i--) p->Aplus[j][k]->v[i] = Aplus->M[i + j * npre];
    }
    for (int k = p->n_var_states[j] - 1; k >= 0; k--) p->Zeta[j][k] = 1.0;
  }
  SetTransitionMatrixToPriorMean(model);

  Update_b0_bplus_from_A0_Aplus(p);
  if (p->Specification & SPEC_ORN_KEL) Update_lambda_psi_from_bplus(p);
  ThetaChanged(model);
}

TStateModel *CreateStateModel_VAR_matlab(const char *filename) {
  File f = OpenForReading(filename);
  Prepared d;
  ReadStructure(f.get(), d);
  if (d.nstates < 1 || !kb_FileCanHold(f.get(), d.nstates, d.nstates)) Refuse(kDimensions);
  int nvar = d.nvar, nstates = d.nstates;

  Matrix Galpha = ReadMatrix(f.get(), kGalpha, nstates, nstates);
  TMarkovStateVariable *sv = CreateMarkovStateVariable_NoRestrictions(nstates, d.T, Galpha.get());

  // The second entry of row j is the switching type of equation j.
  Array<int *> types = ReadIntTable(f.get(), kEquationTypes, nvar, 2);
  Array<int *> coef(static_cast<int **>(kb_CreateMultidimensionalArrayList_int(2, nvar, nstates)));
  Array<int *> var(static_cast<int **>(kb_CreateMultidimensionalArrayList_int(2, nvar, nstates)));
  if (!coef || !var) Refuse(kEquationTypes);
  for (int j = 0; j < nvar; j++) {
    int type = types.get()[j][1];
    for (int s = 0; s < nstates; s++) switch (type) {
        case 1:
          coef.get()[j][s] = var.get()[j][s] = 0;
          break;
        case 2:
          coef.get()[j][s] = 0;
          var.get()[j][s] = s;
          break;
        case 3:
          coef.get()[j][s] = s;
          var.get()[j][s] = 0;
          break;
        case 4:
          Stop("Case 4 not implimented.\n");
        default:
          Stop("Unknown type.\n");
      }
  }

  ReadPriorsAndData(f.get(), d);
  f.reset();
  return BuildModel(d, sv, coef.get(), var.get());
}
