// Preloaded into a program (LD_PRELOAD): as the program ends, writes to standard error the
// thread count its BLAS library reports and the library's kind of threading (OpenBLAS's
// openblas_get_parallel: 1 for its own pool), or "none" when the library has no such query,
// and then the number of threads the process has.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int ProcessThreads() {
  FILE *status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  int threads = -1;
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::strncmp(line, "Threads:", 8) == 0) threads = std::atoi(line + 8);
  std::fclose(status);
  return threads;
}

void ReportThreads() {
  auto blas_threads = reinterpret_cast<int (*)(void)>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
  auto parallel = reinterpret_cast<int (*)(void)>(dlsym(RTLD_DEFAULT, "openblas_get_parallel"));
  if (blas_threads != nullptr && parallel != nullptr)
    std::fprintf(stderr, "\nBLAS threads: %d parallel %d\n", blas_threads(), parallel());
  else
    std::fprintf(stderr, "\nBLAS threads: none\n");
  std::fprintf(stderr, "Process threads: %d\n", ProcessThreads());
}

// Handlers registered before main run after everything the program registers, but before
// the libraries are unloaded.
__attribute__((constructor)) void RegisterReport() { std::atexit(ReportThreads); }

}  // namespace
