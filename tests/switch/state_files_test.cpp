// State specifications, transition-matrix sections and the flat state file: round trips byte
// for byte, and every reader error's message and exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "arrays/array.h"
#include "error/error.h"
#include "matrix/matrix.h"
#include "support/child_process.h"
#include "support/dense_reference.h"
#include "support/mock_model.h"
#include "support/state_fixtures.h"
#include "switch/dirichlet.h"
#include "switch/state_files.h"

namespace {

// A temporary file holding text, positioned at its start.
FILE *FileWith(const std::string &text) {
  // The stream is both written and read, so the rewind is needed twice over: it moves back to the
  // start, and C requires a repositioning between output and input on one stream. The temporary
  // file disappears when it is closed or the process ends.
  FILE *f = tmpfile();
  fputs(text.c_str(), f);
  rewind(f);
  return f;
}

// Returns the whole file wherever the position was, and leaves the position at the end, so a
// caller that reads the stream again must rewind it first. The int holding each character keeps
// EOF distinct from a byte of 255.
std::string Contents(FILE *f) {
  rewind(f);
  std::string text;
  for (int c; (c = fgetc(f)) != EOF;) text += static_cast<char>(c);
  return text;
}

// Changes the first occurrence only. When the text to replace is absent the test fails, so a
// change in the written format cannot quietly turn a broken specification back into a valid one.
std::string Replaced(std::string text, const std::string &from, const std::string &to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The tests below release the chain through FreeStateModel once it has been passed here, and do
// not free it themselves.
TStateModel *ModelOver(TMarkovStateVariable *sv) {
  return CreateMockModel(sv, CreateMockTheta(sv->nstates, sv->nobs, {}));
}

// Uses the stream form of the writer, with a null file name, and returns the exact bytes so that
// two specifications can be compared as strings.
std::string SpecificationOf(TStateModel *model) {
  FILE *f = tmpfile();
  EXPECT_EQ(WriteMarkovSpecification(f, nullptr, model), 1);
  std::string text = Contents(f);
  fclose(f);
  return text;
}

// A two-state unrestricted chain, a three-state restricted chain and a lag-encoded chain.
TMarkovStateVariable *ThreeChains(int nobs) {
  // The priors are not symmetric or constant throughout, so rows and columns exchanged between
  // writing and reading would show up as a difference.
  MatrixPtr p2 = MatrixFromRows(2, 2, {1.5, 2.25, 3.125, 1});
  MatrixPtr p3 = MatrixFromRows(3, 3, {2, 1, 1, 1, 3.5, 1, 1, 1, 4});
  // The zeros at (0,2) and (2,0) leave 2, 3 and 2 free entries in the three columns. The expected
  // dimensions and index in the round-trip test depend on this pattern.
  MatrixPtr exclusion = MatrixFromRows(3, 3, {1, 1, 0, 1, 1, 1, 0, 1, 1});
  // The base chain is released when this function returns, so the lag-encoded chain has to stand
  // without it. One lag over two base states gives 4 states, and the composite has 2 x 3 x 4 = 24.
  StateVariablePtr base(CreateMarkovStateVariable_NoRestrictions(2, nobs, p2.get()));
  return CompositeOf(nobs, {CreateMarkovStateVariable_NoRestrictions(2, nobs, p2.get()),
                            CreateMarkovStateVariable_Exclusion(3, nobs, p3.get(), exclusion.get()),
                            CreateMarkovStateVariable_Lags(1, base.get())});
}

// Returns void because the ASSERT macros need it. The sizes are asserted before the loops that
// index by them, so chains of different shape end the comparison instead of reading out of bounds.
void ExpectSameChain(TMarkovStateVariable *a, TMarkovStateVariable *b) {
  ASSERT_EQ(a->nstates, b->nstates);
  EXPECT_EQ(a->nobs, b->nobs);
  EXPECT_EQ(a->nlags_encoded, b->nlags_encoded);
  EXPECT_EQ(a->nbasestates, b->nbasestates);
  ASSERT_EQ(a->n_state_variables, b->n_state_variables);
  if (a->n_state_variables > 1) {
    // A composite is compared through its children alone. A failed ASSERT in one child returns
    // from that call only, so its siblings are still compared.
    for (int c = 0; c < a->n_state_variables; c++) ExpectSameChain(a->state_variable[c], b->state_variable[c]);
    return;
  }
  // Exact equality is possible because priors such as 2.25 and 3.125 are binary fractions that the
  // fifteen written digits hold without loss.
  EXPECT_EQ(MaxAbsDifference(DenseOf(a->Prior), DenseOf(b->Prior)), 0.0);
  EXPECT_EQ(MaxAbsDifference(DenseOf(a->MQ), DenseOf(b->MQ)), 0.0);
  ASSERT_EQ(kb_DimA(a->FreeDim), kb_DimA(b->FreeDim));
  for (int q = 0; q < kb_DimA(a->FreeDim); q++) EXPECT_EQ(a->FreeDim[q], b->FreeDim[q]);
  for (int i = 0; i < a->nstates; i++)
    for (int j = 0; j < a->nstates; j++) EXPECT_EQ(a->NonZeroIndex[i][j], b->NonZeroIndex[i][j]);
  // Column 0 comes in addition to the encoded lags, so each row has nlags_encoded + 1 entries and
  // the bound is inclusive.
  for (int k = 0; k < a->nstates; k++)
    for (int l = 0; l <= a->nlags_encoded; l++) EXPECT_EQ(a->lag_index[k][l], b->lag_index[k][l]);
}

TEST(StateSpecification, WrittenReadAndWrittenAgainByteForByte) {
  TStateModel *model = ModelOver(ThreeChains(7));
  std::string text = SpecificationOf(model);
  // Children are numbered from 1. The index of the restricted chain counts free entries down each
  // column: 0 and 1 in the first, 2 to 4 in the second, 5 and 6 in the third, with -1 at the
  // excluded positions. Printed by rows, that gives 0 2 -1, then 1 3 5, then -1 4 6.
  for (const char *line : {"//== Number observations ==//\n7 \n\n//****** State Variable Specification ******//\n",
                           "//****** Specification for state_variable[1] ==// ******//\n\n",
                           "//== Number independent state variables ==//\n3 \n//******************************************//\n\n",
                           "//== Number states for state_variable[2] ==//\n3 \n",
                           "//== Number of lags encoded for state_variable[3] ==//\n1 \n",
                           "//== Number of base states for state_variable[3] ==//\n2 \n",
                           "//== Prior for state_variable[1] ==//\n  1.50000000000000e+00   2.25000000000000e+00 \n",
                           "//== Free Dirichlet dimensions for state_variable[2] ==//\n2 3 2 \n\n",
                           "//== Free Dirichlet index for state_variable[2] ==//\n0 2 -1 \n1 3 5 \n-1 4 6 \n\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // Chain 1 encodes no lags, and the writer leaves the lag section out instead of writing a zero.
  EXPECT_EQ(text.find("Number of lags encoded for state_variable[1]"), std::string::npos);

  FILE *f = FileWith(text);
  TMarkovStateVariable *read = ReadMarkovSpecification(f, nullptr);
  fclose(f);
  ASSERT_NE(read, nullptr);
  ExpectSameChain(model->sv, read);
  // The chain just read now belongs to a second model. Writing it again covers whatever the writer
  // emits, including values that ExpectSameChain does not look at.
  TStateModel *again = ModelOver(read);
  EXPECT_EQ(SpecificationOf(again), text);
  FreeStateModel(again);
  FreeStateModel(model);
}

TEST(StateSpecification, RootChainAndNestedComposites) {
  // A chain at the root has no state_variable suffix in its identifiers. The temporary prior
  // matrix lives until the end of this full expression, long enough for the constructor to use it.
  TStateModel *single = ModelOver(CreateMarkovStateVariable_NoRestrictions(2, 4, ConstantMatrix(2, 2, 2.0).get()));
  std::string text = SpecificationOf(single);
  for (const char *id : {"//== Number states ==//\n", "//== Prior ==//\n", "//== Free Dirichlet multipliers ==//\n"})
    EXPECT_NE(text.find(id), std::string::npos) << id;
  FILE *f = FileWith(text);
  TMarkovStateVariable *read = ReadMarkovSpecification(f, nullptr);
  fclose(f);
  ExpectSameChain(single->sv, read);
  // This chain was never handed to a model, so it is freed directly.
  FreeMarkovStateVariable(read);
  FreeStateModel(single);

  MatrixPtr ones = ConstantMatrix(2, 2, 1.0);
  // The first child is itself a composite, so its second chain is addressed by two indices,
  // [1][2].
  TStateModel *nested = ModelOver(CompositeOf(
      3, {CompositeOf(3, {CreateMarkovStateVariable_NoRestrictions(2, 3, ones.get()),
                          CreateMarkovStateVariable_NoRestrictions(2, 3, ones.get())}),
          CreateMarkovStateVariable_NoRestrictions(2, 3, ones.get())}));
  text = SpecificationOf(nested);
  EXPECT_NE(text.find("//== Number states for state_variable[1][2] ==//\n"), std::string::npos);
  // The file read by name.
  std::string path = testing::TempDir() + "nested_specification.dat";
  WriteMarkovSpecification(nullptr, path.c_str(), nested);
  read = ReadMarkovSpecification(nullptr, path.c_str());
  ExpectSameChain(nested->sv, read);
  FreeMarkovStateVariable(read);
  FreeStateModel(nested);
}

// A valid single-chain specification with one lag over two base states, to be broken.
std::string LaggedSpecification() {
  // The cases below search for the exact values this chain writes: 4 states, 1 lag, 2 base states,
  // 5 observations and dimensions starting 2 2. Changing the chain means changing those searches
  // as well.
  StateVariablePtr base(CreateMarkovStateVariable_NoRestrictions(2, 5, ConstantMatrix(2, 2, 1.0).get()));
  TStateModel *model = ModelOver(CreateMarkovStateVariable_Lags(1, base.get()));
  std::string text = SpecificationOf(model);
  FreeStateModel(model);
  return text;
}

// The text is a complete broken file, and err is the whole expected error output including its
// newline. Status 128 goes with the reader's own errors, status 1 with the refusal by the chain's
// builder.
struct ReaderErrorCase {
  const char *why;
  std::string text;
  std::string err;
  int status;
};

TEST(StateSpecification, ReaderErrors) {
  const std::string good = LaggedSpecification();
  // Some values are picked to get past simpler checks. 4294967300 is 2^32 + 4, which would wrap to
  // the correct 4 in 32 bits. One base state to any power is still 1, so 2000000000 lags agree
  // with the state count. Three states cannot be 2 x 2, and dimensions 1 3 keep the total of 2 2.
  // The cut keeps the 31-character identifier and 8 more characters, too few for a 4 by 4 index.
  const ReaderErrorCase cases[] = {
      {"no number of observations", Replaced(good, "//== Number observations ==//", "//== observations ==//"),
       "Line identifier //== Number observations ==// not found.\n", 128},
      {"no number of states", Replaced(good, "//== Number states ==//", "//== states ==//"),
       "Line identifier //== Number states ==// not found.\n", 128},
      {"negative number of lags", Replaced(good, "//== Number of lags encoded ==//\n1 \n", "//== Number of lags encoded ==//\n-1 \n"),
       "Error reading data after line identifier //== Number of lags encoded ==//.\n", 128},
      {"unreadable number of lags", Replaced(good, "//== Number of lags encoded ==//\n1 \n", "//== Number of lags encoded ==//\none \n"),
       "Error reading data after line identifier //== Number of lags encoded ==//.\n", 128},
      {"base states that do not give the states", Replaced(good, "//== Number states ==//\n4 \n", "//== Number states ==//\n3 \n"),
       "Error reading data after line identifier //== Number of base states ==//.\n", 128},
      {"no base states", Replaced(good, "//== Number of base states ==//", "//== base states ==//"),
       "Line identifier //== Number of base states ==// not found.\n", 128},
      {"unreadable prior", Replaced(good, "//== Prior ==//\n", "//== Prior ==//\nx "),
       "Error reading data after line identifier //== Prior ==//.\n", 128},
      {"index cut short", good.substr(0, good.find("//== Free Dirichlet index ==//\n") + 31 + 8),
       "Error reading data after line identifier //== Free Dirichlet index ==//.\n", 128},
      {"number of states out of int range", Replaced(good, "//== Number states ==//\n4 \n", "//== Number states ==//\n4294967300 \n"),
       "Error reading data after line identifier //== Number states ==//.\n", 128},
      {"one base state lagged beyond what the file holds",
       Replaced(Replaced(Replaced(good, "//== Number states ==//\n4 \n", "//== Number states ==//\n1 \n"),
                         "//== Number of lags encoded ==//\n1 \n", "//== Number of lags encoded ==//\n2000000000 \n"),
                "//== Number of base states ==//\n2 \n", "//== Number of base states ==//\n1 \n"),
       "Error reading data after line identifier //== Number of lags encoded ==//.\n", 128},
      {"multiplier not finite", Replaced(good, "//== Free Dirichlet multipliers ==//\n", "//== Free Dirichlet multipliers ==//\ninf "),
       "Error reading data after line identifier //== Free Dirichlet multipliers ==//.\n", 128},
      {"restrictions the builder refuses", Replaced(good, "//== Free Dirichlet dimensions ==//\n2 2 ", "//== Free Dirichlet dimensions ==//\n1 3 "),
       "CreateMarkovStateVariable_Single(): Error in restrictions\n", 1},
  };
  for (const ReaderErrorCase &c : cases) {
    // A fatal error ends the process, so each case runs in a child. The stream is left open there
    // because the process is about to end.
    ChildResult r = RunStopping([&c] {
      FILE *f = FileWith(c.text);
      ReadMarkovSpecification(f, nullptr);
    });
    // Checked apart from the status, so that a child killed by a signal does not pass as a
    // reported error.
    EXPECT_TRUE(r.exited) << c.why;
    EXPECT_EQ(r.status, c.status) << c.why;
    EXPECT_EQ(r.err, c.err) << c.why;
  }
  // With user errors not fatal the reader returns null and the message stays recorded.
  QuietErrors quiet;
  // Picks the negative lag count by position, so a new case must go after the third entry of the
  // table.
  FILE *f = FileWith(cases[2].text);
  EXPECT_EQ(ReadMarkovSpecification(f, nullptr), nullptr);
  EXPECT_EQ(kb_GetError(), ERR_USER);
  // The recorded message has no newline, while the same error printed by the child process ends
  // with one.
  EXPECT_STREQ(kb_GetErrorMessage(), "Error reading data after line identifier //== Number of lags encoded ==//.");
  fclose(f);
  TStateModel *model = ModelOver(ThreeChains(7));
  // Only the third child's identifier is damaged, so the failure comes after two children have
  // been read. The text is already in the file when the model is freed.
  f = FileWith(Replaced(SpecificationOf(model), "//== Number states for state_variable[3] ==//", "//=="));
  FreeStateModel(model);
  EXPECT_EQ(ReadMarkovSpecification(f, nullptr), nullptr);  // the children read so far are released
  EXPECT_STREQ(kb_GetErrorMessage(), "Line identifier //== Number states for state_variable[3] ==// not found.");
  fclose(f);
}

// mended: a specification on its own holds no data over its dates, so its size cannot bound
// the observation count; the fixed limit does. Followed by the data, the file's size still does.
TEST(StateSpecification, ObservationCountOfASpecificationOnItsOwn) {
  const std::string nobs_id = "//== Number observations ==//\n";
  // Both counts are written in files of under 1000 bytes, which the assertion on the size
  // confirms. A limit taken from the file size would refuse at least the larger one.
  for (int nobs : {1000, 100000}) {
    TStateModel *model = ModelOver(CreateMarkovStateVariable_NoRestrictions(2, nobs, ConstantMatrix(2, 2, 1.5).get()));
    const std::string text = SpecificationOf(model);
    ASSERT_LT(text.size(), 1000u);
    FILE *f = FileWith(text);
    StateVariablePtr read(ReadMarkovSpecification(f, nullptr));
    fclose(f);
    ASSERT_NE(read, nullptr) << nobs;
    ExpectSameChain(model->sv, read.get());
    FreeStateModel(model);
  }
  // The string to replace holds the identifier together with its value, 5, so that only the
  // observation count changes.
  const std::string small = LaggedSpecification(), written = nobs_id + "5 \n";
  // The limit itself is accepted, and the first refused row below is one more, which fixes the
  // bound as inclusive.
  FILE *f = FileWith(Replaced(small, written, nobs_id + std::to_string(kMaxStateObservations) + " \n"));
  StateVariablePtr largest(ReadMarkovSpecification(f, nullptr));
  fclose(f);
  ASSERT_NE(largest, nullptr);
  EXPECT_EQ(largest->nobs, kMaxStateObservations);

  // The rows from 400000000 to 2000000000 fit a 32-bit int, so integer overflow is not what
  // refuses them. The count of 1000 is below the fixed limit and is refused only when data must
  // follow.
  struct Row {
    std::string count;
    bool data_follows;
  } refused[] = {{std::to_string(kMaxStateObservations + 1), false},
                 {"400000000", false},
                 {"1000000000", false},
                 {"2000000000", false},
                 {"1000", true}};  // more dates than the file's few hundred bytes could hold data for
  for (const Row &row : refused) {
    const std::string text = Replaced(small, written, nobs_id + row.count + " \n");
    ChildResult r = RunStopping([&] {
      FILE *in = FileWith(text);
      row.data_follows ? ReadMarkovSpecification_DataFollows(in) : ReadMarkovSpecification(in, nullptr);
    });
    EXPECT_TRUE(r.exited && r.status == 128) << row.count;
    EXPECT_EQ(r.err, "Error reading data after line identifier //== Number observations ==//.\n") << row.count;
    // The peak memory stays under 100 MB, which shows that the count is refused before anything is
    // allocated in proportion to it. A billion dates at one byte each would already take about ten
    // times as much.
    EXPECT_LT(r.max_rss_kb, 100 * 1024) << row.count;
  }
  f = FileWith(small);  // five dates are within what the file can hold
  StateVariablePtr held(ReadMarkovSpecification_DataFollows(f));
  fclose(f);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->nobs, 5);
}

// Writes the model's transition matrices (or base matrices) under header into a new file.
FILE *MatricesOf(TStateModel *model, const char *header, bool base = false) {
  // The caller closes the returned stream, which is positioned at its start for reading.
  FILE *f = tmpfile();
  EXPECT_EQ((base ? WriteBaseTransitionMatrices : WriteTransitionMatrices)(f, nullptr, header, model), 1);
  rewind(f);
  return f;
}

TEST(TransitionMatrices, WrittenAndReadBack) {
  TStateModel *model = ModelOver(ThreeChains(4));
  // The vector has 8 values: 2 for the first chain, 1 + 2 + 1 for the restricted one and 2 for the
  // base of the lagged one.
  std::vector<double> f = SomeFreeParametersQ(model, 1);
  ConvertFreeParametersToQ(model, f.data());
  // A copy, because Q itself is overwritten before the file is read back.
  Dense written = DenseOf(model->sv->Q);
  FILE *file = MatricesOf(model, "Iteration 3: ");
  std::string text = Contents(file);
  for (const char *id : {"//== Iteration 3: Transition matrix ==//\n", "//== Iteration 3: Transition matrix[2] ==//\n",
                         "//== Iteration 3: Transition matrix[3] ==//\n"})
    EXPECT_NE(text.find(id), std::string::npos) << id;
  // The next identifier follows the last row at once.
  EXPECT_NE(text.find(" \n//== Iteration 3: Transition matrix[1] ==//"), std::string::npos);

  // Moves Q away from the written values, so that a later match can only come from the file. The
  // likelihood then makes the forward recursion valid, so the zero checked after reading shows
  // that the reader cleared it.
  SetTransitionMatrixToPriorMean(model);
  LogLikelihood_StatesIntegratedOut(model);
  // Needed because Contents left the stream at its end.
  rewind(file);
  EXPECT_EQ(ReadTransitionMatrices(file, nullptr, "Iteration 3: ", model), 1);
  EXPECT_EQ(model->ValidTransitionMatrix, 1);
  EXPECT_EQ(model->ValidForwardRecursion, 0);
  // The tolerance allows for the finite number of digits written and for the columns being
  // rescaled on reading.
  EXPECT_LT(MaxAbsDifference(DenseOf(model->sv->Q), written), 1e-14);
  std::vector<double> back(f.size());
  // Q alone is not enough: reading must also restore the Dirichlet vectors from which the free
  // parameters are taken.
  ConvertQToFreeParameters(model, back.data());
  for (size_t k = 0; k < f.size(); k++) EXPECT_NEAR(back[k], f[k], 1e-14);
  fclose(file);

  // Base matrices of the lag-encoded chain.
  file = MatricesOf(model, "MLE: ", true);
  text = Contents(file);
  EXPECT_NE(text.find("//== MLE: Base transition matrix[3] ==//\n"), std::string::npos);
  // Resets Q again, so the full matrix must be rebuilt from the base matrices in the file, with
  // the third chain's 2 by 2 base expanded to its 4 states.
  SetTransitionMatrixToPriorMean(model);
  rewind(file);
  EXPECT_EQ(ReadBaseTransitionMatrices(file, nullptr, "MLE: ", model), 1);
  EXPECT_LT(MaxAbsDifference(DenseOf(model->sv->Q), written), 1e-14);
  fclose(file);
  FreeStateModel(model);
}

TEST(TransitionMatrices, SingleChainWrittenAsChildOne) {
  TStateModel *model = ModelOver(CreateMarkovStateVariable_NoRestrictions(2, 3, ConstantMatrix(2, 2, 1.0).get()));
  // A lone chain also accepts a section numbered [1]. The rows are matrix rows, so 0.2 belongs at
  // (0,1), and each column sums to one.
  FILE *f = FileWith("//== Initial: Transition matrix[1] ==//\n0.9 0.2\n0.1 0.8\n");
  EXPECT_EQ(ReadTransitionMatrices(f, nullptr, "Initial: ", model), 1);
  EXPECT_EQ(Element(model->sv->Q, 0, 1), 0.2);
  fclose(f);
  FreeStateModel(model);
}

TEST(TransitionMatrices, MissingSectionsLeaveTheModelInvalidWithoutAnError) {
  TStateModel *model = ModelOver(ThreeChains(4));
  FILE *f = FileWith("//== Other section ==//\n1\n");
  QuietErrors quiet;
  kb_SetError(ERR_ARGUMENT, "left over");  // the reader clears the error state
  // A missing section is reported by the return value alone, with no error raised, so a caller can
  // look for the matrices elsewhere.
  EXPECT_EQ(ReadTransitionMatrices(f, nullptr, "Initial: ", model), 0);
  EXPECT_EQ(kb_GetError(), 0);
  EXPECT_EQ(model->ValidTransitionMatrix, 0);
  // With invalid transition matrices the likelihood is the lowest finite double, not an error.
  EXPECT_EQ(LogLikelihood_StatesIntegratedOut(model), -DBL_MAX);
  fclose(f);

  // Only the last child's section present: the composite read fails as a whole.
  FILE *full = MatricesOf(model, "Initial: ");
  std::string text = Contents(full);
  fclose(full);
  f = FileWith(text.substr(text.find("//== Initial: Transition matrix[3] ==//")));
  // Makes the model valid again first, so the zero checked after the read is the work of this read
  // and not left over from the one above.
  SetTransitionMatrixToPriorMean(model);
  EXPECT_EQ(ReadTransitionMatrices(f, nullptr, "Initial: ", model), 0);
  EXPECT_EQ(model->ValidTransitionMatrix, 0);
  fclose(f);
  FreeStateModel(model);
}

TEST(TransitionMatrices, ColumnsAreCheckedAndNormalised) {
  TStateModel *model = ModelOver(CreateMarkovStateVariable_NoRestrictions(2, 3, ConstantMatrix(2, 2, 1.0).get()));
  // The first column sums to 1.00009, which is close enough to one to be accepted and is then
  // divided by its sum. The first case below, at 1.0002, is too far off.
  FILE *f = FileWith("//== Transition matrix ==//\n0.90009 0.2\n0.1 0.8\n");
  EXPECT_EQ(ReadTransitionMatrices(f, nullptr, nullptr, model), 1);
  EXPECT_DOUBLE_EQ(Element(model->sv->Q, 0, 0), 0.90009 / 1.00009);
  fclose(f);
  FreeStateModel(model);

  MatrixPtr exclusion = MatrixFromRows(2, 2, {1, 1, 1, 0});  // Q(1,1) is a structural zero
  // Each case isolates one check. The column with -1e-300 still sums to one, so only the sign
  // gives it away. NaN is reported with the negative-element message. The column 0.999 and 0.001
  // sums to one as well, so only the restriction can refuse it.
  struct {
    const char *why;
    bool restricted;
    const char *rows;
    const char *err;
  } cases[] = {
      {"column summing to 1.0002", false, "0.9002 0.2\n0.1 0.8\n", "Transition matrix columns must sum to one.\n"},
      {"negative entry", false, "1 0.2\n-1e-300 0.8\n", "Transition matrix can not have negative elements.\n"},
      {"NaN entry", false, "nan 0.2\n0.1 0.8\n", "Transition matrix can not have negative elements.\n"},
      {"structural zero holding 0.001", true, "0.9 0.999\n0.1 0.001\n", "Transition matrices do not satisfy restrictions\n"},
  };
  for (auto &c : cases) {
    std::string text = std::string("//== Transition matrix ==//\n") + c.rows;
    TMatrix ex = exclusion.get();
    ChildResult r = RunStopping([&] {
      // The chain and model are built inside the child, so the parent has nothing to release.
      TMarkovStateVariable *sv =
          c.restricted ? CreateMarkovStateVariable_Exclusion(2, 3, ConstantMatrix(2, 2, 1.0).get(), ex)
                       : CreateMarkovStateVariable_NoRestrictions(2, 3, ConstantMatrix(2, 2, 1.0).get());
      ReadTransitionMatrices(FileWith(text), nullptr, "", ModelOver(sv));
    });
    EXPECT_TRUE(r.exited) << c.why;
    EXPECT_EQ(r.status, 128) << c.why;
    EXPECT_EQ(r.err, c.err) << c.why;
  }
  // A structural zero read as 1e-9 is stored as 0.
  model = ModelOver(CreateMarkovStateVariable_Exclusion(2, 3, ConstantMatrix(2, 2, 1.0).get(), exclusion.get()));
  // The second column sums to 1 + 1e-9, within the tolerance, and the tiny entry is set to exactly
  // 0. An entry of 0.001 in the same place was refused above.
  f = FileWith("//== Transition matrix ==//\n0.9 1\n0.1 1e-9\n");
  EXPECT_EQ(ReadTransitionMatrices(f, nullptr, "", model), 1);
  EXPECT_EQ(Element(model->sv->Q, 1, 1), 0.0);
  fclose(f);
  FreeStateModel(model);
}

}  // namespace
