// regimeseed: writes the initialisation file init_<tag>.dat from the prepared input file and
// the flat state file. The routines called end the program on every failure; the file is
// written only once the model and its starting values are complete, and replaces an earlier
// file of the same tag whole, so a failed run leaves that file as it was.
#include <cstdio>
#include <string>

#include "ascii/files.h"
#include "error/error.h"
#include "matrix/blas_threads.h"
#include "switch/state_files.h"
#include "switch/state_model.h"
#include "var/var_io.h"
#include "var/var_io_matlab.h"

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
  kb_ReplacementFile init;
  FILE *f = init.Open(filename.c_str());
  if (f == nullptr) kb_StopUnableToOpen(filename.c_str());
  Write_VAR_Specification(f, nullptr, model);
  WriteTransitionMatrices(f, nullptr, "Initial: ", model);
  Write_VAR_Parameters(f, nullptr, "Initial: ", model);
  bool written = init.Commit();
  FreeStateModel(model);
  if (!written) init.Stop();
  return 0;
}
