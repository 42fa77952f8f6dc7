// Messages that every layer above builds or prints the same way: text formatted into a
// string of exactly the length it needs, the plain fatal stop, and the stop that waits for a
// key when someone is at a terminal to press it.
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

// True when standard input and standard output are both a terminal: a pause for a key is then
// seen and can be answered. A run with its input or its output redirected never pauses.
bool AtTerminal();

// Reads one character from standard input when AtTerminal(); returns at once otherwise.
void AwaitKey();

// Prints the message formatted as printf would on standard output and on standard error (once
// when the two are one file), waits for a key when AtTerminal(), and ends the program with
// status 1. Nothing is allocated, so that it serves when memory has run out.
[[noreturn]] void StopAfterKey(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace msv_messages

#endif
