/*
 * Holds the current error code and message for the whole process, and decides whether an error is
 * printed and whether it ends the program. Reports pass through kb_SetError, which stores the
 * error, then prints it, then exits, the last two depending on masks that callers can change. It
 * returns to its caller only when the terminal mask leaves the code out.
 */
#include "error/error.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kMessageSize = 256;

int ERROR = 0;
char ERROR_MESSAGE[kMessageSize] = "";
int VerboseErrors = ERR_ALL;
int TerminalErrors = ERR_ALL;
FILE *f_err = nullptr;

// Built-in message of a known code, or null for a value that is not one.
const char *BuiltInMessage(int err) {
  switch (err) {
    case ERR_OUT_OF_MEMORY: return "Out of memory.";
    case ERR_FILE: return "File operation error.";
    case ERR_PARSE: return "Error parsing data.";
    case ERR_FLOATING_POINT: return "Floating point error.";
    case ERR_NULL_POINTER: return "Unexpected null pointer encountered.";
    case ERR_ARGUMENT: return "Argument error.";
    case ERR_ITERATION_LIMIT: return "Maximum iteration limit exceeded.";
    case ERR_USER: return "Undocumented error.";
    case ERR_NOT_IMPLEMENTED: return "Feature not yet implemented.";
    case ERR_UNKNOWN: return "Unknown error.";
    case ERR_NOT_CONFORMABLE: return "Matrices/vectors not conformable.";
    case ERR_SINGULAR: return "Singular matrix.";
    case ERR_NOT_POSITIVE_DEFINITE: return "Matrix not positive definite.";
    case ERR_BLAS_LAPACK: return "Blas/Lapack error.";
    default: return nullptr;
  }
}

// The text may be the message buffer itself (a caller passing kb_GetErrorMessage() back),
// so the copy must allow the two to overlap.
void StoreMessage(const char *text) {
  size_t length = std::strlen(text);
  // Longer text is cut to 255 bytes, leaving room for the terminator.
  if (length > kMessageSize - 1) length = kMessageSize - 1;
  std::memmove(ERROR_MESSAGE, text, length);
  ERROR_MESSAGE[length] = '\0';
}

}  // namespace

int kb_SetError(int err, const char *msg) {
  int previous = ERROR;
  // Code 0 clears the state and returns before either mask is consulted.
  if (err == 0) {
    ERROR = 0;
    ERROR_MESSAGE[0] = '\0';
    return previous;
  }
  const char *built_in = BuiltInMessage(err);
  // An unlisted code becomes ERR_UNKNOWN, and the caller's msg is dropped in favour of the
  // built-in text.
  if (built_in == nullptr || (msg != nullptr && err == ERR_UNKNOWN)) {
    ERROR = ERR_UNKNOWN;
    StoreMessage(BuiltInMessage(ERR_UNKNOWN));
  } else {
    ERROR = err;
    StoreMessage(msg != nullptr ? msg : built_in);
  }
  // The masks are tested against the stored code, not err, so an unlisted code follows the setting
  // for ERR_UNKNOWN.
  if (ERROR & VerboseErrors) {
    std::fprintf(f_err != nullptr ? f_err : stderr, "%s\n", ERROR_MESSAGE);
  }
  if (ERROR & TerminalErrors) {
    // A code whose low eight bits are zero would exit with status 0: report failure instead.
    std::exit((ERROR & 0xff) != 0 ? ERROR : 1);
  }
  return previous;
}

int kb_Error(int err) { return kb_SetError(err, nullptr); }

int kb_UserError(const char *msg) { return kb_SetError(ERR_USER, msg); }

int kb_ClearError(void) {
  int previous = ERROR;
  ERROR = 0;
  ERROR_MESSAGE[0] = '\0';
  return previous;
}

int kb_GetError(void) { return ERROR; }

// This is the live buffer, which the next error or clear overwrites; copy the text to keep it.
char *kb_GetErrorMessage(void) { return ERROR_MESSAGE; }

int kb_SetVerboseErrors(int err) {
  int previous = VerboseErrors;
  VerboseErrors = err & ERR_ALL;
  return previous;
}

int kb_SetTerminalErrors(int err) {
  int previous = TerminalErrors;
  // A mask of 0 makes every error return to its caller.
  TerminalErrors = err & ERR_ALL;
  return previous;
}

FILE *kb_SetErrorMessageFile(FILE *f) {
  FILE *previous = f_err;
  // The stream is borrowed and must stay open while set. The first call may return null, and
  // passing that back selects stderr again.
  f_err = f != nullptr ? f : stderr;
  return previous;
}
