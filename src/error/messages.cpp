#include "error/messages.h"

#include <cstdarg>
#include <cstdlib>

namespace msv_messages {

std::string Format(const char *format, ...) {
  va_list ap, aq;
  va_start(ap, format);
  va_copy(aq, ap);
  const int n = std::vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(&s[0], s.size() + 1, format, aq);
  va_end(aq);
  return s;
}

void Stop(const char *msg, FILE *stream) {
  std::fputs(msg, stream);
  std::fflush(stream);
  std::exit(1);
}

}  // namespace msv_messages
