#include <gtest/gtest.h>

#include "matrix/lapack_blas.h"
#include "support/child_process.h"

// An illegal argument handed to LAPACK is a failure: it must not end the process with status 0.
TEST(LapackArgumentError, EndsWithStatusOneAndNamesTheRoutine) {
  auto result = RunInChild([] {
    int m = -1, n = 2, lda = 1, info = 0;
    int ipiv[2];
    double a[2] = {1.0, 2.0};
    dgetrf_(&m, &n, a, &lda, ipiv, &info);
  });
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("DGETRF"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("parameter number 1"), std::string::npos) << result.err;
}
