// Preloaded into a program (LD_PRELOAD): as the program ends, writes to standard error the
// thread count its BLAS library reports, or "none" when the library has no such query.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

void ReportBlasThreads() {
  auto threads = reinterpret_cast<int (*)(void)>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
  if (threads != nullptr)
    std::fprintf(stderr, "\nBLAS threads: %d\n", threads());
  else
    std::fprintf(stderr, "\nBLAS threads: none\n");
}

// Handlers registered before main run after everything the program registers, but before
// the libraries are unloaded.
__attribute__((constructor)) void RegisterReport() { std::atexit(ReportBlasThreads); }

}  // namespace
