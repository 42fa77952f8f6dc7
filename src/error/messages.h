// Messages that every layer above builds or prints the same way: text formatted into a
// string of exactly the length it needs, and the plain fatal stop.
#ifndef MSV_ERROR_MESSAGES_H
#define MSV_ERROR_MESSAGES_H

#include <cstdio>
#include <string>

namespace msv_messages {

// printf into a string of exactly the length the text needs; empty when formatting fails.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Prints msg on stream, flushes it and ends the program with status 1: the stop of the
// programs and readers that have no error code to record.
[[noreturn]] void Stop(const char *msg, FILE *stream = stderr);

}  // namespace msv_messages

#endif
