// regimeseed: writes the initialisation file init_<tag>.dat from the prepared input file and
// the flat state file. The routines called end the program on every failure; the file is
// created only once the model and its starting values are complete, so a failed run leaves an
// earlier file of the same tag as it was.
#include <cstdio>
#include <string>

#include "ascii/ascii.h"
#include "error/error.h"
#include "switch/state_files.h"
#include "switch/state_model.h"
#include "var/var_io.h"
#include "var/var_io_matlab.h"

int main(int nargs, char **args) {
  kb_SetTerminalErrors(ERR_ALL);
  kb_SetVerboseErrors(ERR_ALL);

  if (nargs != 4) {
    std::fprintf(stderr, "Syntax:\n  regimeseed <matlab filename> <specs filename> <file tag>\n");
    return 1;
  }

  TStateModel *model = Combine_matlab_standard(args[1], args[2]);
  ReadConstantParameters(args[1], model);

  std::string filename = std::string("init_") + args[3] + ".dat";
  FILE *f = kb_CreateTextFile(filename.c_str());
  Write_VAR_Specification(f, nullptr, model);
  WriteTransitionMatrices(f, nullptr, "Initial: ", model);
  Write_VAR_Parameters(f, nullptr, "Initial: ", model);
  // A write that failed (a full disk) must not pass for a complete file.
  bool written = !std::ferror(f);
  written = (std::fclose(f) == 0) && written;
  FreeStateModel(model);
  if (!written) {
    std::fprintf(stderr, "Unable to write %s\n", filename.c_str());
    return 1;
  }
  return 0;
}
