// regimeseed: writes the initialisation file init_<tag>.dat from the prepared input file and
// the flat state file. The routines called end the program on every failure; the file is
// written only once the model and its starting values are complete, and replaces an earlier
// file of the same tag whole, so a failed run leaves that file as it was.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ascii/files.h"
#include "error/allocate.h"
#include "error/error.h"
#include "matrix/blas_threads.h"
#include "programs/estimate.h"
#include "switch/state_files.h"
#include "switch/state_model.h"
#include "var/var_io.h"
#include "var/var_io_matlab.h"

namespace {

// The text of the initialisation file, held in memory.
class FileText {
 public:
  explicit FileText(TStateModel *model) {
    FILE *f = open_memstream(&text_, &size_);
    if (f == nullptr) kb_StopOutOfMemory();
    Write_VAR_Specification(f, nullptr, model);
    WriteTransitionMatrices(f, nullptr, kInitialHeader, model);
    Write_VAR_Parameters(f, nullptr, kInitialHeader, model);
    if (std::fclose(f) != 0) kb_StopOutOfMemory();
  }
  ~FileText() { std::free(text_); }
  FileText(const FileText &) = delete;
  FileText &operator=(const FileText &) = delete;

  FILE *Reader() const { return fmemopen(text_, size_, "r"); }
  void WriteTo(FILE *f) const { std::fwrite(text_, 1, size_, f); }

 private:
  char *text_ = nullptr;
  size_t size_ = 0;
};

// The file is read back as regimefit reads it, and the point a search would start from is
// judged as regimefit judges it: what regimefit would refuse is refused here, before anything
// is written. The judge is the default search, the posterior mode's, which refuses whatever the
// maximum likelihood refuses. The numbers are written with fifteen significant digits, so it is
// the model read back, not the one in memory, that is judged.
void RequireReadableStart(const FileText &text, const char *name) {
  FILE *f = text.Reader();
  if (f == nullptr) kb_StopOutOfMemory();
  TStateModel *model = Read_VAR_Specification(f, name);
  if (model == nullptr) std::exit(1);
  ReadTransitionMatrices(f, name, kInitialHeader, model);
  Read_VAR_Parameters(f, name, kInitialHeader, model);
  std::fclose(f);
  RequireEvaluableStart(model, ESTIMATE_POSTERIOR_MODE);
  FreeStateModel(model);
}

}  // namespace

int main(int nargs, char **args) {
  kb_LimitBlasThreads();
  kb_SetTerminalErrors(ERR_ALL);
  kb_SetVerboseErrors(ERR_ALL);

  if (nargs != 4) {
    std::fprintf(stderr, "Syntax:\n  regimeseed <matlab filename> <specs filename> <file tag>\n");
    return 1;
  }

  TStateModel *model = Combine_matlab_standard(args[1], args[2]);
  ReadConstantParameters(args[1], model);

  std::string filename = std::string("init_") + args[3] + ".dat";
  FileText text(model);
  FreeStateModel(model);
  RequireReadableStart(text, filename.c_str());

  kb_ReplacementFile init;
  FILE *f = init.Open(filename.c_str());
  if (f == nullptr) kb_StopUnableToOpen(filename.c_str());
  text.WriteTo(f);  // a failed write leaves the stream's error set, which the commit reports
  if (!init.Commit()) init.Stop();
  return 0;
}
