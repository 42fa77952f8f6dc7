// Expectations for toolkit routines that refuse their arguments: the call, run in a child,
// ends with status 1 and exactly the report of fn_DisplayError on standard output, and
// writes nothing to standard error.
#ifndef MSV_TESTS_SUPPORT_TOOLKIT_FATAL_H
#define MSV_TESTS_SUPPORT_TOOLKIT_FATAL_H

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/toolkit_containers.h"

struct ToolkitRefusal {
  std::function<void()> call;
  std::string message;  // what fn_DisplayError is given
};

inline void ExpectToolkitFatal(const std::function<void()> &call, const std::string &message) {
  ChildResult r = RunToolkitChild(call);
  EXPECT_TRUE(r.exited) << message;
  EXPECT_EQ(r.status, 1) << message;
  EXPECT_EQ(r.out, FatalReport(message));
  EXPECT_EQ(r.err, "") << message;
}

template <class Rows> void ExpectToolkitRefusals(const Rows &rows) {
  for (const ToolkitRefusal &row : rows) ExpectToolkitFatal(row.call, row.message);
}

#endif
