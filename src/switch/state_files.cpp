// The nested state specification and the transition-matrix sections of the identifier-line
// text files.
#include "switch/state_files.h"

#include <cmath>
#include <string>

#include "arrays/array.h"
#include "ascii/ascii.h"
#include "error/error.h"
#include "matrix/matrix.h"
#include "matrix/matrix_io.h"
#include "switch/dirichlet.h"
#include "switch/framework_util.h"

namespace {

// Identifier lines of the nested specification; each %s takes the node's trailer.
const char kNumberObservations[] = "//== Number observations ==//";
const char kNumberStateVariables[] = "//== Number independent state variables %s";
const char kNumberStates[] = "//== Number states %s";
const char kNumberLags[] = "//== Number of lags encoded %s";
const char kNumberBaseStates[] = "//== Number of base states %s";
const char kPrior[] = "//== Prior %s";
const char kNumberDirichlet[] = "//== Number free Dirichlet variables %s";
const char kDirichletDimensions[] = "//== Free Dirichlet dimensions %s";
const char kDirichletIndex[] = "//== Free Dirichlet index %s";
const char kDirichletMultipliers[] = "//== Free Dirichlet multipliers %s";
const char kBanner[] = "//******************************************//";
// A number is written with one digit before the point and 14 after it, 15 significant digits, so a
// value read back can differ from the stored double in its last bits. The trailing space separates
// neighbours.
const char kRealFormat[] = "%22.14le ";
const char kIntFormat[] = "%d ";

// Success has to stay 0: callers write if ((error = Read...)) and take any other value as a
// failure.
enum ReadCode { kRead = 0, kMissing = 1, kUnreadable = 2 };

// fmt with its one "%s" replaced by arg.
std::string Fill(const char *fmt, const std::string &arg) {
  // Only the first "%s" is replaced, and a format without one comes back unchanged. The
  // observation count relies on this, as its identifier takes no trailer.
  std::string s(fmt);
  size_t at = s.find("%s");
  return at == std::string::npos ? s : s.replace(at, 2, arg);
}

// For the root, Fill gives "//== Number states ==//"; for the node "[2][1]" it gives "//== Number
// states for state_variable[2][1] ==//". Reader and writer both build their lines here, so a
// change to the wording makes existing files unreadable.
std::string Trailer(const std::string &idstring) {
  return idstring.empty() ? "==//" : "for state_variable" + idstring + " ==//";
}

// Children count from 1 in the file although the arrays count from 0. The root's second child is
// "[2]" and the first child of that one is "[2][1]".
std::string ChildId(const std::string &idstring, int c) { return idstring + "[" + std::to_string(c) + "]"; }

int SetFilePosition(FILE *f, const char *format, const std::string &trailer) {
  return kb_SetFilePosition(f, Fill(format, trailer).c_str());
}

// Keeps an absent section apart from one whose data cannot be read, so that a caller can treat an
// optional section as absent. When the identifier is missing, *value is left untouched.
int ReadInteger(FILE *f, const char *format, const std::string &trailer, int *value) {
  if (!SetFilePosition(f, format, trailer)) return kMissing;
  return kb_ReadInt(f, value) ? kRead : kUnreadable;
}

// No size is passed on to kb_ReadArray, so the array must already have been created with the
// dimensions that the section holds.
int ReadIntArray(FILE *f, const char *format, const std::string &trailer, void *array) {
  if (!SetFilePosition(f, format, trailer)) return kMissing;
  return kb_ReadArray(f, array) ? kRead : kUnreadable;
}

// With finite, a number that is not finite counts as unreadable: a NaN multiplier would pass
// for a structural zero. (The prior's entries are checked by the builder, with its message.)
int ReadMatrix(FILE *f, const char *format, const std::string &trailer, TMatrix X, bool finite = false) {
  if (!SetFilePosition(f, format, trailer)) return kMissing;
  // The finite test runs only after a successful read, and the element count is widened before the
  // product is taken.
  return kb_ReadMatrix(f, X) && (!finite || AllFinite(X->M, static_cast<size_t>(X->nrows) * X->ncols)) ? kRead : kUnreadable;
}

// Turns a ReadCode into the recorded error, naming the full identifier line so that the user can
// find the node. kRead records nothing.
void ReadError(const char *idformat, const std::string &trailer, int error) {
  std::string id = Fill(idformat, trailer);
  if (error == kMissing)
    kb_UserError(("Line identifier " + id + " not found.").c_str());
  else if (error == kUnreadable)
    kb_UserError(("Error reading data after line identifier " + id + ".").c_str());
  else if (error)
    kb_Error(ERR_UNKNOWN);
}

// b^(L+1) == nstates, computed without overflow.
bool IsLagStateCount(int b, int L, int nstates) {
  if (b < 1) return false;
  // A base of 1 never grows, so the loop below would run L + 1 times for an L taken straight from
  // the file. From 2 upwards the product passes any int within 31 steps.
  if (b == 1) return nstates == 1;
  long long N = 1;
  // N is at most nstates before each product, so N * b fits in 64 bits. With b = 2 and L = 2, N
  // runs 2, 4, 8: nstates = 8 is accepted, while 6 is refused when N reaches 8.
  for (int l = 0; l <= L; l++)
    if ((N *= b) > nstates) return false;
  return N == nstates;
}

// The work tables of a terminal node being read.
struct TerminalSections {
  TMatrix Prior = nullptr, MQ = nullptr;
  int *FreeDim = nullptr;
  int **NonZeroIndex = nullptr;
  // Runs on every way out of ReadTerminal, so the early returns there need no clean-up. It runs
  // after success too, so the finished node must not depend on these tables.
  ~TerminalSections() {
    FreeMatrix(Prior);
    FreeMatrix(MQ);
    kb_FreeArray(FreeDim);
    kb_FreeArray(NonZeroIndex);
  }
};

// Reads the counts first and tests each against the file's size before anything is allocated from
// it, so that a corrupt count ends in a read error and not in a huge allocation. The node is built
// only once every table has been read.
TMarkovStateVariable *ReadTerminal(FILE *f, const std::string &trailer, int nobs) {
  int nstates, L = 0, nbase = 0, m, error;
  TerminalSections w;
  if ((error = ReadInteger(f, kNumberStates, trailer, &nstates))) {
    ReadError(kNumberStates, trailer, error);
    return nullptr;
  }
  // This section is optional: a missing identifier means that no lags are encoded. A negative
  // count is reported in the same way as unreadable data.
  if ((error = ReadInteger(f, kNumberLags, trailer, &L)) == kMissing) {
    L = 0;
  } else if (error || L < 0) {
    ReadError(kNumberLags, trailer, kUnreadable);
    return nullptr;
  }
  // The prior block holds nstates^2 numbers; the lag index, nstates rows of L + 1, is only
  // that large when one base state is lagged.
  if (!kb_FileCanHold(f, nstates, nstates)) {
    ReadError(kNumberStates, trailer, kUnreadable);
    return nullptr;
  }
  if (L > 0) {
    // The base count is tested only if it was read. A count that was read but does not fit leaves
    // error at 0, which is why the report below substitutes kUnreadable.
    if ((error = ReadInteger(f, kNumberBaseStates, trailer, &nbase)) || !IsLagStateCount(nbase, L, nstates)) {
      ReadError(kNumberBaseStates, trailer, error ? error : kUnreadable);
      return nullptr;
    }
    // L is widened before 1 is added, as the largest int would overflow.
    if (!kb_FileCanHold(f, nstates, static_cast<long long>(L) + 1)) {
      ReadError(kNumberLags, trailer, kUnreadable);
      return nullptr;
    }
  }
  if (!(w.Prior = CreateMatrix(nstates, nstates))) return nullptr;
  if ((error = ReadMatrix(f, kPrior, trailer, w.Prior))) {
    ReadError(kPrior, trailer, error);
    return nullptr;
  }
  // m sizes the array of Dirichlet dimensions created next, so it has to be bounded here.
  if ((error = ReadInteger(f, kNumberDirichlet, trailer, &m)) || !kb_FileCanHold(f, m)) {
    ReadError(kNumberDirichlet, trailer, error ? error : kUnreadable);
    return nullptr;
  }
  if (!(w.FreeDim = static_cast<int *>(kb_CreateMultidimensionalArrayList_int(1, m)))) return nullptr;
  if ((error = ReadIntArray(f, kDirichletDimensions, trailer, w.FreeDim))) {
    ReadError(kDirichletDimensions, trailer, error);
    return nullptr;
  }
  if (!(w.NonZeroIndex = static_cast<int **>(kb_CreateMultidimensionalArrayList_int(2, nstates, nstates))))
    return nullptr;
  if ((error = ReadIntArray(f, kDirichletIndex, trailer, w.NonZeroIndex))) {
    ReadError(kDirichletIndex, trailer, error);
    return nullptr;
  }
  if (!(w.MQ = CreateMatrix(nstates, nstates))) return nullptr;
  if ((error = ReadMatrix(f, kDirichletMultipliers, trailer, w.MQ, true))) {
    ReadError(kDirichletMultipliers, trailer, error);
    return nullptr;
  }

  TMarkovStateVariable *sv = CreateMarkovStateVariable_Single(nstates, nobs, w.Prior, w.FreeDim, w.NonZeroIndex, w.MQ);
  if (L > 0) {
    kb_FreeArray(sv->lag_index);
    // The assignment overwrites the freed pointer even on failure, so FreeMarkovStateVariable does
    // not meet the old array.
    if (!(sv->lag_index = CreateLagIndex(nbase, L, nstates))) {
      FreeMarkovStateVariable(sv);
      return nullptr;
    }
    // WriteMarkovSpecification_SV tests nlags_encoded to decide whether to write the lag sections,
    // and ReadMatrices uses both values to expand a base matrix.
    sv->nlags_encoded = L;
    sv->nbasestates = nbase;
  }
  return sv;
}

// A single integer on its own line, written like every integer of the file.
void PrintIntLine(FILE *f, int value) {
  fprintf(f, kIntFormat, value);
  fprintf(f, "\n");
}

// Checks that every column of X is a probability vector to within 0.0001 and divides it by
// its sum; records a user error and returns 0 otherwise.
int NormaliseColumns(TMatrix X) {
  // Works from the last column to the first and in place. When a column is refused, those to its
  // right have already been rescaled, so X must not be used after a 0.
  for (int j = X->ncols - 1; j >= 0; j--) {
    double *column = X->M + static_cast<size_t>(j) * X->nrows, sum = 0.0;
    for (int i = X->nrows - 1; i >= 0; i--) {
      // Written as a negation so that a NaN is refused along with negative numbers.
      if (!(column[i] >= 0.0)) {
        kb_UserError("Transition matrix can not have negative elements.");
        return 0;
      }
      sum += column[i];
    }
    // An infinite element passes the test above and is caught here. A column of 0.3 and 0.69995
    // sums to 0.99995, is accepted, and is then divided by that sum to remove the error of rounded
    // input.
    if (!(fabs(sum - 1.0) <= 0.0001)) {
      kb_UserError("Transition matrix columns must sum to one.");
      return 0;
    }
    for (int i = X->nrows - 1; i >= 0; i--) column[i] /= sum;
  }
  return 1;
}

// The header is joined to the name without a space, so it must bring its own. "Initial: " with the
// id "[1]" gives "//== Initial: Transition matrix[1] ==//"; a null header adds nothing.
std::string MatrixIdentifier(const char *header, const char *what, const std::string &idstring) {
  return std::string("//== ") + (header ? header : "") + what + idstring + " ==//";
}

const char kTransitionMatrix[] = "Transition matrix";
const char kBaseTransitionMatrix[] = "Base transition matrix";

// Positions f after the section of a terminal node with id string x and reads X from it; a
// single chain may have been written as child 1, so the root retries with "[1]".
bool ReadMatrixSection(FILE *f, const char *header, const char *what, const std::string &x, TMatrix X) {
  if (kb_SetFilePosition(f, MatrixIdentifier(header, what, x).c_str()) && kb_ReadMatrix(f, X)) return true;
  // The retry also runs when the first section was found but its numbers could not be read.
  return x.empty() && kb_SetFilePosition(f, MatrixIdentifier(header, what, "[1]").c_str()) && kb_ReadMatrix(f, X);
}

// The transition-matrix reader of a node: terminal nodes read their own (or their base)
// matrix, composite nodes re-form theirs from the children. 0 when any node fails.
int ReadMatrices(FILE *f, TMarkovStateVariable *sv, const char *header, const std::string &x, bool base) {
  if (!sv_IsTerminal(sv)) {
    int ok = 1;
    for (int c = sv->n_state_variables; c >= 1 && ok; c--)
      ok = ReadMatrices(f, sv->state_variable[c - 1], header, ChildId(x, c), base);
    // Done even after a child has failed, so that this node's Q follows whatever matrices its
    // children now hold.
    sv_FormKroneckerQ(sv);
    return ok;
  }
  if (!base) {
    if (!ReadMatrixSection(f, header, kTransitionMatrix, x, sv->Q) || !NormaliseColumns(sv->Q)) return 0;
  } else {
    TMatrix work = CreateMatrix(sv->nbasestates, sv->nbasestates);
    // Each step runs only if the one before it succeeded, so sv->Q is not touched until the base
    // matrix has been read and normalised. The work matrix is then freed before the result is
    // tested, which covers both outcomes.
    bool ok = work && ReadMatrixSection(f, header, kBaseTransitionMatrix, x, work) && NormaliseColumns(work) &&
              ConvertBaseTransitionMatrix(sv->Q, work, sv->nlags_encoded);
    FreeMatrix(work);
    if (!ok) return 0;
  }
  // Must come after Q is complete, because the Dirichlet vectors are derived from it. By the time
  // a restriction is found broken, Q already holds the new numbers.
  if (!Update_B_from_Q_SV(sv)) {
    kb_UserError("Transition matrices do not satisfy restrictions");
    return 0;
  }
  return 1;
}

int ReadModelMatrices(FILE *f, const char *filename, const char *header, TStateModel *model, bool base) {
  sv_TextFile file(f, filename, false);
  kb_ClearError();
  int ok = ReadMatrices(file.get(), model->sv, header, "", base);
  // The flag is set before the model is told of the change, and the change is announced after a
  // failure too, since some nodes may already have new matrices. The result is the flag as it
  // stands after that call.
  model->ValidTransitionMatrix = ok ? 1 : 0;
  TransitionMatricesChanged(model);
  return model->ValidTransitionMatrix;
}

// The root's observation count. Every node's state path takes nobs + 1 entries: where the data
// over those dates follow in the same file, the file's size bounds the count; a specification
// on its own holds no data, and the fixed limit does.
bool ReadObservations(FILE *f, bool data_follows, int *nobs) {
  int error = ReadInteger(f, kNumberObservations, "", nobs);
  // The bound is tested only after a successful read, as *nobs has no dependable value otherwise.
  if (!error && !(data_follows ? kb_FileCanHold(f, *nobs) : *nobs <= kMaxStateObservations)) error = kUnreadable;
  if (error) ReadError(kNumberObservations, "", error);
  return !error;
}

}  // namespace

//----------------------------------------------------------------------------------------------
// Nested state specification
//----------------------------------------------------------------------------------------------

TMarkovStateVariable *ReadMarkovSpecification(FILE *f, const char *filename) {
  sv_TextFile file(f, filename, false);
  // The count of -1 makes the root read the number of observations from the file itself, under the
  // fixed limit.
  return ReadMarkovSpecification_SV(file.get(), "", -1);
}

TMarkovStateVariable *ReadMarkovSpecification_DataFollows(FILE *f_in) {
  int nobs;
  // Passing on a count of 1 or more keeps ReadMarkovSpecification_SV from reading it again under
  // the other limit.
  return ReadObservations(f_in, true, &nobs) ? ReadMarkovSpecification_SV(f_in, "", nobs) : nullptr;
}

TMarkovStateVariable *ReadMarkovSpecification_SV(FILE *f_in, const char *idstring, int nobs) {
  int error, n;
  // Only a call without a count reads one; the recursion hands the same nobs to every child, so
  // all nodes cover the same dates.
  if (nobs < 1 && !ReadObservations(f_in, false, &nobs)) return nullptr;
  std::string x(idstring), trailer = Trailer(x);
  // Each child takes several sections of the file.
  if ((error = ReadInteger(f_in, kNumberStateVariables, trailer, &n)) || !kb_FileCanHold(f_in, n)) {
    ReadError(kNumberStateVariables, trailer, error ? error : kUnreadable);
    return nullptr;
  }
  // A terminal node is written with a count of 1, and a smaller count is taken the same way.
  if (n < 2) return ReadTerminal(f_in, trailer, nobs);

  TMarkovStateVariable **list = static_cast<TMarkovStateVariable **>(
      kb_CreateArray(CreateArraySpecification_pointer(FreeMarkovStateVariable), n));
  if (!list) return nullptr;
  // Cleared before the first child is read, so that freeing the list early finds no stray
  // pointers. If child 2 of 3 fails, list[0] holds a node and the other two are null.
  for (int c = 0; c < n; c++) list[c] = nullptr;
  for (int c = 1; c <= n; c++)
    if (!(list[c - 1] = ReadMarkovSpecification_SV(f_in, ChildId(x, c).c_str(), nobs))) {
      kb_FreeArray(list);
      return nullptr;
    }
  // The list is handed over here and not freed afterwards by this function.
  return CreateMarkovStateVariable_Multiple(nobs, n, list);
}

int WriteMarkovSpecification(FILE *f, const char *filename, TStateModel *model) {
  sv_TextFile file(f, filename, true);
  return WriteMarkovSpecification_SV(file.get(), model->sv, "");
}

int WriteMarkovSpecification_SV(FILE *f_out, TMarkovStateVariable *sv, const char *idstring) {
  std::string x(idstring), trailer = Trailer(x);
  // Only the root writes the observation count, since the reader passes it down to the children.
  if (x.empty()) {
    fprintf(f_out, "%s\n", kNumberObservations);
    PrintIntLine(f_out, sv->nobs);
    fprintf(f_out, "\n//****** State Variable Specification ******//\n");
  } else {
    fprintf(f_out, "//****** Specification %s ******//\n\n", trailer.c_str());
  }
  fprintf(f_out, "%s\n", Fill(kNumberStateVariables, trailer).c_str());
  PrintIntLine(f_out, sv->n_state_variables);

  if (!sv_IsTerminal(sv)) {
    fprintf(f_out, "%s\n\n", kBanner);
    for (int c = 1; c <= sv->n_state_variables; c++)
      if (!WriteMarkovSpecification_SV(f_out, sv->state_variable[c - 1], ChildId(x, c).c_str())) return 0;
    return 1;
  }

  fprintf(f_out, "\n%s\n", Fill(kNumberStates, trailer).c_str());
  PrintIntLine(f_out, sv->nstates);
  // Left out when no lags are encoded; ReadTerminal takes the missing section as 0.
  if (sv->nlags_encoded > 0) {
    fprintf(f_out, "\n%s\n", Fill(kNumberLags, trailer).c_str());
    PrintIntLine(f_out, sv->nlags_encoded);
    fprintf(f_out, "\n%s\n", Fill(kNumberBaseStates, trailer).c_str());
    PrintIntLine(f_out, sv->nbasestates);
  }
  fprintf(f_out, "\n%s\n", Fill(kPrior, trailer).c_str());
  kb_PrintMatrix(f_out, sv->Prior, kRealFormat);
  fprintf(f_out, "\n%s\n", Fill(kNumberDirichlet, trailer).c_str());
  PrintIntLine(f_out, sv_Dim(sv->FreeDim));
  fprintf(f_out, "\n%s\n", Fill(kDirichletDimensions, trailer).c_str());
  kb_PrintArray(f_out, sv->FreeDim, kIntFormat);
  fprintf(f_out, "\n%s\n", Fill(kDirichletIndex, trailer).c_str());
  for (int i = 0; i < sv->nstates; i++) kb_PrintArray(f_out, sv->NonZeroIndex[i], kIntFormat);
  fprintf(f_out, "\n%s\n", Fill(kDirichletMultipliers, trailer).c_str());
  kb_PrintMatrix(f_out, sv->MQ, kRealFormat);
  fprintf(f_out, "%s\n\n", kBanner);
  return 1;
}

//----------------------------------------------------------------------------------------------
// Transition matrices
//----------------------------------------------------------------------------------------------

int ReadTransitionMatrices(FILE *f, const char *filename, const char *header, TStateModel *model) {
  return ReadModelMatrices(f, filename, header, model, false);
}

int ReadBaseTransitionMatrices(FILE *f, const char *filename, const char *header, TStateModel *model) {
  return ReadModelMatrices(f, filename, header, model, true);
}

int ReadTransitionMatrices_SV(FILE *f_in, TMarkovStateVariable *sv, const char *header, const char *idstring) {
  // Works on the node alone: no model flag is updated, so after a failure the caller has to treat
  // the matrices of this subtree as possibly changed in part.
  return ReadMatrices(f_in, sv, header, idstring, false);
}

int ReadBaseTransitionMatrices_SV(FILE *f_in, TMarkovStateVariable *sv, const char *header, const char *idstring) {
  return ReadMatrices(f_in, sv, header, idstring, true);
}

int WriteTransitionMatrices(FILE *f, const char *filename, const char *header, TStateModel *model) {
  sv_TextFile file(f, filename, true);
  return WriteTransitionMatrices_SV(file.get(), model->sv, header, "");
}

int WriteBaseTransitionMatrices(FILE *f, const char *filename, const char *header, TStateModel *model) {
  sv_TextFile file(f, filename, true);
  return WriteBaseTransitionMatrices_SV(file.get(), model->sv, header, "");
}

int WriteTransitionMatrices_SV(FILE *f_out, TMarkovStateVariable *sv, const char *header, const char *idstring) {
  std::string x(idstring);
  fprintf(f_out, "%s\n", MatrixIdentifier(header, kTransitionMatrix, x).c_str());
  kb_PrintMatrix(f_out, sv->Q, kRealFormat);
  // Composite nodes write their Q as well, but ReadMatrices does not read those sections and
  // rebuilds the matrices from the children. The terminal test is needed because a terminal node
  // can have a count of 1.
  for (int c = 1; c <= sv->n_state_variables && !sv_IsTerminal(sv); c++)
    WriteTransitionMatrices_SV(f_out, sv->state_variable[c - 1], header, ChildId(x, c).c_str());
  return 1;
}

int WriteBaseTransitionMatrices_SV(FILE *f_out, TMarkovStateVariable *sv, const char *header,
                                   const char *idstring) {
  std::string x(idstring);
  fprintf(f_out, "%s\n", MatrixIdentifier(header, kBaseTransitionMatrix, x).c_str());
  // The null argument asks for a new matrix, which this function frees once it is printed.
  TMatrix base = GetBaseTransitionMatrix_SV(nullptr, sv);
  if (base) {
    kb_PrintMatrix(f_out, base, kRealFormat);
    fprintf(f_out, "\n");
    FreeMatrix(base);
  } else {
    // The text takes the place of the numbers in this node's section, and writing goes on with the
    // children.
    fprintf(f_out, "Error geting base transition matrix\n");
  }
  for (int c = 1; c <= sv->n_state_variables && !sv_IsTerminal(sv); c++)
    WriteBaseTransitionMatrices_SV(f_out, sv->state_variable[c - 1], header, ChildId(x, c).c_str());
  return 1;
}
