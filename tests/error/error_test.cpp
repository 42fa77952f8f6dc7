#include "error/error.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "error/messages.h"
#include "error/reading_file.h"
#include "support/child_process.h"

namespace {

struct FatalCase {
  int code;
  const char *message;  // expected standard error, newline included
  int status;
};

// Under the default masks every code prints its message and ends the process. Codes whose
// low eight bits are zero end with status 1 rather than 0.
TEST(ErrorState, DefaultMasksPrintAndExitPerCode) {
  const FatalCase cases[] = {
      {ERR_OUT_OF_MEMORY, "Out of memory.\n", 1},
      {ERR_FILE, "File operation error.\n", 2},
      {ERR_PARSE, "Error parsing data.\n", 4},
      {ERR_FLOATING_POINT, "Floating point error.\n", 8},
      {ERR_NULL_POINTER, "Unexpected null pointer encountered.\n", 16},
      {ERR_ARGUMENT, "Argument error.\n", 32},
      {ERR_ITERATION_LIMIT, "Maximum iteration limit exceeded.\n", 64},
      {ERR_USER, "Undocumented error.\n", 128},
      {ERR_NOT_IMPLEMENTED, "Feature not yet implemented.\n", 1},
      {ERR_UNKNOWN, "Unknown error.\n", 1},
      {ERR_NOT_CONFORMABLE, "Matrices/vectors not conformable.\n", 1},
      {ERR_SINGULAR, "Singular matrix.\n", 1},
      {ERR_NOT_POSITIVE_DEFINITE, "Matrix not positive definite.\n", 1},
      {ERR_BLAS_LAPACK, "Blas/Lapack error.\n", 1},
      // Not single known codes: stored and reported as the unknown error.
      {3, "Unknown error.\n", 1},
      {-1, "Unknown error.\n", 1},
      {0x400, "Unknown error.\n", 1},
      {ERR_SINGULAR | ERR_ARGUMENT, "Unknown error.\n", 1},
  };
  for (const FatalCase &c : cases) {
    ChildResult r = RunInChild([&] {
      kb_Error(c.code);
      std::fputs("survived\n", stdout);
    });
    SCOPED_TRACE(c.code);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
  }
}

TEST(ErrorState, UserErrorPrintsItsTextAndExits128) {
  ChildResult r = RunInChild([] { kb_UserError("x"); });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 128);
  EXPECT_EQ(r.err, "x\n");
  // A text given with an unknown code is replaced by the unknown error's own message.
  r = RunInChild([] { kb_SetError(ERR_UNKNOWN, "custom"); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Unknown error.\n");
  r = RunInChild([] { kb_SetError(ERR_SINGULAR, "custom"); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "custom\n");
}

// With both masks cleared nothing is printed and the process goes on; the state still records
// each code and the previous one is returned.
TEST(ErrorState, ClearedMasksAreSilentAndSurvive) {
  ChildResult r = RunInChild([] {
    kb_SetVerboseErrors(0);
    kb_SetTerminalErrors(0);
    kb_ClearError();
    int codes[] = {ERR_OUT_OF_MEMORY, ERR_USER, ERR_NOT_CONFORMABLE, 3, ERR_BLAS_LAPACK};
    int expected_previous = 0;
    for (int code : codes) {
      int previous = kb_Error(code);
      std::printf("%d %d %d %s\n", previous == expected_previous, code, kb_GetError(),
                  kb_GetErrorMessage());
      expected_previous = kb_GetError();
    }
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "1 1 1 Out of memory.\n"
            "1 128 128 Undocumented error.\n"
            "1 65536 65536 Matrices/vectors not conformable.\n"
            "1 3 512 Unknown error.\n"
            "1 524288 524288 Blas/Lapack error.\n");
}

// Verbose without terminal: printed, then the caller goes on. Terminal without verbose: the
// process ends silently with the code's status.
TEST(ErrorState, MasksActIndependently) {
  ChildResult r = RunInChild([] {
    kb_SetTerminalErrors(0);
    kb_Error(ERR_PARSE);
    std::fputs("survived\n", stdout);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Error parsing data.\n");
  EXPECT_EQ(r.out, "survived\n");

  r = RunInChild([] {
    kb_SetVerboseErrors(0);
    kb_Error(ERR_ARGUMENT);
  });
  EXPECT_EQ(r.status, 32);
  EXPECT_EQ(r.err, "");

  // Only the codes in the terminal mask end the process.
  r = RunInChild([] {
    kb_SetVerboseErrors(0);
    kb_SetTerminalErrors(ERR_SINGULAR);
    kb_Error(ERR_ARGUMENT);
    std::fputs("after argument\n", stdout);
    kb_Error(ERR_SINGULAR);
    std::fputs("after singular\n", stdout);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "after argument\n");
}

TEST(ErrorState, MaskSettersFilterAndReturnOldMask) {
  int old_verbose = kb_SetVerboseErrors(0);
  int old_terminal = kb_SetTerminalErrors(-1);
  EXPECT_EQ(old_verbose, ERR_ALL);
  EXPECT_EQ(old_terminal, ERR_ALL);
  EXPECT_EQ(kb_SetTerminalErrors(0), ERR_ALL);  // -1 was stored as ERR_ALL
  EXPECT_EQ(kb_SetVerboseErrors(0x7fffffff), 0);
  EXPECT_EQ(kb_SetVerboseErrors(0), ERR_ALL);
  EXPECT_EQ(kb_SetTerminalErrors(ERR_USER | 0x400 | 0x100000), 0);
  EXPECT_EQ(kb_SetTerminalErrors(0), ERR_USER);

  // Long texts keep their first 255 characters; code 0 with a text clears.
  kb_ClearError();
  std::string text(300, 'a');
  for (int i = 0; i < 300; ++i) text[i] = static_cast<char>('a' + i % 26);
  EXPECT_EQ(kb_UserError(text.c_str()), 0);
  EXPECT_EQ(kb_GetError(), ERR_USER);
  EXPECT_EQ(std::string(kb_GetErrorMessage()), text.substr(0, 255));
  EXPECT_EQ(kb_SetError(0, "ignored"), ERR_USER);
  EXPECT_EQ(kb_GetError(), 0);
  EXPECT_STREQ(kb_GetErrorMessage(), "");
  kb_Error(ERR_FILE);
  EXPECT_EQ(kb_ClearError(), ERR_FILE);
  EXPECT_EQ(kb_GetError(), 0);
  EXPECT_STREQ(kb_GetErrorMessage(), "");

  kb_SetVerboseErrors(old_verbose);
  kb_SetTerminalErrors(old_terminal);
}

TEST(ErrorState, MessageFileRedirectsAndRestores) {
  ChildResult r = RunInChild([] {
    kb_SetTerminalErrors(0);
    FILE *first = kb_SetErrorMessageFile(stdout);
    std::printf("first %d\n", first == nullptr);
    kb_Error(ERR_SINGULAR);
    std::printf("previous is stdout %d\n", kb_SetErrorMessageFile(nullptr) == stdout);
    kb_Error(ERR_FILE);
    // A null stream sets standard error, which is then the previous setting.
    std::printf("previous is stderr %d\n", kb_SetErrorMessageFile(nullptr) == stderr);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "first 1\nSingular matrix.\nprevious is stdout 1\nprevious is stderr 1\n");
  EXPECT_EQ(r.err, "File operation error.\n");
}

// A caller may pass the current message back as the text of a new error: the buffer is then
// both source and destination of the copy.
TEST(ErrorState, CurrentMessageCanBeRecordedAgain) {
  ChildResult r = RunInChild([] {
    kb_SetVerboseErrors(0);
    kb_SetTerminalErrors(0);
    kb_UserError("Error after line identifier //== A");
    kb_UserError(kb_GetErrorMessage());
    std::printf("%d %s\n", kb_GetError(), kb_GetErrorMessage());
    std::string text(300, 'q');
    kb_UserError(text.c_str());
    kb_SetError(ERR_SINGULAR, kb_GetErrorMessage());
    std::printf("%d %zu\n", kb_GetError(), std::strlen(kb_GetErrorMessage()));
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "128 Error after line identifier //== A\n131072 255\n");
}

// The file being read is named after the message of a stop that ends the process, whatever
// the stop's path; an error that is not fatal, or a stop after the read, names nothing. The
// innermost read names the file, and the enclosing one is named again once it is over.
TEST(ReadingFile, NamedOnlyWhenAStopEndsTheRead) {
  const struct {
    const char *why;
    void (*body)();
    int status;
    const char *err;
  } cases[] = {
      {"user error", [] { kb_ReadingFile reading("a.dat"); kb_UserError("x"); }, 128, "x\nError while reading a.dat\n"},
      {"stop of its own",
       [] {
         kb_ReadingFile reading("a.dat");
         msv_messages::Stop("own stop\n");
       },
       1, "own stop\nError while reading a.dat\n"},
      {"nested reads",
       [] {
         kb_ReadingFile outer("a.dat");
         { kb_ReadingFile inner("b.dat"); kb_SetTerminalErrors(0); kb_UserError("inner, not fatal"); }
         kb_SetTerminalErrors(ERR_ALL);
         kb_Error(ERR_ARGUMENT);
       },
       32, "inner, not fatal\nArgument error.\nError while reading a.dat\n"},
      {"stop after the read",
       [] {
         { kb_ReadingFile reading("a.dat"); }
         kb_UserError("x");
       },
       128, "x\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    ChildResult r = RunInChild(c.body);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(ChildProcess, RunsProgramsWithStdinClosedAndWorkdir) {
  ChildResult r = RunProgram({"sh", "-c", "pwd; cat; echo oops >&2; exit 7"}, "/tmp");
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.out, "/tmp\n");
  EXPECT_EQ(r.err, "oops\n");
  r = RunProgram({"/nonexistent/program"});
  EXPECT_EQ(r.status, 127);
  r = RunInChild([] { std::raise(SIGTERM); });
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.signal, SIGTERM);
}

}  // namespace
