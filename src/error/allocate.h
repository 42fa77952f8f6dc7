// Standard containers sized from counts inside routines that report through the error state:
// a failed allocation records ERR_OUT_OF_MEMORY and is returned as false, never thrown.
#ifndef MSV_ERROR_ALLOCATE_H
#define MSV_ERROR_ALLOCATE_H

#include <cstddef>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <vector>

#include "error/error.h"

// Runs body, which may allocate through standard containers; false (and ERR_OUT_OF_MEMORY
// recorded) when it runs out of memory.
template <class Body>
bool kb_TryAllocating(Body body) {
  try {
    body();
  } catch (const std::bad_alloc &) {
    kb_Error(ERR_OUT_OF_MEMORY);
    return false;
  } catch (const std::length_error &) {
    kb_Error(ERR_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

// v = n copies of value; false (and ERR_OUT_OF_MEMORY recorded) when memory runs out.
template <class T>
bool kb_Allocate(std::vector<T> &v, size_t n, const T &value = T()) {
  return kb_TryAllocating([&] { v.assign(n, value); });
}

// A program's stop when memory runs out: ERR_OUT_OF_MEMORY recorded, then status 1.
[[noreturn]] inline void kb_StopOutOfMemory() {
  kb_Error(ERR_OUT_OF_MEMORY);
  std::exit(1);
}

#endif
