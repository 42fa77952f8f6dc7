// The flat state file: chains built as an independent construction would build them, and
// every message and exit status of the reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "arrays/array.h"
#include "matrix/matrix.h"
#include "support/child_process.h"
#include "support/dense_reference.h"
#include "support/state_fixtures.h"
#include "switch/state_files.h"

namespace {

// Edits one flat-text description of two Markov chains, feeds each version to
// CreateMarkovStateVariable_File through a temporary stream, and checks what comes back. Good
// input is compared with chains assembled by the in-memory builders. Input that makes the reader
// print or stop runs in a child process, whose exit status and exact error text are compared. The
// edited texts all derive from kTwoChains by search and replace, so rewording a section there,
// even by a blank, means updating the search strings in the tests below.
const std::string kHeader = "//== Flat Independent Markov States and Simple Restrictions ==//\n";

// Chain 1: two states without restrictions (its lag section is ignored). Chain 2: three states
// with column restrictions and one lag.
const std::string kTwoChains =
    kHeader +
    "//== Number Observations ==//\n6\n\n"
    "//== Number Independent State Variables ==//\n2\n\n"
    "//== Number of states for state_variable[1] ==//\n2\n\n"
    "//== Transition matrix prior for state_variable[1]. (n_states x n_states) ==//\n2 1\n1 3\n\n"
    "//== Number of lags encoded for state_variable[1] ==//\n3\n\n"
    "//== Number of states for state_variable[2] ==//\n3\n\n"
    "//== Transition matrix prior for state_variable[2]. (n_states x n_states) ==//\n2 1 1\n1 3 1\n1 1 4\n\n"
    "//== Free Dirichet dimensions for state_variable[2]  ==//\n2 1 2\n\n"
    "//== Column restrictions for state_variable[2] ==//\n"
    "1 0\n0 0.5\n0 0.5\n\n"
    "1\n0\n0\n\n"
    "0.5 0\n0.5 0\n0 1\n\n"
    "//== Number of lags encoded for state_variable[2] ==//\n1\n\n";

// The caller owns the stream; closing it also deletes the temporary file.
FILE *FileWith(const std::string &text) {
  FILE *f = tmpfile();
  fputs(text.c_str(), f);
  // Writing leaves the position at the end. Rewinding puts the reader at the first line and is
  // also the repositioning C requires between writing and reading one stream.
  rewind(f);
  return f;
}

// Changes only the first occurrence, so a pattern must be long enough to pick its section:
// "state_variable[2] ==//\n1\n" reaches the lag count because the restrictions after the same
// ending start with "1 0". A pattern that is not found fails the test and returns the text
// unedited.
std::string Replaced(std::string text, const std::string &from, const std::string &to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(FlatFile, BuildsTheChainsItDescribes) {
  FILE *f = FileWith(kTwoChains);
  // With -1 as the number of observations, the count comes from the file's own section, here 6.
  StateVariablePtr sv(CreateMarkovStateVariable_File(f, nullptr, -1));
  fclose(f);
  ASSERT_NE(sv, nullptr);
  ASSERT_EQ(sv->n_state_variables, 2);
  EXPECT_EQ(sv->nobs, 6);

  MatrixPtr p1 = MatrixFromRows(2, 2, {2, 1, 1, 3});
  StateVariablePtr chain1(CreateMarkovStateVariable_NoRestrictions(2, 6, p1.get()));
  MatrixPtr p2 = MatrixFromRows(3, 3, {2, 1, 1, 1, 3, 1, 1, 1, 4});
  // One matrix per column of the transition matrix: a row for each of the 3 states and as many
  // columns as that column's free dimension, so 3x2, 3x1 and 3x2 for the dimensions 2 1 2.
  TMatrix *restriction = static_cast<TMatrix *>(kb_CreateArray(&kb_MatrixSpecs, 3));
  // release() gives up the smart pointer's ownership, leaving the raw matrix to the array.
  restriction[0] = MatrixFromRows(3, 2, {1, 0, 0, 0.5, 0, 0.5}).release();
  restriction[1] = MatrixFromRows(3, 1, {1, 0, 0}).release();
  restriction[2] = MatrixFromRows(3, 2, {0.5, 0, 0.5, 0, 0, 1}).release();
  StateVariablePtr plain2(CreateMarkovStateVariable_SimpleRestrictions(3, 6, p2.get(), restriction));
  // The array goes before plain2 is used again, an order that holds only as long as the builder
  // keeps no pointer into it.
  kb_FreeArray(restriction);
  StateVariablePtr chain2(CreateMarkovStateVariable_Lags(1, plain2.get()));

  TMarkovStateVariable *read1 = sv->state_variable[0], *read2 = sv->state_variable[1];
  // The file asks for 3 lags here, which would give 2^4 = 16 states if they were encoded.
  EXPECT_EQ(read1->nlags_encoded, 0);
  EXPECT_EQ(read2->nlags_encoded, 1);
  // One lag on three states gives 3 * 3 = 9 states. The check must stop the test on failure,
  // because the loops below index 9 by 9.
  ASSERT_EQ(read2->nstates, 9);
  // The difference must be exactly zero: the file's numbers are expected to yield the same matrix
  // as the literals above, with no tolerance for rounding.
  EXPECT_EQ(MaxAbsDifference(DenseOf(read1->Q), DenseOf(chain1->Q)), 0.0);
  EXPECT_EQ(MaxAbsDifference(DenseOf(read2->Q), DenseOf(chain2->Q)), 0.0);
  EXPECT_EQ(MaxAbsDifference(DenseOf(read2->MQ), DenseOf(chain2->MQ)), 0.0);
  for (int i = 0; i < 9; i++)
    for (int j = 0; j < 9; j++) EXPECT_EQ(read2->NonZeroIndex[i][j], chain2->NonZeroIndex[i][j]);
  // The prior of independent chains is a product, so the log constants add; the tolerance covers
  // the rounding of that sum.
  EXPECT_NEAR(sv->LogPriorConstant, chain1->LogPriorConstant + chain2->LogPriorConstant, 1e-12);

  // One chain: the chain itself; the caller's number of observations needs no section.
  std::string one = Replaced(Replaced(kTwoChains, "//== Number Observations ==//\n6", ""),
                             "//== Number Independent State Variables ==//\n2", "//== Number Independent State Variables ==//\n1");
  // The sections of chain 2 are still in the text; with a count of 1 they go unused.
  f = FileWith(one);
  StateVariablePtr single(CreateMarkovStateVariable_File(f, nullptr, 4));
  fclose(f);
  EXPECT_EQ(single->n_state_variables, 1);
  EXPECT_EQ(single->nstates, 2);
  EXPECT_EQ(single->nobs, 4);
}

// mended: the flat file holds no data over its dates, so its size cannot bound the count.
TEST(FlatFile, ObservationCountIsBoundedByTheLimitNotByTheFileSize) {
  for (int nobs : {1000, 100000}) {
    FILE *f = FileWith(Replaced(kTwoChains, "Observations ==//\n6", "Observations ==//\n" + std::to_string(nobs)));
    StateVariablePtr sv(CreateMarkovStateVariable_File(f, nullptr, -1));
    fclose(f);
    ASSERT_NE(sv, nullptr) << nobs;
    EXPECT_EQ(sv->nobs, nobs);
    // The count must also reach the chains inside the composite, not just the composite itself.
    EXPECT_EQ(sv->state_variable[1]->nobs, nobs);
  }
}

TEST(FlatFile, WithoutItsFirstIdentifierLineThereIsNoTree) {
  ChildResult r = RunStopping([] {
    FILE *f = FileWith(kTwoChains.substr(kHeader.size()));
    // Status 3 tells an unexpected non-null result apart from status 1, with which the reader
    // reports its errors.
    if (CreateMarkovStateVariable_File(f, nullptr, -1) != nullptr) exit(3);
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// Restrictions are read only after the dimensions identifier, spelt exactly. A chain whose
// column restrictions stand without it is built unrestricted, with a warning that names the
// line it needs; a chain with neither is built unrestricted in silence.
TEST(FlatFile, ColumnRestrictionsWithoutTheDimensionsIdentifierAreNamed) {
  // The spelling and the two blanks before the closing mark belong to the identifier. Tidying them
  // here alone would make find() return npos, and the substr() below would throw.
  const std::string dims2 = "//== Free Dirichet dimensions for state_variable[2]  ==//";
  const size_t from = kTwoChains.find(dims2), to = kTwoChains.find("//== Number of lags encoded for state_variable[2]");
  // Spans the dimensions and the restrictions up to the lag section, so removing it leaves
  // neither.
  const std::string restricted2 = kTwoChains.substr(from, to - from);
  const std::string warning =
      "Warning: the column restrictions for state_variable[2] are ignored without the line identifier\n" + dims2 + "\n";
  // Built unrestricted, chain 2 has 3 * 3 = 9 free parameters and its lag section is not applied,
  // so it keeps 3 states: "3 9" instead of "9 5".
  const struct {
    const char *why;
    std::string text;
    const char *chain2;  // states of chain 2 and its number of Dirichlet parameters
    std::string err;
  } cases[] = {
      {"spelt as the reader expects: three states, one lag, 2 + 1 + 2 parameters", kTwoChains, "9 5", ""},
      {"Dirichlet", Replaced(kTwoChains, "Free Dirichet", "Free Dirichlet"), "3 9", warning},
      {"one blank before ==//", Replaced(kTwoChains, "state_variable[2]  ==//", "state_variable[2] ==//"), "3 9", warning},
      {"neither dimensions nor restrictions", Replaced(kTwoChains, restricted2, ""), "3 9", ""},
  };
  for (const auto &c : cases) {
    ChildResult r = RunInChild([&c] {
      FILE *f = FileWith(c.text);
      TMarkovStateVariable *sv = CreateMarkovStateVariable_File(f, nullptr, -1);
      // The child's memory is out of the parent's reach, so the two numbers travel through
      // standard output.
      std::printf("%d %d", sv->state_variable[1]->nstates, sv->state_variable[1]->B->n);
    });
    EXPECT_TRUE(r.exited && r.status == 0) << c.why;
    EXPECT_EQ(r.out, c.chain2) << c.why;
    EXPECT_EQ(r.err, c.err) << c.why;
  }
}

struct FlatErrorCase {
  const char *why;
  std::string text;
  std::string err;
};

TEST(FlatFile, ReaderErrors) {
  // The case that cuts this prior short keeps 8 characters after the identifier, a line break and
  // "2 1 1", another line break and "1": four of the nine numbers.
  const std::string prior2 = "//== Transition matrix prior for state_variable[2]. (n_states x n_states) ==//";
  // Each edit spoils one place and leaves the sections before it readable, so the reader gets that
  // far. In the last case every number reads well, but the second column of the restriction sums
  // to 0.5 + 0.75 = 1.25, and the message comes from the builder.
  const FlatErrorCase cases[] = {
      {"no number of observations", Replaced(kTwoChains, "//== Number Observations ==//", "//=="),
       "Line identifier //== Number Observations ==// not found.\n"},
      {"no observations", Replaced(kTwoChains, "//== Number Observations ==//\n6", "//== Number Observations ==//\n0"),
       "Number Observations must be positive\n"},
      {"no state variables", Replaced(kTwoChains, "Variables ==//\n2", "Variables ==//\n-2"),
       "Number Independent State Variables must be positive\n"},
      {"unreadable number of state variables", Replaced(kTwoChains, "Variables ==//\n2", "Variables ==//\ntwo"),
       "Error reading data after line identifier //== Number Independent State Variables ==//.\n"},
      {"number of observations out of int range", Replaced(kTwoChains, "Observations ==//\n6", "Observations ==//\n99999999999"),
       "Error reading data after line identifier //== Number Observations ==//.\n"},
      {"observations beyond the limit",
       Replaced(kTwoChains, "Observations ==//\n6", "Observations ==//\n" + std::to_string(kMaxStateObservations + 1)),
       "Error reading data after line identifier //== Number Observations ==//.\n"},
      {"observations far beyond the limit", Replaced(kTwoChains, "Observations ==//\n6", "Observations ==//\n2000000000"),
       "Error reading data after line identifier //== Number Observations ==//.\n"},
      {"no states", Replaced(kTwoChains, "state_variable[1] ==//\n2", "state_variable[1] ==//\n0"),
       "Number of states for state_variable[1] must be positive\n"},
      {"second chain missing", Replaced(kTwoChains, "//== Number of states for state_variable[2] ==//", "//=="),
       "Line identifier //== Number of states for state_variable[2] ==// not found.\n"},
      {"prior missing", Replaced(kTwoChains, prior2, "//=="), "Line identifier " + prior2 + " not found.\n"},
      {"prior cut short", kTwoChains.substr(0, kTwoChains.find(prior2) + prior2.size() + 8),
       "Error reading data after line identifier " + prior2 + ".\n"},
      {"column restrictions missing", Replaced(kTwoChains, "//== Column restrictions", "//== Column"),
       "Line identifier //== Column restrictions for state_variable[2] ==// not found.\n"},
      {"zero dimension of column 2", Replaced(kTwoChains, "==//\n2 1 2", "==//\n2 0 2"),
       "Free Dirichet dimensions for column 2 of state_variable[2] must be positive\n"},
      {"unreadable dimensions", Replaced(kTwoChains, "==//\n2 1 2", "==//\n2 x 2"),
       "Error reading data after line identifier //== Free Dirichet dimensions for state_variable[2]  ==//.\n"},
      {"unreadable restriction", Replaced(kTwoChains, "1 0\n0 0.5\n", "1 0\n0 zero\n"),
       "Error reading data after line identifier //== Column restrictions for state_variable[2] ==//.\n"},
      {"unreadable lags", Replaced(kTwoChains, "state_variable[2] ==//\n1\n", "state_variable[2] ==//\n?\n"),
       "Error reading data after line identifier //== Number of lags encoded for state_variable[2] ==//.\n"},
      {"lags whose states an int cannot count", Replaced(kTwoChains, "state_variable[2] ==//\n1\n", "state_variable[2] ==//\n400000000\n"),
       "Error reading data after line identifier //== Number of lags encoded for state_variable[2] ==//.\n"},
      {"restriction not finite", Replaced(kTwoChains, "1 0\n0 0.5\n", "1 0\n0 inf\n"),
       "Error reading data after line identifier //== Column restrictions for state_variable[2] ==//.\n"},
      {"restrictions the builder refuses", Replaced(kTwoChains, "1 0\n0 0.5\n0 0.5\n", "1 0\n0 0.5\n0 0.75\n"),
       "CreateMarkovStateVariable_Single(): Error in restrictions\n"},
  };
  for (const FlatErrorCase &c : cases) {
    // An error ends the process, so each case needs its own child; the stream is left to close
    // with it.
    ChildResult r = RunStopping([&c] { CreateMarkovStateVariable_File(FileWith(c.text), nullptr, -1); });
    EXPECT_TRUE(r.exited) << c.why;
    EXPECT_EQ(r.status, 1) << c.why;
    // Comparing the whole text also rules out a second message after the first.
    EXPECT_EQ(r.err, c.err) << c.why;
  }
}

}  // namespace
