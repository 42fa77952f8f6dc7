// LAPACK reports an illegal argument through xerbla_, whose reference version ends the process
// with status 0, which would make a failure look like success. This one, compiled into every
// program, prints the same report and ends with status 1.
#include <cstddef>
#include <cstdio>
#include <cstdlib>

extern "C" void xerbla_(const char *name, const int *info, size_t name_len) {
  std::fprintf(stderr, " ** On entry to %.*s parameter number %d had an illegal value\n",
               static_cast<int>(name_len), name, *info);
  std::exit(1);
}
