// Multithreaded libraries (OpenBLAS, MKL) start on every core, which only costs time on the
// small products and factorisations of these models. Their setters are looked up at run time,
// so that any BLAS links, the reference one included; BLIS needs nothing, as it runs on one
// thread unless asked.
#include "matrix/blas_threads.h"

#include <dlfcn.h>

#include <cstdlib>

namespace {

const char *const kThreadVariables[] = {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS",
                                        "GOTO_NUM_THREADS", "MKL_NUM_THREADS"};

// The C setters of OpenBLAS and MKL, both taking the count by value.
const char *const kThreadSetters[] = {"openblas_set_num_threads", "MKL_Set_Num_Threads"};

bool ThreadCountAsked() {
  for (const char *name : kThreadVariables) {
    const char *value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

void kb_LimitBlasThreads(void) {
  if (ThreadCountAsked()) return;
  for (const char *name : kThreadSetters) {
    auto set_threads = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, name));
    if (set_threads != nullptr) set_threads(1);
  }
}
