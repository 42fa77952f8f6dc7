// VAR specification and parameter sections of the identifier-line text files.
#include "var/var_io.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "arrays/array.h"
#include "ascii/ascii.h"
#include "error/allocate.h"
#include "error/error.h"
#include "error/messages.h"
#include "matrix/decompositions.h"
#include "matrix/matrix.h"
#include "matrix/matrix_io.h"
#include "switch/framework_util.h"
#include "switch/state_files.h"
#include "switch/state_variable.h"
#include "var/var_io_matlab.h"
#include "var/var_tables.h"

using var_tables::Length;

namespace {

// Identifier lines, shared by the readers and the writers.
const char kNumberVariables[] = "//== Number Variables ==//";
const char kNumberLags[] = "//== Number Lags ==//";
const char kExogenous[] = "//== Exogenous Variables ==//";
const char kNumberStates[] = "//== Number States ==//";
const char kNumberObservations[] = "//== Number Observations ==//";
const char kA0Counts[] = "//== Number of free parameters in each column of A0 ==//";
// The number in the file is one-based: equation j = 0 is section 1. Readers and writers both pass
// j + 1.
const char kUFormat[] = "//== U[%d] ==//";
const char kAplusCounts[] = "//== Number of free parameters in each column of Aplus ==//";
const char kVFormat[] = "//== V[%d] ==//";
const char kNonZeroW[] = "//== Non-zero W[j] ==//";
const char kWFormat[] = "//== W[%d] ==//";
const char kGammaA[] = "//== Gamma prior on zeta - a ==//";
const char kGammaB[] = "//== Gamma prior on zeta - b ==//";
const char kA0PriorFormat[] = "//== Variance of Gaussian prior on column %d of A0 ==//";
const char kAplusPriorFormat[] = "//== Variance of Gaussian prior on column %d of Aplus ==//";
const char kSpecification[] = "//== Specification (0=default  1=Orne-Kel  2=Random Walk) ==//";
const char kLambdaPrior[] = "//== Variance of Gaussian prior on lambda ==//";
const char kCoefficientTable[] = "//== Translation table for coefficient states ==//";
const char kVarianceTable[] = "//== Translation table for variance states ==//";
const char kMetropolis[] = "//== Metropolis kernel scales for A0 ==//";
const char kDataY[] = "//== Data Y (nobs x nvars) ==//";
const char kDataX[] = "//== Data X (nobs x npre) ==//";
// The %s takes the caller's header, so one file can hold several parameter sets. A header of
// "Mode: " and state 0 give "//== Mode: A0[1] ==//".
const char kA0Section[] = "//== %sA0[%d] ==//";
const char kAplusSection[] = "//== %sAplus[%d] ==//";
const char kZetaSection[] = "//== %sZeta[%d] ==//";
const char kStatesSection[] = "//== %sStates ==//";
// Fourteen decimals in exponent form give fifteen significant digits, so values read back agree to
// about that precision, not necessarily bit for bit.
const char kReal[] = "%22.14le ";
const char kTableEntry[] = "%4d ";

// The identifier formed from a format with one %d, or with a %s header and a %d.
std::string Id(const char *format, int n) { return msv_messages::Format(format, n); }

std::string Id(const char *format, const char *header, int n) { return msv_messages::Format(format, header, n); }

// Owns a generic array for the length of a read.
struct ArrayHolder {
  void *a = nullptr;
  ArrayHolder() = default;
  explicit ArrayHolder(void *x) : a(x) {}
  ~ArrayHolder() { kb_FreeArray(a); }
  // Two holders of one array would both free it, so copying is ruled out.
  ArrayHolder(const ArrayHolder &) = delete;
  ArrayHolder &operator=(const ArrayHolder &) = delete;
};

struct VectorHolder {
  TVector v = nullptr;
  ~VectorHolder() { FreeVector(v); }
};

struct MatrixHolder {
  TMatrix M = nullptr;
  ~MatrixHolder() { FreeMatrix(M); }
};

}  // namespace

// The user error "Error after line identifier %s", as the prepared-file import reports it.
static void ReadError_VARio(const char *id) { ReadError_VARio_matlab(id); }

static bool Find(FILE *f_in, const char *id) { return kb_SetFilePosition(f_in, id) != 0; }

// Each finds its section and reads the block; a missing or unreadable one is reported.
template <class Read>
static int ReadSection(FILE *f_in, const char *id, Read read) {
  // The block is read only if its identifier was found. Both failures give the same message and a
  // result of 0, so callers cannot tell them apart.
  if (Find(f_in, id) && read()) return 1;
  ReadError_VARio(id);
  return 0;
}

static int ReadMatrix_VARio(FILE *f_in, const char *id, TMatrix X) {
  return ReadSection(f_in, id, [&] { return kb_ReadMatrix(f_in, X); });
}

static int ReadArray_VARio(FILE *f_in, const char *id, void *X) {
  return ReadSection(f_in, id, [&] { return kb_ReadArray(f_in, X); });
}

static int ReadVector_VARio(FILE *f_in, const char *id, TVector X) {
  return ReadSection(f_in, id, [&] { return kb_ReadVector(f_in, X); });
}

static int ReadInteger_VARio(FILE *f_in, const char *id, int *x) {
  return ReadSection(f_in, id, [&] { return kb_ReadInt(f_in, x); });
}

static int ReadScalar_VARio(FILE *f_in, const char *id, double *x) {
  return ReadSection(f_in, id, [&] { return kb_ReadDouble(f_in, x); });
}

namespace {

// Every number of the specification and of the parameter sections must be finite: one NaN
// or infinity makes every likelihood or prior NaN or infinite, and a search from it would
// report a meaningless point as its result.
bool ReadFiniteMatrix(FILE *f, const char *id, TMatrix X) {
  if (!ReadMatrix_VARio(f, id, X)) return false;
  if (var_tables::AllFinite(X)) return true;
  ReadError_VARio(id);
  return false;
}

bool ReadFiniteVector(FILE *f, const char *id, TVector x) {
  if (!ReadVector_VARio(f, id, x)) return false;
  // The comma form reports the error and then yields false; the readers below use it for one-line
  // refusals.
  if (!AllFinite(x->v, static_cast<size_t>(x->n))) return ReadError_VARio(id), false;
  return true;
}

bool FiniteTable(double **table) {
  // Each row is measured by its own length, so rows of different sizes, as in the table of jump
  // scales, are covered in full.
  for (int j = Length(table) - 1; j >= 0; j--)
    if (!AllFinite(table[j], static_cast<size_t>(Length(table[j])))) return false;
  return true;
}

// Reads one matrix per equation j = 1..n from the identifiers of format, each rows[j] x
// cols[j]. With optional, a column count of 0 or less leaves that element null; otherwise
// such a size fails in the matrix constructor.
bool ReadMatrixArray(FILE *f, const char *format, TMatrix *A, const int *rows, const int *cols, bool optional) {
  for (int j = 0; j < Length(A); j++) {
    if (optional && cols[j] <= 0) continue;
    std::string id = Id(format, j + 1);
    // The size comes from the file itself, so it is checked against what the file can hold before
    // memory is requested for it.
    if (!kb_FileCanHold(f, rows[j], cols[j])) return ReadError_VARio(id.c_str()), false;
    if (!(A[j] = CreateMatrix(rows[j], cols[j]))) return false;
    if (!ReadFiniteMatrix(f, id.c_str(), A[j])) return false;
  }
  return true;
}

// A translation table whose entries are coefficient or variance states: non-negative, and
// every state from 0 to the largest of a row used by some Markov state. A state that no
// Markov state uses would have parameters no file sets and, for coefficient states, a prior
// precision multiplier (A0 states over coefficient states, an integer quotient) of zero.
bool ReadStateTable(FILE *f, const char *id, int **table) {
  if (!ReadArray_VARio(f, id, table)) return false;
  for (int j = Length(table) - 1; j >= 0; j--) {
    // A row has one entry per Markov state, so n is also the upper bound for the entries: n Markov
    // states cannot use more than n distinct coefficient or variance states.
    const int n = Length(table[j]);
    std::vector<char> used;
    if (!kb_Allocate(used, n, char(0))) return false;
    for (int s = n - 1; s >= 0; s--) {
      // This test must come before the assignment below, which uses the entry as an index into
      // used.
      if (table[j][s] < 0 || table[j][s] >= n) {
        ReadError_VARio(id);
        return false;
      }
      used[table[j][s]] = 1;
    }
    // Walking down from the top finds gaps. The row 0 2 2 0 marks states 0 and 2, so k = 2 has no
    // used predecessor and the table is refused; 0 1 1 0 passes.
    for (int k = n - 1; k > 0; k--)
      if (used[k] && !used[k - 1]) {
        ReadError_VARio(id);
        return false;
      }
  }
  return true;
}

using var_tables::Positive;

// Everything of the VAR part of a specification that the reader collects before it builds
// the record; freed on every path out of the reader.
struct Specification {
  // The fields are filled step by step, and each later step relies on earlier ones: the counts
  // size the matrices, flag decides which checks apply, and the tables decide which priors must be
  // proper. The holders start out null, so reading may stop at any point.
  int nvars = 0, nlags = 0, nexg = 0, npre = 0, nstates = 0, nobs = 0, code = 0, flag = 0;
  double lambda_prior = 0.0;
  ArrayHolder n_b0, n_bplus, w_flags, U, V, W, A0_prior, Aplus_prior, coef_states, var_states, scales;
  VectorHolder zeta_a, zeta_b;
  MatrixHolder Y, X;
};

// Code 1 sets both bits because Orne-Kel also adds a0 to the first nvars elements of a+. Code that
// turns the bits back into a number must therefore test SPEC_ORN_KEL first.
int SpecificationFlag(int code) { return code == 1 ? (SPEC_ORN_KEL | SPEC_RANDOM_WALK) : code == 2 ? SPEC_RANDOM_WALK : 0; }

// Dimensions that no record can have are left to the constructors that refuse them: nvars
// below 1 to the first array, npre below 1 to the first matrix with npre rows, negative
// nlags or nexg with npre positive to CreateTheta_VAR. Sizes the file cannot hold (each
// equation has its counts, every observation its npre regressors) are refused on their line.
bool ReadDimensions(FILE *f, Specification &d, TMarkovStateVariable *sv) {
  if (!ReadInteger_VARio(f, kNumberVariables, &d.nvars)) return false;
  if (!kb_FileCanHold(f, d.nvars)) return ReadError_VARio(kNumberVariables), false;
  if (!ReadInteger_VARio(f, kNumberLags, &d.nlags)) return false;
  if (!kb_FileCanHold(f, d.nvars, d.nlags)) return ReadError_VARio(kNumberLags), false;
  if (!ReadInteger_VARio(f, kExogenous, &d.nexg)) return false;
  // The product is formed in 64 bits because it can exceed an int: 50000 variables with 50000 lags
  // would give 2500000000. Only after the comparison with INT_MAX is it narrowed.
  long long npre = static_cast<long long>(d.nvars) * d.nlags + d.nexg;
  if (npre > INT_MAX || !kb_FileCanHold(f, npre)) return ReadError_VARio(kExogenous), false;
  d.npre = npre < 1 ? 0 : static_cast<int>(npre);
  if (!ReadInteger_VARio(f, kNumberStates, &d.nstates)) return false;
  if (!ReadInteger_VARio(f, kNumberObservations, &d.nobs)) return false;
  // The Markov part read earlier states these two numbers as well. A mismatch ends the process,
  // whereas the other refusals in this function return false and let the caller clean up.
  if (d.nobs != sv->nobs || d.nstates != sv->nstates) {
    std::fprintf(stderr, "Read_VAR_Specification():  different values for nobs or nstates\n");
    std::exit(1);
  }
  return true;
}

// Each list of counts is read before the matrices it sizes: U[j] is nvars x n_b0[j], V[j] is npre
// x n_bplus[j], and W[j] is npre x nvars where its flag is set.
bool ReadRestrictions(FILE *f, Specification &d) {
  int nvars = d.nvars, npre = d.npre;
  // The new array goes into its holder in the same expression, so each early return below frees
  // it.
  int *n = static_cast<int *>(d.n_b0.a = kb_CreateArray(&kb_IntSpecs, nvars));
  if (!n || !ReadArray_VARio(f, kA0Counts, n)) return false;
  std::vector<int> rows, pre;
  if (!kb_Allocate(rows, nvars, nvars) || !kb_Allocate(pre, nvars, npre)) return false;
  d.U.a = var_tables::CreateMatrixArray(nvars);
  if (!d.U.a || !ReadMatrixArray(f, kUFormat, static_cast<TMatrix *>(d.U.a), rows.data(), n, false)) return false;

  int *m = static_cast<int *>(d.n_bplus.a = kb_CreateArray(&kb_IntSpecs, nvars));
  if (!m || !ReadArray_VARio(f, kAplusCounts, m)) return false;
  // V[j] has npre rows, so more than npre columns could not be linearly independent. With npre
  // below 1 the test is skipped, and the dimension itself is refused later.
  for (int j = 0; j < nvars; j++)
    if (npre >= 1 && m[j] > npre) return ReadError_VARio(kAplusCounts), false;
  d.V.a = var_tables::CreateMatrixArray(nvars);
  // A count of 0 leaves V[j] null, which stands for an equation whose a+ has no free parameters.
  if (!d.V.a || !ReadMatrixArray(f, kVFormat, static_cast<TMatrix *>(d.V.a), pre.data(), m, true)) return false;

  int *w = static_cast<int *>(d.w_flags.a = kb_CreateArray(&kb_IntSpecs, nvars));
  if (!w || !ReadArray_VARio(f, kNonZeroW, w)) return false;
  std::vector<int> w_cols;
  if (!kb_Allocate(w_cols, nvars)) return false;
  // The flag is turned into a column count: a nonzero flag asks for nvars columns, and zero makes
  // the optional read skip the equation and leave W[j] null.
  for (int j = 0; j < nvars; j++) w_cols[j] = w[j] ? nvars : 0;
  d.W.a = var_tables::CreateMatrixArray(nvars);
  return d.W.a && ReadMatrixArray(f, kWFormat, static_cast<TMatrix *>(d.W.a), pre.data(), w_cols.data(), true);
}

bool ReadPriors(FILE *f, Specification &d) {
  int nvars = d.nvars;
  // The gamma parameters are tested only for being finite here. Whether they must also be positive
  // depends on the number of variance states, which ReadTables learns later.
  if (!(d.zeta_a.v = CreateVector(nvars)) || !ReadFiniteVector(f, kGammaA, d.zeta_a.v)) return false;
  if (!(d.zeta_b.v = CreateVector(nvars)) || !ReadFiniteVector(f, kGammaB, d.zeta_b.v)) return false;
  std::vector<int> vars, pre;
  if (!kb_Allocate(vars, nvars, nvars) || !kb_Allocate(pre, nvars, d.npre)) return false;
  d.A0_prior.a = var_tables::CreateMatrixArray(nvars);
  if (!d.A0_prior.a ||
      !ReadMatrixArray(f, kA0PriorFormat, static_cast<TMatrix *>(d.A0_prior.a), vars.data(), vars.data(), false))
    return false;
  d.Aplus_prior.a = var_tables::CreateMatrixArray(nvars);
  return d.Aplus_prior.a &&
         ReadMatrixArray(f, kAplusPriorFormat, static_cast<TMatrix *>(d.Aplus_prior.a), pre.data(), pre.data(), false);
}

// The specification code and what it requires of the dimensions and restrictions.
bool ReadCode(FILE *f, Specification &d) {
  if (!ReadInteger_VARio(f, kSpecification, &d.code)) return false;
  // An unknown code ends the process after the message, while the checks that follow return false.
  if (d.code < 0 || d.code > 2) {
    ReadError_VARio(kSpecification);
    std::exit(1);
  }
  d.flag = SpecificationFlag(d.code);
  // Negative nlags or nexg: CreateTheta_VAR refuses them before it looks at these bits.
  bool dimensions = d.nlags >= 0 && d.nexg >= 0;
  // The random walk adds the nvars elements of a0 to the head of a+, so a+ must be at least that
  // long. Three variables, no lags and one exogenous variable give npre = 1 and are refused. Code
  // 1 is tested too, as it carries this bit.
  if (dimensions && (d.flag & SPEC_RANDOM_WALK) && d.npre < d.nvars) return ReadError_VARio(kSpecification), false;
  if (d.flag & SPEC_ORN_KEL) {
    // Orne-Kel keeps one constant per coefficient state at position nvars * nlags of b+, right
    // after the lags, so there must be exactly one exogenous variable.
    if (dimensions && d.nexg != 1) return ReadError_VARio(kSpecification), false;
    const int *m = static_cast<const int *>(d.n_bplus.a);
    for (int j = 0; j < d.nvars; j++)
      if (dimensions && m[j] != d.npre) return ReadError_VARio(kAplusCounts), false;
    // This section belongs to Orne-Kel files alone, and the writer emits it under the same
    // condition. Otherwise lambda_prior stays 0.
    if (!ReadScalar_VARio(f, kLambdaPrior, &d.lambda_prior)) return false;
    if (!std::isfinite(d.lambda_prior)) return ReadError_VARio(kLambdaPrior), false;
  }
  return true;
}

bool ReadTables(FILE *f, Specification &d) {
  // Both tables are nvars x nstates, so one check before the allocation serves for the two.
  if (!kb_FileCanHold(f, d.nvars, d.nstates)) return ReadError_VARio(kCoefficientTable), false;
  int **coef = static_cast<int **>(d.coef_states.a = kb_CreateMultidimensionalArrayList_int(2, d.nvars, d.nstates));
  int **var = static_cast<int **>(d.var_states.a = kb_CreateMultidimensionalArrayList_int(2, d.nvars, d.nstates));
  if (!coef || !var || !ReadStateTable(f, kCoefficientTable, coef) || !ReadStateTable(f, kVarianceTable, var))
    return false;
  // Gamma and lambda priors must be proper wherever they apply.
  const double *a = d.zeta_a.v->v, *b = d.zeta_b.v->v;
  bool lambda_used = false;
  for (int j = 0; j < d.nvars; j++) {
    // With a single variance state zeta is fixed at one and its prior is not needed, so improper
    // values are accepted there. From two states on there is a free zeta, and both gamma
    // parameters must be positive.
    if (GetNumberStatesFromTranslationMatrix(j, var) > 1) {
      if (!Positive(a[j])) return ReadError_VARio(kGammaA), false;
      if (!Positive(b[j])) return ReadError_VARio(kGammaB), false;
    }
    // lambda is likewise free only from the second coefficient state on, so one equation with
    // several states is enough to require a positive prior variance.
    lambda_used = lambda_used || GetNumberStatesFromTranslationMatrix(j, coef) > 1;
  }
  if ((d.flag & SPEC_ORN_KEL) && lambda_used && !Positive(d.lambda_prior)) return ReadError_VARio(kLambdaPrior), false;

  // Without the section scales stays null, and the caller then skips SetupMetropolisInformation.
  if (!Find(f, kMetropolis)) return true;  // optional section
  std::vector<int> lengths;
  if (!kb_Allocate(lengths, d.nvars)) return false;
  // There is one jump scale per equation and coefficient state, so the rows may differ in length:
  // a table row 0 0 1 1 calls for two scales. The tables must have been read and checked before
  // this.
  for (int j = 0; j < d.nvars; j++) lengths[j] = GetNumberStatesFromTranslationMatrix(j, coef);
  d.scales.a = var_tables::CreateDoubleTable(d.nvars, lengths.data(), 0.0);
  if (d.scales.a && kb_ReadArray(f, d.scales.a) && FiniteTable(static_cast<double **>(d.scales.a))) return true;
  ReadError_VARio(kMetropolis);
  return false;
}

bool ReadData(FILE *f, Specification &d) {
  // Both sizes are checked before either matrix is created, so an exaggerated number of
  // observations is refused before the allocation.
  if (!kb_FileCanHold(f, d.nobs, d.nvars)) return ReadError_VARio(kDataY), false;
  if (!kb_FileCanHold(f, d.nobs, d.npre)) return ReadError_VARio(kDataX), false;
  return (d.Y.M = CreateMatrix(d.nobs, d.nvars)) && ReadFiniteMatrix(f, kDataY, d.Y.M) &&
         (d.X.M = CreateMatrix(d.nobs, d.npre)) && ReadFiniteMatrix(f, kDataX, d.X.M);
}

void WriteInteger(FILE *f, const char *id, int n) { std::fprintf(f, "%s\n%d \n\n", id, n); }

void WriteMatrixSection(FILE *f, const std::string &id, TMatrix X, const char *format) {
  std::fprintf(f, "%s\n", id.c_str());
  kb_PrintMatrix(f, X, format);
  std::fprintf(f, "\n");
}

void WriteVectorSection(FILE *f, const char *id, TVector x) {
  std::fprintf(f, "%s\n", id);
  kb_PrintVector(f, x, kReal);
  std::fprintf(f, "\n");
}

// A null header means no prefix, which gives section names such as "//== A0[1] ==//".
const char *HeaderOrEmpty(const char *header) { return header ? header : ""; }

// The root's path also fixes every child's path through the composite index.
void SetStatePath(TMarkovStateVariable *sv, const int *S) {
  // The path has nobs + 1 entries, because time 0 is stored along with the observations 1 to nobs.
  for (int t = sv->nobs; t >= 0; t--) sv->S[t] = S[t];
  // A variable with fewer than two components has no children to update, which ends the recursion.
  if (sv->n_state_variables < 2) return;
  std::vector<int> child;
  if (!kb_Allocate(child, static_cast<size_t>(sv->nobs) + 1)) return;
  for (int c = sv->n_state_variables - 1; c >= 0; c--) {
    // Index translates a composite state into the state of each component. If row 2 of Index is
    // {1, 0}, a time with S[t] = 2 puts child 0 in state 1 and child 1 in state 0.
    for (int t = sv->nobs; t >= 0; t--) child[t] = sv->Index[S[t]][c];
    // A child may be composite itself, so its own path is passed down in the same way.
    SetStatePath(sv->state_variable[c], child.data());
  }
}

}  // namespace

// The Markov part is read first, since its nobs and nstates are checked against the VAR part. The
// rest is collected in d, and the record is built only once all of it has been accepted. The
// result is null on failure.
TStateModel *Read_VAR_Specification(FILE *f, const char *filename) {
  sv_TextFile stream(f, filename, false);
  FILE *f_in = stream.get();
  TMarkovStateVariable *sv = ReadMarkovSpecification_DataFollows(f_in);
  if (!sv) return nullptr;
  Specification d;
  // The order is fixed by what each step uses: ReadCode compares the A+ counts with npre, and
  // ReadTables needs both the specification flag and the gamma parameters. The first failure stops
  // the chain.
  if (!ReadDimensions(f_in, d, sv) || !ReadRestrictions(f_in, d) || !ReadPriors(f_in, d) || !ReadCode(f_in, d) ||
      !ReadTables(f_in, d) || !ReadData(f_in, d)) {
    // sv is a bare pointer and must be freed by hand on each failing path, while d releases its
    // arrays by itself.
    FreeMarkovStateVariable(sv);
    return nullptr;
  }
  T_VAR_Parameters *p = CreateTheta_VAR(d.flag, d.nvars, d.nlags, d.nexg, d.nstates, d.nobs,
                                        static_cast<int **>(d.coef_states.a), static_cast<int **>(d.var_states.a),
                                        static_cast<TMatrix *>(d.U.a), static_cast<TMatrix *>(d.V.a),
                                        static_cast<TMatrix *>(d.W.a), d.Y.M, d.X.M);
  if (!p) {
    FreeMarkovStateVariable(sv);
    return nullptr;
  }
  TMatrix *A0_prior = static_cast<TMatrix *>(d.A0_prior.a), *Aplus_prior = static_cast<TMatrix *>(d.Aplus_prior.a);
  // Only the Orne-Kel form has a lambda to put a prior on, so its setter takes the extra variance.
  if (d.flag & SPEC_ORN_KEL)
    SetPriors_VAR_OrneKel(p, A0_prior, Aplus_prior, d.zeta_a.v, d.zeta_b.v, d.lambda_prior);
  else
    SetPriors_VAR(p, A0_prior, Aplus_prior, d.zeta_a.v, d.zeta_b.v);
  if (d.scales.a) SetupMetropolisInformation(static_cast<double **>(d.scales.a), p);
  return CreateStateModel_new(sv, CreateRoutines_VAR(), p);
}

// The sections carry the identifiers and shapes that Read_VAR_Specification looks for. A change to
// either side has to be made on both.
void Write_VAR_Specification(FILE *f, const char *filename, TStateModel *model) {
  sv_TextFile stream(f, filename, true);
  FILE *f_out = stream.get();
  T_VAR_Parameters *p = static_cast<T_VAR_Parameters *>(model->theta);
  int nvars = p->nvars;
  WriteMarkovSpecification(f_out, nullptr, model);

  WriteInteger(f_out, kNumberVariables, nvars);
  WriteInteger(f_out, kNumberLags, p->nlags);
  // The number of exogenous variables is what remains of npre after the lags: npre = 13 with 3
  // variables and 4 lags gives 1.
  WriteInteger(f_out, kExogenous, p->npre - nvars * p->nlags);
  WriteInteger(f_out, kNumberStates, p->nstates);
  WriteInteger(f_out, kNumberObservations, p->nobs);

  std::fprintf(f_out, "%s\n", kA0Counts);
  for (int j = 0; j < nvars; j++) std::fprintf(f_out, "%d ", p->U[j]->ncols);
  std::fprintf(f_out, "\n\n");
  for (int j = 0; j < nvars; j++) WriteMatrixSection(f_out, Id(kUFormat, j + 1), p->U[j], kReal);

  std::fprintf(f_out, "%s\n", kAplusCounts);
  // A null V[j] is written as a count of 0 and its matrix is left out. The others keep the number
  // of their equation, so gaps in the numbering are normal and the reader skips the same
  // equations.
  for (int j = 0; j < nvars; j++) std::fprintf(f_out, "%d ", p->V[j] ? p->V[j]->ncols : 0);
  std::fprintf(f_out, "\n\n");
  for (int j = 0; j < nvars; j++)
    if (p->V[j]) WriteMatrixSection(f_out, Id(kVFormat, j + 1), p->V[j], kReal);

  std::fprintf(f_out, "%s\n", kNonZeroW);
  // The flags tell the reader which W sections to expect, just as the zero counts do for V.
  for (int j = 0; j < nvars; j++) std::fprintf(f_out, "%d ", p->W[j] ? 1 : 0);
  std::fprintf(f_out, "\n\n");
  for (int j = 0; j < nvars; j++)
    if (p->W[j]) WriteMatrixSection(f_out, Id(kWFormat, j + 1), p->W[j], kReal);

  WriteVectorSection(f_out, kGammaA, p->zeta_a_prior);
  WriteVectorSection(f_out, kGammaB, p->zeta_b_prior);
  for (int j = 0; j < nvars; j++) WriteMatrixSection(f_out, Id(kA0PriorFormat, j + 1), p->A0_prior[j], kReal);
  for (int j = 0; j < nvars; j++) WriteMatrixSection(f_out, Id(kAplusPriorFormat, j + 1), p->Aplus_prior[j], kReal);

  // Orne-Kel is tested first because it also has the random-walk bit; the other order would write
  // 2 and lose the lambda prior.
  int code = (p->Specification & SPEC_ORN_KEL) ? 1 : (p->Specification & SPEC_RANDOM_WALK) ? 2 : 0;
  WriteInteger(f_out, kSpecification, code);
  if (p->Specification & SPEC_ORN_KEL) {
    std::fprintf(f_out, "%s\n", kLambdaPrior);
    std::fprintf(f_out, kReal, p->lambda_prior);
    std::fprintf(f_out, "\n\n");
  }

  std::fprintf(f_out, "%s\n", kCoefficientTable);
  kb_PrintArray(f_out, p->coef_states, kTableEntry);
  std::fprintf(f_out, "%s\n", kVarianceTable);
  kb_PrintArray(f_out, p->var_states, kTableEntry);
  std::fprintf(f_out, "%s\n", kMetropolis);
  // These are the scales now in the record, including any tuned by AdaptiveMetropolisScale, so a
  // model read back starts with the same jumps.
  kb_PrintArray(f_out, p->A0_Metropolis_Scale, kReal);

  std::fprintf(f_out, "%s\n", kDataY);
  // Observations are numbered from 1 in the record, so row t of the section is Y[t] and element 0
  // is not written.
  for (int t = 1; t <= p->nobs; t++) kb_PrintVector(f_out, p->Y[t], kReal);
  std::fprintf(f_out, "\n%s\n", kDataX);
  for (int t = 1; t <= p->nobs; t++) kb_PrintVector(f_out, p->X[t], kReal);
  std::fprintf(f_out, "\n");
}

// On a missing, unreadable or non-finite section the result is 0 and the model's parameters are as
// before, because loading starts only after the last section has been read.
int Read_VAR_Parameters(FILE *f, const char *filename, const char *header, TStateModel *model) {
  sv_TextFile stream(f, filename, false);
  FILE *f_in = stream.get();
  const char *h = HeaderOrEmpty(header);
  T_VAR_Parameters *p = static_cast<T_VAR_Parameters *>(model->theta);
  int nvars = p->nvars, npre = p->npre, nstates = p->nstates;

  // Every state's three sections are read before anything is loaded.
  ArrayHolder A0(var_tables::CreateMatrixArray(nstates)), Aplus(var_tables::CreateMatrixArray(nstates)),
      Zeta(var_tables::CreateMatrixArray(nstates));
  TMatrix *a0 = static_cast<TMatrix *>(A0.a), *aplus = static_cast<TMatrix *>(Aplus.a),
          *zeta = static_cast<TMatrix *>(Zeta.a);
  if (!a0 || !aplus || !zeta) return 0;
  for (int s = 0; s < nstates; s++) {
    if (!(a0[s] = CreateMatrix(nvars, nvars)) || !ReadFiniteMatrix(f_in, Id(kA0Section, h, s + 1).c_str(), a0[s]))
      return 0;
    if (!(aplus[s] = CreateMatrix(npre, nvars)) ||
        !ReadFiniteMatrix(f_in, Id(kAplusSection, h, s + 1).c_str(), aplus[s]))
      return 0;
    // Zeta is stored as a full nvars x nvars matrix, but only its diagonal is used below.
    if (!(zeta[s] = CreateMatrix(nvars, nvars)) ||
        !ReadFiniteMatrix(f_in, Id(kZetaSection, h, s + 1).c_str(), zeta[s]))
      return 0;
  }

  // Where several states share a coefficient or variance state, the last one wins.
  for (int j = 0; j < nvars; j++)
    for (int s = 0; s < nstates; s++) {
      int k = p->coef_states[j][s];
      // The matrices are stored by columns, so element i of column j is at i + j * nvars; for A+
      // the column length is npre instead.
      for (int i = nvars - 1; i >= 0; i--) p->A0[j][k]->v[i] = a0[s]->M[i + j * nvars];
      for (int i = npre - 1; i >= 0; i--) p->Aplus[j][k]->v[i] = aplus[s]->M[i + j * npre];
      p->Zeta[j][p->var_states[j][s]] = zeta[s]->M[j + j * nvars];
    }
  // The free parameters are derived from the loaded columns: b0 and b+ first, then lambda and psi,
  // which are computed from b+. A0 and A+ keep the values of the file and are not rebuilt from the
  // result.
  Update_b0_bplus_from_A0_Aplus(p);
  if (p->Specification & SPEC_ORN_KEL) Update_lambda_psi_from_bplus(p);
  ThetaChanged(model);
  return 1;
}

// Each Markov state gets its own three sections, even where states share coefficients. Such states
// are written with identical columns, so it does not matter that the last one wins on reading.
int Write_VAR_Parameters(FILE *f, const char *filename, const char *header, TStateModel *model) {
  sv_TextFile stream(f, filename, true);
  FILE *f_out = stream.get();
  const char *h = HeaderOrEmpty(header);
  T_VAR_Parameters *p = static_cast<T_VAR_Parameters *>(model->theta);
  MatrixHolder A0, Aplus, Zeta;
  for (int s = 0; s < p->nstates; s++) {
    // The holder starts null and keeps the matrix that comes back, which is passed in again for
    // the next state.
    A0.M = MakeA0(A0.M, s, p);
    Aplus.M = MakeAplus(Aplus.M, s, p);
    Zeta.M = MakeZeta(Zeta.M, s, p);
    WriteMatrixSection(f_out, Id(kA0Section, h, s + 1), A0.M, kReal);
    WriteMatrixSection(f_out, Id(kAplusSection, h, s + 1), Aplus.M, kReal);
    WriteMatrixSection(f_out, Id(kZetaSection, h, s + 1), Zeta.M, kReal);
  }
  return 1;
}

// The path is installed first, then the transition matrices, then the VAR parameters. A bad path
// returns 0 before anything is changed; a later failure also returns 0, but the new path is then
// already in place.
int ReadAllParameters(FILE *f, const char *filename, const char *id, TStateModel *model) {
  sv_TextFile stream(f, filename, false);
  FILE *f_in = stream.get();
  const char *h = HeaderOrEmpty(id);
  TMarkovStateVariable *sv = model->sv;
  std::string states_id = msv_messages::Format(kStatesSection, h);

  ArrayHolder path(kb_CreateArray(&kb_IntSpecs, sv->nobs + 1));
  int *S = static_cast<int *>(path.a);
  if (!S || !ReadArray_VARio(f_in, states_id.c_str(), S)) return 0;
  // The entries must be in range before SetStatePath, which uses them as row numbers of Index.
  for (int t = sv->nobs; t >= 0; t--)
    if (S[t] < 0 || S[t] >= sv->nstates) {
      ReadError_VARio(states_id.c_str());
      return 0;
    }
  SetStatePath(sv, S);
  // This follows the update of the root and all its children, so that nothing is recomputed from a
  // half-changed path.
  StatesChanged(model);
  int ok = ReadTransitionMatrices(f_in, nullptr, h, model);
  // The VAR parameters are on the left of the && so that they are read even when the transition
  // matrices failed; the result is 1 only if both succeed.
  return Read_VAR_Parameters(f_in, nullptr, h, model) && ok;
}

int WriteAllParameters(FILE *f, const char *filename, const char *id, TStateModel *model) {
  sv_TextFile stream(f, filename, true);
  FILE *f_out = stream.get();
  const char *h = HeaderOrEmpty(id);
  std::fprintf(f_out, kStatesSection, h);
  std::fprintf(f_out, "\n");
  // The loop includes t = 0 and t = nobs, which gives the nobs + 1 numbers that ReadAllParameters
  // expects.
  for (int t = 0; t <= model->sv->nobs; t++) std::fprintf(f_out, "%d ", model->sv->S[t]);
  std::fprintf(f_out, "\n\n");
  WriteTransitionMatrices(f_out, nullptr, h, model);
  // The stream is already open, so it is handed on with a null file name and the sections follow
  // each other in one file.
  return Write_VAR_Parameters(f_out, nullptr, h, model);
}

// A report for people, not input for Read_VAR_Specification: it has no Markov part, several of its
// headings differ from the identifiers above, and plain prints six decimals.
void Write_VAR_Info(FILE *f, const char *filename, T_VAR_Parameters *p) {
  sv_TextFile stream(f, filename, true);
  FILE *f_out = stream.get();
  const char plain[] = "%lf ";
  int nvars = p->nvars;
  WriteInteger(f_out, kNumberObservations, p->nobs);
  WriteInteger(f_out, kNumberVariables, nvars);
  WriteInteger(f_out, kNumberLags, p->nlags);
  WriteInteger(f_out, kExogenous, p->npre - nvars * p->nlags);

  std::fprintf(f_out, "//== Number of free parameters in jth column of A0 ==//\n");
  for (int j = 0; j < nvars; j++) std::fprintf(f_out, "%d ", p->dim_b0[j]);
  std::fprintf(f_out, "\n\n//== U[j] 0 <= j < nvars ==//\n");
  for (int j = 0; j < nvars; j++) {
    kb_PrintMatrix(f_out, p->U[j], plain);
    std::fprintf(f_out, "\n");
  }
  std::fprintf(f_out, "//== Number of free parameters in jth column of Aplus ==//\n");
  for (int j = 0; j < nvars; j++) std::fprintf(f_out, "%d ", p->V[j] ? p->V[j]->ncols : 0);
  std::fprintf(f_out, "\n\n//== V[j] 0 <= j < nvars ==//\n");
  // These matrices carry no number. Equations without a V are passed over, so the counts printed
  // above tell which equation each matrix belongs to; the W matrices below follow their flags in
  // the same way.
  for (int j = 0; j < nvars; j++)
    if (p->V[j]) {
      kb_PrintMatrix(f_out, p->V[j], plain);
      std::fprintf(f_out, "\n");
    }
  std::fprintf(f_out, "%s\n", kNonZeroW);
  for (int j = 0; j < nvars; j++) std::fprintf(f_out, "%d ", p->W[j] ? 1 : 0);
  std::fprintf(f_out, "\n\n//== W[j] 0 <= j < nvars ==//\n");
  for (int j = 0; j < nvars; j++)
    if (p->W[j]) {
      kb_PrintMatrix(f_out, p->W[j], plain);
      std::fprintf(f_out, "\n");
    }
  std::fprintf(f_out, "//== Gamma prior on Xi ==//\n");
  // Each line is one equation, with the prior's a followed by its b.
  for (int j = 0; j < nvars; j++) std::fprintf(f_out, "%lf %lf\n", p->zeta_a_prior->v[j], p->zeta_b_prior->v[j]);
  std::fprintf(f_out, "\n//== Prior on jth column of A0 - Gaussian variance ==//\n");
  for (int j = 0; j < nvars; j++) {
    kb_PrintMatrix(f_out, p->A0_prior[j], plain);
    std::fprintf(f_out, "\n");
  }
  std::fprintf(f_out, "//== Prior on jth column of Aplus - Gaussian variance ==//\n");
  for (int j = 0; j < nvars; j++) {
    kb_PrintMatrix(f_out, p->Aplus_prior[j], plain);
    std::fprintf(f_out, "\n");
  }
}

void Write_ReducedFormVAR_Parameters(FILE *f, const char *filename, T_VAR_Parameters *p) {
  sv_TextFile stream(f, filename, true);
  FILE *f_out = stream.get();
  MatrixHolder A0, Aplus, Zeta, reduced, covariance;
  for (int s = 0; s < p->nstates; s++) {
    A0.M = MakeA0(A0.M, s, p);
    Aplus.M = MakeAplus(Aplus.M, s, p);
    Zeta.M = MakeZeta(Zeta.M, s, p);
    // y' = x' A+ inv(A0) + e' inv(A0), Var(e) = inv(Xi): covariance inv(A0 Xi A0').
    reduced.M = ProductInverseMM(reduced.M, Aplus.M, A0.M);
    // The holder is local to the pass because the product is created anew from null each time and
    // has to be freed before the next state.
    MatrixHolder A0Xi;
    A0Xi.M = ProductMM(nullptr, A0.M, Zeta.M);
    covariance.M = ProductTransposeMM(covariance.M, A0Xi.M, A0.M);
    // The inverse replaces the product in place, and A0 must be nonsingular for it to exist. With
    // one variable, A0 = 2 and Xi = 4 the product is 16 and the variance 0.0625, which is Var(e) =
    // 0.25 divided by 2 squared.
    covariance.M = Inverse_LU(covariance.M, covariance.M);
    WriteMatrixSection(f_out, Id("//== Reduced Form[%d] ==//", s + 1), reduced.M, "%lf ");
    WriteMatrixSection(f_out, Id("//== Variance[%d] ==//", s + 1), covariance.M, "%lf ");
  }
}
