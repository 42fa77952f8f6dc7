// Children whose standard input could answer a pause for a key: a pipe that stays open and
// empty, or a pseudo-terminal that is also their standard output.
#ifndef MSV_TESTS_SUPPORT_TERMINAL_CHILD_H
#define MSV_TESTS_SUPPORT_TERMINAL_CHILD_H

#include <functional>

#include "child_process.h"

// In a child: makes standard input a pipe that stays open and empty (the child itself holds its
// write end), so that a read from it waits for ever instead of meeting the end of the file.
void KeepStandardInputOpen();

struct TerminalRun {
  bool ended_before_key = false;  // the child ended within the wait, before the key was typed
  ChildResult result;             // out: standard output (from the terminal its line ends are "\r\n")
};

// Runs body in a forked child whose standard input is a pseudo-terminal (its controlling
// terminal), whose standard output is that terminal too or, with output_to_terminal false, a
// file, and whose standard error is a file. When the child is still running after
// wait_seconds, a new line is typed on the terminal. The child is killed after timeout_seconds.
TerminalRun RunOnTerminal(const std::function<void()> &body, bool output_to_terminal, double wait_seconds,
                          unsigned timeout_seconds = 60);

#endif
