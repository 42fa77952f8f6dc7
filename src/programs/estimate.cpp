// The estimation program's settings, its starting point and its final output file.
#include "programs/estimate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "arrays/array.h"
#include "ascii/ascii.h"
#include "ascii/files.h"
#include "ascii/parse_cmd.h"
#include "error/allocate.h"
#include "error/error.h"
#include "error/messages.h"
#include "error/reading_file.h"
#include "numerical/unusable.h"
#include "switch/dirichlet.h"
#include "switch/framework_util.h"
#include "switch/state_files.h"
#include "var/var_io.h"
#include "var/var_parameters.h"

namespace {

const char *const kPosteriorModeHeader = "Posterior mode: ";
const char *const kMLEHeader = "MLE: ";
// Every code but the user error: what a reader reports while probing is printed, not fatal.
const int kProbeTerminalErrors = 0xF037F;

using msv_messages::Format;
using msv_messages::Stop;

char *Copy(const std::string &s) {
  char *c = static_cast<char *>(std::malloc(s.size() + 1));
  if (c == nullptr) kb_StopOutOfMemory();
  std::memcpy(c, s.c_str(), s.size() + 1);
  return c;
}

void Record(char **field, const std::string &value) {
  std::free(*field);
  *field = Copy(value);
}

// The directory prefix: option di with a "/" appended when it does not end in one.
std::string DirectoryPrefix(int nargs, char **args) {
  std::string d = kb_ParseString_String(nargs, args, "di", "");
  if (!d.empty() && d.back() != '/') d += '/';
  return d;
}

// Transition matrices, then (only when they read) the VAR parameters, under header.
int ReadParameters(FILE *f, const char *filename, const char *header, TStateModel *model) {
  return ReadTransitionMatrices(f, filename, header, model) &&
         Read_VAR_Parameters(f, filename, header, model);
}

// The last section written of a record is the Zeta of the last state. The record is
// complete when every row of that block ends with its newline; a run stopped while writing
// it may leave a last number cut short that would still read as a number.
bool RecordComplete(FILE *f, const char *header, TStateModel *model) {
  const T_VAR_Parameters *p = static_cast<const T_VAR_Parameters *>(model->theta);
  std::string id = Format("//== %sZeta[%d] ==//", header, p->nstates);
  if (!kb_SetFilePosition(f, id.c_str())) return false;
  char *line = nullptr;
  int n = 0;
  bool complete = true;
  for (int i = 0; complete && i < p->nvars; i++) {
    line = kb_ReadLine(f, line, &n);
    complete = line != nullptr && std::strchr(line, '\n') != nullptr;
  }
  std::free(line);
  return complete;
}

// Reads record header from the intermediate file and takes it when it is also complete; prints
// the message of a resume and records the header on success. A numbered record is read first,
// so that the readers report what they cannot read; the initial record, the last resort before
// the initialisation file, is probed quietly.
bool ResumeFrom(FILE *f, const char *header, bool quiet, TStateModel *model, TEstimateInfo *estimate) {
  bool read = quiet ? RecordComplete(f, header, model) && ReadParameters(f, "", header, model)
                  : ReadParameters(f, "", header, model) && RecordComplete(f, header, model);
  if (!read) return false;
  std::printf("Using intermediate output - %s\n", header);
  Record(&estimate->initialization_header, header);
  return true;
}

// A line that begins with the marker of a record: "//=== Iteration %d ===//" for k >= 1.
struct RecordMarker {
  int record;
  long offset;  // of the line's first byte
};

// The record number k >= 1 whose marker (kIterationMarkerFormat with k) begins line, or 0.
int MarkedRecord(const char *line, size_t length) {
  static const char *const number = std::strstr(kIterationMarkerFormat, "%d");
  static const size_t prefix = static_cast<size_t>(number - kIterationMarkerFormat);
  static const char *const tail = number + 2;
  static const size_t tail_length = std::strlen(tail);
  if (length <= prefix || std::memcmp(line, kIterationMarkerFormat, prefix) != 0) return 0;
  const char *digits = line + prefix, *end = line + length;
  const char *p = digits;
  long long k = 0;
  while (p < end && *p >= '0' && *p <= '9' && k <= INT_MAX) k = 10 * k + (*p++ - '0');
  // %d writes no leading zero and no sign for k >= 1.
  if (p == digits || *digits == '0' || k > INT_MAX) return 0;
  if (static_cast<size_t>(end - p) < tail_length || std::memcmp(p, tail, tail_length) != 0) return 0;
  return static_cast<int>(k);
}

// Every record marker of the file, in file order, in one pass from its start; the file is left
// at its end.
std::vector<RecordMarker> IndexRecordMarkers(FILE *f) {
  std::vector<RecordMarker> markers;
  std::rewind(f);
  char *line = nullptr;
  size_t size = 0;
  long offset = 0;
  for (ssize_t length; (length = getline(&line, &size, f)) > 0; offset += length) {
    int k = MarkedRecord(line, static_cast<size_t>(length));
    if (k > 0) markers.push_back({k, offset});
  }
  std::free(line);
  return markers;
}

// The bytes of f from begin up to end (-1: the end of the file) as a stream of their own;
// null when they cannot be read.
class RecordStream {
 public:
  RecordStream(FILE *f, long begin, long end) {
    if (std::fseek(f, begin, SEEK_SET) != 0) return;
    char chunk[8192];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
      text_.append(chunk, got);
      if (end >= 0 && static_cast<long>(text_.size()) >= end - begin) break;
    }
    if (end >= 0 && static_cast<long>(text_.size()) > end - begin) text_.resize(static_cast<size_t>(end - begin));
    if (!text_.empty()) stream_ = fmemopen(&text_[0], text_.size(), "r");
  }
  ~RecordStream() {
    if (stream_ != nullptr) std::fclose(stream_);
  }
  RecordStream(const RecordStream &) = delete;
  RecordStream &operator=(const RecordStream &) = delete;
  FILE *get() const { return stream_; }

 private:
  std::string text_;
  FILE *stream_ = nullptr;
};

// The reads of an open input file name it should they end the program.
TStateModel *ReadSpecification(FILE *f, const std::string &filename) {
  kb_ReadingFile reading(filename.c_str());
  TStateModel *model = Read_VAR_Specification(f, filename.c_str());
  if (model == nullptr) Stop("GetModelFromCommandLine():  Unable to create model.\n");
  return model;
}

// Transition matrices and VAR parameters under header, each read whatever the other gives.
void ReadStartingPoint(FILE *f, const std::string &filename, const char *header, TStateModel *model) {
  kb_ReadingFile reading(filename.c_str());
  ReadTransitionMatrices(f, filename.c_str(), header, model);
  Read_VAR_Parameters(f, filename.c_str(), header, model);
}

// Starting point from the files of tag t: the final output file, else the initialisation
// file with the last complete record of the intermediate file, else the initialisation file.
TStateModel *ModelFromTag(int nargs, char **args, const std::string &d, const char *t,
                          TEstimateInfo *estimate) {
  std::string final_name = Format("%sest_final_%s.dat", d.c_str(), t);
  if (FILE *f = kb_OpenRegularFile(final_name.c_str())) {
    TStateModel *model = ReadSpecification(f, final_name);
    const char *header = kb_ParseString_String(nargs, args, "rh", kPosteriorModeHeader);
    ReadStartingPoint(f, final_name, header, model);
    std::fclose(f);
    std::printf("Using final output\n");
    Record(&estimate->specification_filename, final_name);
    Record(&estimate->initialization_filename, final_name);
    Record(&estimate->initialization_header, header);
    return model;
  }

  std::string init_name = Format("%sinit_%s.dat", d.c_str(), t);
  FILE *f = kb_OpenRegularFile(init_name.c_str());
  if (f == nullptr) Stop("GetModelFromCommandLine():  Unable to create model.\n");
  TStateModel *model = ReadSpecification(f, init_name);
  Record(&estimate->specification_filename, init_name);
  std::fclose(f);

  std::string intermediate_name = Format("%sest_intermediate_%s.dat", d.c_str(), t);
  if (FILE *fi = kb_OpenRegularFile(intermediate_name.c_str())) {
    int resumed;
    {
      kb_ReadingFile reading(intermediate_name.c_str());
      resumed = GetLastIteration(fi, model, estimate);
    }
    std::fclose(fi);
    if (resumed) {
      Record(&estimate->initialization_filename, intermediate_name);
      return model;
    }
  }

  f = kb_OpenRegularFile(init_name.c_str());
  if (f == nullptr) {
    FreeStateModel(model);
    Stop("GetModelFromCommandLine():  Unable to create model.\n");
  }
  const char *header = kb_ParseString_String(nargs, args, "rh", kInitialHeader);
  ReadStartingPoint(f, init_name, header, model);
  std::fclose(f);
  std::printf("Using initial data\n");
  Record(&estimate->initialization_filename, init_name);
  Record(&estimate->initialization_header, header);
  return model;
}

// Every number a point's readers set, in one order: the columns of A0 and A+ and the precision
// scales of the VAR, then each node's transition matrix and each chain's Dirichlet vectors.
template <class Visit>
void VisitChains(TMarkovStateVariable *sv, Visit visit) {
  visit(sv->Q->M, static_cast<size_t>(sv->Q->nrows) * static_cast<size_t>(sv->Q->ncols));
  if (sv_IsTerminal(sv)) {
    if (sv->B) visit(sv->B->v, static_cast<size_t>(sv->B->n));
    return;
  }
  for (int c = 0; c < sv->n_state_variables; c++) VisitChains(sv->state_variable[c], visit);
}

template <class Visit>
void VisitReadPoint(TStateModel *model, Visit visit) {
  T_VAR_Parameters *p = static_cast<T_VAR_Parameters *>(model->theta);
  for (int j = 0; j < p->nvars; j++) {
    for (int k = 0; k < p->n_coef_states[j]; k++) {
      visit(p->A0[j][k]->v, static_cast<size_t>(p->A0[j][k]->n));
      visit(p->Aplus[j][k]->v, static_cast<size_t>(p->Aplus[j][k]->n));
    }
    visit(p->Zeta[j], static_cast<size_t>(p->n_var_states[j]));
  }
  VisitChains(model->sv, visit);
}

// The point as its readers left it, to be put back bit for bit after the model has been moved:
// the numbers they set, and what they derive from those numbers.
class ReadPoint {
 public:
  explicit ReadPoint(TStateModel *model) : model_(model) {
    size_t n = 0;
    VisitReadPoint(model, [&n](double *, size_t count) { n += count; });
    if (!kb_Allocate(values_, n)) std::exit(1);
    double *to = values_.data();
    VisitReadPoint(model, [&to](double *v, size_t count) { to = std::copy(v, v + count, to); });
  }

  void Restore() {
    const double *from = values_.data();
    VisitReadPoint(model_, [&from](double *v, size_t count) {
      std::copy(from, from + count, v);
      from += count;
    });
    T_VAR_Parameters *p = static_cast<T_VAR_Parameters *>(model_->theta);
    Update_b0_bplus_from_A0_Aplus(p);
    if (p->Specification & SPEC_ORN_KEL) Update_lambda_psi_from_bplus(p);
    ThetaChanged(model_);
    model_->ValidTransitionMatrix = 1;
    TransitionMatricesChanged(model_);
  }

 private:
  TStateModel *model_;
  std::vector<double> values_;
};

}  // namespace

TEstimateInfo *GetEstimateInfoFromCommandLine(int nargs, char **args) {
  TEstimateInfo *estimate = static_cast<TEstimateInfo *>(std::calloc(1, sizeof(TEstimateInfo)));
  if (estimate == nullptr) kb_StopOutOfMemory();
  std::string d = DirectoryPrefix(nargs, args);
  const char *tag = kb_ParseString_String(nargs, args, "fo", nullptr);
  if (tag == nullptr) tag = kb_ParseString_String(nargs, args, "ft", "default");
  estimate->gbminwel_output_filename = Copy(Format("%sest_gbminwel_%s.dat", d.c_str(), tag));
  estimate->intermediate_output_filename = Copy(Format("%sest_intermediate_%s.dat", d.c_str(), tag));
  estimate->final_output_filename = Copy(Format("%sest_final_%s.dat", d.c_str(), tag));

  estimate->type = kb_FindArgument_String(nargs, args, "MLE") >= 0 ? ESTIMATE_MLE : ESTIMATE_POSTERIOR_MODE;
  estimate->criterion_start = kb_ParseFloating_String(nargs, args, "cb", 1.0e-3);
  estimate->criterion_end = kb_ParseFloating_String(nargs, args, "ce", 1.0e-6);
  estimate->criterion_increment = kb_ParseFloating_String(nargs, args, "ci", 0.1);
  estimate->max_iterations_start = kb_ParseInteger_String(nargs, args, "ib", 50);
  estimate->max_iterations_increment = kb_ParseFloating_String(nargs, args, "ii", 2.0);
  estimate->max_block_iterations = 100;
  return estimate;
}

void FreeEstimateInfo(TEstimateInfo *estimate) {
  if (estimate == nullptr) return;
  std::free(estimate->gbminwel_output_filename);
  std::free(estimate->intermediate_output_filename);
  std::free(estimate->final_output_filename);
  std::free(estimate->specification_filename);
  std::free(estimate->initialization_filename);
  std::free(estimate->initialization_header);
  std::free(estimate);
}

TStateModel *GetModelFromCommandLine(int nargs, char **args, TEstimateInfo *estimate) {
  std::string d = DirectoryPrefix(nargs, args);
  if (const char *t = kb_ParseString_String(nargs, args, "ft", nullptr))
    return ModelFromTag(nargs, args, d, t, estimate);

  const char *fs = kb_ParseString_String(nargs, args, "fs", nullptr);
  if (fs == nullptr) Stop("GetModelFromCommandLine():  No specification file defined.\n");
  // Each file is opened here, so that one that does not open is only "Unable to open", and
  // each reader takes its file from the start, as when it opens the file itself.
  std::string spec_name = d + fs;
  FILE *f = kb_OpenTextFile(spec_name.c_str());
  TStateModel *model = ReadSpecification(f, spec_name);
  std::fclose(f);
  Record(&estimate->specification_filename, spec_name);

  std::string parameter_name = d + kb_ParseString_String(nargs, args, "fr", fs);
  const char *header = kb_ParseString_String(nargs, args, "rh", "");
  for (auto read : {ReadTransitionMatrices, Read_VAR_Parameters}) {
    f = kb_OpenTextFile(parameter_name.c_str());
    kb_ReadingFile reading(parameter_name.c_str());
    read(f, parameter_name.c_str(), header, model);
    std::fclose(f);
  }
  Record(&estimate->initialization_filename, parameter_name);
  Record(&estimate->initialization_header, header);
  return model;
}

int GetLastIteration(FILE *f_in, TStateModel *model, TEstimateInfo *estimate) {
  int terminal = kb_SetTerminalErrors(kProbeTerminalErrors);
  bool resumed = false;
  try {
    std::vector<RecordMarker> markers = IndexRecordMarkers(f_in);
    // The records are counted from 1 upward to the first number without a marker, wherever in
    // the file each marker lies.
    std::map<int, size_t> first;  // record number -> its first marker in file order
    for (size_t i = markers.size(); i-- > 0;) first[markers[i].record] = i;
    int n = 0;
    while (n < INT_MAX && first.count(n + 1)) n++;

    for (int k = n; !resumed && k >= 1; k--) {
      // Record k is read from its own text, from its marker up to the next marker, so that a
      // record that does not read costs its own length and not a search of the whole file.
      size_t i = first[k];
      RecordStream record(f_in, markers[i].offset, i + 1 < markers.size() ? markers[i + 1].offset : -1);
      if (record.get() != nullptr)
        resumed = ResumeFrom(record.get(), Format(kIterationHeaderFormat, k).c_str(), false, model, estimate);
    }
  } catch (const std::bad_alloc &) {
    kb_StopOutOfMemory();
  }
  // No numbered record is complete: the initial record holds the point the earlier run
  // started from, which may itself have been a resumed record.
  if (!resumed) resumed = ResumeFrom(f_in, kInitialHeader, true, model, estimate);
  kb_SetTerminalErrors(terminal);
  return resumed ? 1 : 0;
}

void *ReadInputFile(const char *filename) {
  void **lines = static_cast<void **>(
      kb_ReadDelimitedFile(nullptr, filename, ' ', PARSE_SKIP_EMPTY | PARSE_STRIP_LEADING | PARSE_STRIP_TRAILING));
  if (lines == nullptr) return nullptr;
  int count = 0;
  for (int i = 0; i < kb_DimA(lines); i++)
    if (lines[i] != nullptr) count += kb_DimA(lines[i]);
  char **fields = count > 0 ? static_cast<char **>(kb_CreateArray(&kb_StringSpecs, count)) : nullptr;
  if (fields != nullptr) {
    int m = 0;
    for (int i = 0; i < kb_DimA(lines); i++) {
      char **line = static_cast<char **>(lines[i]);
      if (line == nullptr) continue;
      for (int j = 0; j < kb_DimA(line); j++) {
        fields[m++] = line[j];
        line[j] = nullptr;
      }
    }
  }
  kb_FreeArray(lines);
  return fields;
}

int LoadParameters(FILE *f, const char *filename, TStateModel *model) {
  static const char *const headers[] = {"", "Initial: ", "Current: ", kPosteriorModeHeader, kMLEHeader};
  FILE *f_in = f != nullptr ? f : kb_OpenTextFile(filename);
  int terminal = kb_SetTerminalErrors(kProbeTerminalErrors);
  int result = 0;
  for (const char *header : headers)
    if (ReadParameters(f_in, filename, header, model)) {
      result = 1;
      break;
    }
  kb_SetTerminalErrors(terminal);
  if (f == nullptr) std::fclose(f_in);
  return result;
}

double EstimateLogLikelihood(TStateModel *model) { return LogLikelihood_StatesIntegratedOut(model); }

double EstimateLogPrior(TStateModel *model) {
  return model->routines->pLogPrior(model) + LogPrior_SV(model->sv);
}

double EstimateLogPosterior(TStateModel *model) {
  double L = EstimateLogLikelihood(model);
  if (L <= -1.7976931348623157e308) return L;
  return L + EstimateLogPrior(model);
}

void RequireEvaluable(TStateModel *model, const char *point, int type) {
  // The placeholders stand for points outside the support (invalid transition matrices, a
  // scale of zero, a singular precision) or for infinite densities: no better an answer than
  // NaN or an infinity. The maximum likelihood does not use the prior: it judges the likelihood
  // alone.
  const bool posterior = type != ESTIMATE_MLE;
  const struct {
    const char *name;
    bool judged;
    double value;
  } values[] = {{"Likelihood", true, EstimateLogLikelihood(model)},
                {"Prior", posterior, EstimateLogPrior(model)},
                {"Posterior", posterior, EstimateLogPosterior(model)}};
  for (const auto &v : values)
    if (v.judged && IsUnusableValue(v.value)) {
      std::fprintf(stderr, "%s value at the %s is %g: the search cannot use a point it cannot evaluate.\n", v.name,
                   point, v.value);
      std::exit(1);
    }
}

void RequireEvaluableStart(TStateModel *model, int type) {
  const int size_var = model->routines->pNumberFreeParametersTheta(model), size_q = NumberFreeParametersQ(model);
  std::vector<double> x;
  if (!kb_Allocate(x, static_cast<size_t>(size_var) + static_cast<size_t>(size_q) + 1, 0.0)) std::exit(1);
  ConvertQToFreeParameters(model, x.data() + size_var);
  model->routines->pConvertThetaToFreeParameters(model, x.data());
  // The search moves the model to its free parameters before its first evaluation, so that
  // restrictions the point read does not satisfy take hold there.
  ReadPoint read(model);
  ConvertFreeParametersToQ(model, x.data() + size_var);
  ConvertFreeParametersToTheta(model, x.data());
  RequireEvaluable(model, "starting point", type);
  read.Restore();
}

void WriteFinalOutputFile(TStateModel *model, TEstimateInfo *estimate, time_t begin_time, time_t end_time) {
  // Replaces the final file whole, so that a run stopped while writing, or one that cannot
  // write, leaves the earlier final file (which a restart reads first) as it was.
  const char *name = estimate->final_output_filename;
  kb_ReplacementFile final_file;
  FILE *f = final_file.Open(name);
  if (f == nullptr) kb_StopUnableToOpen(name);
  const char *header = estimate->type == ESTIMATE_POSTERIOR_MODE ? kPosteriorModeHeader : kMLEHeader;

  Write_VAR_Specification(f, name, model);
  std::fprintf(f, "Specification file: %s\n", estimate->specification_filename);
  std::fprintf(f, "Initialization file: %s\n", estimate->initialization_filename);
  std::fprintf(f, "Initialization header: \"%s\"\n", estimate->initialization_header);
  std::fprintf(f, "Time stamp:  %s", std::ctime(&end_time));
  std::fprintf(f, "Elapsed time: %d seconds\n", static_cast<int>(end_time - begin_time));
  std::fprintf(f, "Likelihood Value: %g\n", EstimateLogLikelihood(model));
  std::fprintf(f, "Prior Value: %g\n", EstimateLogPrior(model));
  std::fprintf(f, "Posterior Value: %g\n\n", EstimateLogPosterior(model));
  WriteTransitionMatrices(f, name, header, model);
  Write_VAR_Parameters(f, name, header, model);
  if (!final_file.Commit()) final_file.Stop();
}
