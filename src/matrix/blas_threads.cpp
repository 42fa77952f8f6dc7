// Multithreaded libraries (OpenBLAS, MKL) start on every core, which only costs time on the
// small products and factorisations of these models. Their own calls are looked up at run
// time, so that any BLAS links, the reference one included; BLIS needs nothing, as it runs on
// one thread unless asked.
#include "matrix/blas_threads.h"

#include <dlfcn.h>

#include <cstdlib>

namespace {

const char *const kThreadVariables[] = {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS",
                                        "GOTO_NUM_THREADS", "MKL_NUM_THREADS"};

// openblas_get_parallel's value for the build with its own pool of threads.
constexpr int kOpenBlasPthreads = 1;

bool ThreadCountAsked() {
  for (const char *name : kThreadVariables) {
    const char *value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

template <class Function>
Function Find(const char *name) {
  return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

// OpenBLAS's pool is started as the library loads, before main, and its idle workers spin
// on the cores for a while after each start. With one thread they have no work, so the pool
// is stopped; the library starts it again if ever asked for more threads.
void OpenBlasOneThread() {
  auto set_threads = Find<void (*)(int)>("openblas_set_num_threads");
  if (set_threads == nullptr) return;
  set_threads(1);
  auto parallel = Find<int (*)(void)>("openblas_get_parallel");
  auto stop_pool = Find<int (*)(void)>("blas_thread_shutdown_");
  if (parallel != nullptr && parallel() == kOpenBlasPthreads && stop_pool != nullptr) stop_pool();
}

}  // namespace

void kb_LimitBlasThreads(void) {
  if (ThreadCountAsked()) return;
  OpenBlasOneThread();
  if (auto set_threads = Find<void (*)(int)>("MKL_Set_Num_Threads")) set_threads(1);
}
