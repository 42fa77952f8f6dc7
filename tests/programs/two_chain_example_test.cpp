// The worked example's two-chain state file (examples/us_macro_two_chains_states.txt) through
// both programs: chain 1 (two states) switches every shock variance, chain 2 (three states)
// the coefficients of the interest-rate equation. The joint states are numbered with chain 1
// varying slowest, so joint state k (from 0) is (k / 3, k % 3); the test holds the written
// files to that numbering: the translation tables, the transition matrix as the Kronecker
// product of the chains' own, which A0[k], Aplus[k] and Zeta[k] are equal, and the likelihood
// that a reference filter computes from the point read that way.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/prepared_file.h"
#include "support/var_text_reference.h"

namespace {

const std::string kBin = std::string(MSV_BIN_DIR);
const std::string kExamples = std::string(MSV_SOURCE_DIR) + "/examples/";
const int kVars = 3, kPre = 7, kStates = 6;

int VarianceChain(int k) { return k / 3; }
int CoefficientChain(int k) { return k % 3; }

// Column j of a row-major rows x kVars matrix.
std::vector<double> Column(const std::vector<double> &M, int rows, int j) {
  std::vector<double> c;
  for (int i = 0; i < rows; i++) c.push_back(M[static_cast<size_t>(i * kVars + j)]);
  return c;
}

double LabelledValue(const std::string &text, const std::string &label) {
  size_t at = text.find("\n" + label);
  return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + 1 + label.size(), nullptr);
}

TEST(TwoChainExample, JointStatesAreNumberedWithTheFirstChainSlowest) {
  ScratchDirectory dir;
  ChildResult seed = RunProgram({kBin + "/regimeseed", kExamples + "us_macro_prepared.txt",
                                 kExamples + "us_macro_two_chains_states.txt", "two"},
                                dir.path(), 120);
  ASSERT_TRUE(seed.exited && seed.status == 0) << seed.out << seed.err;
  const std::string init = ReadTextFile(dir.File("init_two.dat"));

  // One row per equation, one column per joint state: the equation's own state (from 0).
  std::vector<double> coefficient_table, variance_table;
  for (int j = 0; j < kVars; j++)
    for (int k = 0; k < kStates; k++) {
      coefficient_table.push_back(j == 2 ? CoefficientChain(k) : 0);
      variance_table.push_back(VarianceChain(k));
    }
  EXPECT_EQ(BlockNumbers(init, "//== Translation table for coefficient states ==//"), coefficient_table);
  EXPECT_EQ(BlockNumbers(init, "//== Translation table for variance states ==//"), variance_table);

  ChildResult fit = RunProgram({kBin + "/regimefit", "-ft", "two", "-cb", "1e-2", "-ce", "1e-3"}, dir.path(),
                               static_cast<unsigned>(300 * kWallTimeScale));
  ASSERT_TRUE(fit.exited && fit.status == 0) << fit.err;
  EXPECT_NE(fit.out.find("Using initial data\n"), std::string::npos);
  const std::string final_text = ReadTextFile(dir.File("est_final_two.dat"));
  const std::string mode = "Posterior mode: ";

  std::vector<double> Q = BlockNumbers(final_text, "//== " + mode + "Transition matrix ==//");
  std::vector<double> Q1 = BlockNumbers(final_text, "//== " + mode + "Transition matrix[1] ==//");
  std::vector<double> Q2 = BlockNumbers(final_text, "//== " + mode + "Transition matrix[2] ==//");
  ASSERT_EQ(Q.size(), 36u);
  ASSERT_EQ(Q1.size(), 4u);
  ASSERT_EQ(Q2.size(), 9u);
  for (int r = 0; r < kStates; r++)
    for (int c = 0; c < kStates; c++)
      EXPECT_NEAR(Q[r * kStates + c],
                  Q1[VarianceChain(r) * 2 + VarianceChain(c)] * Q2[CoefficientChain(r) * 3 + CoefficientChain(c)],
                  1e-13)
          << "entry (" << r + 1 << ", " << c + 1 << ")";

  VarSpecification spec = ReadVarSpecification(final_text);
  ASSERT_EQ(spec.nstates, kStates);
  bool complete = false;
  VarPoint point = ReadVarPoint(final_text, mode, spec, &complete);
  ASSERT_TRUE(complete);
  for (int k = 0; k < kStates; k++)
    for (int m = 0; m < kStates; m++) {
      bool same_coefficients = CoefficientChain(k) == CoefficientChain(m);
      bool same_variance = VarianceChain(k) == VarianceChain(m);
      // Only the interest-rate equation's coefficients switch.
      for (int j = 0; j < 2; j++) {
        EXPECT_EQ(Column(point.A0[k], kVars, j), Column(point.A0[m], kVars, j));
        EXPECT_EQ(Column(point.Aplus[k], kPre, j), Column(point.Aplus[m], kPre, j));
      }
      EXPECT_EQ(Column(point.A0[k], kVars, 2) == Column(point.A0[m], kVars, 2), same_coefficients)
          << "A0[" << k + 1 << "] and A0[" << m + 1 << "]";
      EXPECT_EQ(Column(point.Aplus[k], kPre, 2) == Column(point.Aplus[m], kPre, 2), same_coefficients)
          << "Aplus[" << k + 1 << "] and Aplus[" << m + 1 << "]";
      EXPECT_EQ(point.zeta[k] == point.zeta[m], same_variance) << "Zeta[" << k + 1 << "] and Zeta[" << m + 1 << "]";
    }
  EXPECT_EQ(point.zeta[0], std::vector<double>(kVars, 1.0)) << "the first variance state's scales are 1";

  // The likelihood printed with six significant digits.
  double likelihood = LabelledValue(final_text, "Likelihood Value: ");
  EXPECT_NEAR(FilteredLogLikelihood(spec, point), likelihood, 1e-5 * std::fabs(likelihood));
}

}  // namespace
