// In-process tests of the estimation program's routines: the settings record from the
// command line, the two loaders that neither program calls, and the values the search
// records at an invalid point.
#include "programs/estimate.h"

#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arrays/array.h"
#include "error/error.h"
#include "support/child_process.h"
#include "support/text_stream.h"
#include "support/var_text_reference.h"
#include "switch/objective.h"
#include "switch/state_files.h"
#include "var/var_io.h"
#include "var/var_parameters.h"

namespace {

const std::string kSwitch2 = std::string(MSV_DATA_DIR) + "/estimate/switch2.dat";

struct InfoPtr {
  TEstimateInfo *p;
  ~InfoPtr() { FreeEstimateInfo(p); }
};

TEstimateInfo *InfoFrom(std::vector<std::string> args) {
  args.insert(args.begin(), "regimefit");
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  return GetEstimateInfoFromCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(EstimateInfo, CommandLineSettings) {
  struct Case {
    std::vector<std::string> args;
    std::string prefix_tag;  // d + tag in the three output names
    int type;
    double cb, ce, ci;
    int ib;
    double ii;
  } cases[] = {
      {{}, "default", ESTIMATE_POSTERIOR_MODE, 1e-3, 1e-6, 0.1, 50, 2.0},
      {{"-di", "out", "-ft", "run1"}, "out/?run1", 1, 1e-3, 1e-6, 0.1, 50, 2.0},
      {{"/di", "out/", "-ft", "run1", "-fo", "run2"}, "out/?run2", 1, 1e-3, 1e-6, 0.1, 50, 2.0},
      {{"-di", "", "-MLE", "-cb", "0.5", "-ce", "1e-3", "-ci", "0.5", "-ib", "7.", "-ii", "1.5"}, "default", 2, 0.5,
       1e-3, 0.5, 7, 1.5},
      {{"-ib", "x", "-cb", "abc", "-ii", "99999999999999999999"}, "default", 1, 1e-3, 1e-6, 0.1, 50, 1e20},
      {{"-ib", "3000000000", "-ib", "12", "-ce"}, "default", 1, 1e-3, 1e-6, 0.1, 12, 2.0},
      {{"-ib", "12", "-ib", "3000000000"}, "default", 1, 1e-3, 1e-6, 0.1, 50, 2.0},
  };
  for (const Case &c : cases) {
    InfoPtr info{InfoFrom(c.args)};
    std::string d = c.prefix_tag.find('?') != std::string::npos ? c.prefix_tag.substr(0, c.prefix_tag.find('?')) : "";
    std::string tag = c.prefix_tag.substr(c.prefix_tag.find('?') + 1);
    SCOPED_TRACE(c.prefix_tag);
    EXPECT_EQ(std::string(info.p->gbminwel_output_filename), d + "est_gbminwel_" + tag + ".dat");
    EXPECT_EQ(std::string(info.p->intermediate_output_filename), d + "est_intermediate_" + tag + ".dat");
    EXPECT_EQ(std::string(info.p->final_output_filename), d + "est_final_" + tag + ".dat");
    EXPECT_EQ(info.p->type, c.type);
    EXPECT_DOUBLE_EQ(info.p->criterion_start, c.cb);
    EXPECT_DOUBLE_EQ(info.p->criterion_end, c.ce);
    EXPECT_DOUBLE_EQ(info.p->criterion_increment, c.ci);
    EXPECT_EQ(info.p->max_iterations_start, c.ib);
    EXPECT_DOUBLE_EQ(info.p->max_iterations_increment, c.ii);
    EXPECT_EQ(info.p->max_block_iterations, 100);
    EXPECT_EQ(info.p->specification_filename, nullptr);
  }
}

TEST(EstimateLoaders, ReadInputFileGathersEveryFieldInOrder) {
  TemporaryTextFile file("  alpha beta\n\ngamma   delta  \n epsilon\n");
  char **fields = static_cast<char **>(ReadInputFile(file.path()));
  ASSERT_NE(fields, nullptr);
  std::vector<std::string> got(fields, fields + kb_DimA(fields));
  EXPECT_EQ(got, (std::vector<std::string>{"alpha", "beta", "gamma", "delta", "epsilon"}));
  kb_FreeArray(fields);

  TemporaryTextFile blank("   \n\n");
  int terminal = kb_SetTerminalErrors(0);
  EXPECT_EQ(ReadInputFile(blank.path()), nullptr);
  EXPECT_EQ(ReadInputFile("/nonexistent/input.txt"), nullptr);
  kb_SetTerminalErrors(terminal);
}

struct ModelPtr {
  TStateModel *p;
  ~ModelPtr() { FreeStateModel(p); }
};

std::string ParametersText(TStateModel *model, const char *header) {
  FILE *f = std::tmpfile();
  WriteTransitionMatrices(f, "", header, model);
  Write_VAR_Parameters(f, "", header, model);
  std::string text = StreamText(f);
  std::fclose(f);
  return text;
}

TEST(EstimateLoaders, LoadParametersTakesTheFirstHeaderThatReads) {
  const std::string init = ReadTextFile(kSwitch2);
  ModelPtr model{Read_VAR_Specification(nullptr, kSwitch2.c_str())};
  ASSERT_NE(model.p, nullptr);
  FILE *quiet = std::tmpfile();
  FILE *previous = kb_SetErrorMessageFile(quiet);

  // Only "Current: " sections, and those of "MLE: " with other values: "Current: " comes first.
  std::string current = init.substr(init.find("//== Initial: Transition"));
  std::string text = current;
  for (size_t p; (p = text.find("Initial: ")) != std::string::npos;) text.replace(p, 9, "Current: ");
  std::string mle = current;
  for (size_t p; (p = mle.find("Initial: ")) != std::string::npos;) mle.replace(p, 9, "MLE: ");
  mle.replace(mle.find("0.9"), 3, "0.5");
  TemporaryTextFile file(mle + text);
  EXPECT_EQ(LoadParameters(nullptr, file.path(), model.p), 1);
  const VarSpecification spec = ReadVarSpecification(init);
  std::vector<double> loaded = ReadVarPoint(ParametersText(model.p, "X: "), "X: ", spec).All();
  std::vector<double> expected = ReadVarPoint(init, "Initial: ", spec).All();
  ASSERT_EQ(loaded.size(), expected.size());
  for (size_t i = 0; i < loaded.size(); i++) EXPECT_NEAR(loaded[i], expected[i], 1e-12) << i;

  // Under none of the five headers: 0, and the open stream stays usable.
  FILE *none = StreamWithText("//== Later: Transition matrix ==//\n1 0\n0 1\n");
  EXPECT_EQ(LoadParameters(none, "", model.p), 0);
  EXPECT_EQ(std::fclose(none), 0);
  kb_SetErrorMessageFile(previous);
  std::fclose(quiet);
}

TEST(EstimateValues, InvalidTransitionMatricesNeverLookBest) {
  ModelPtr model{Read_VAR_Specification(nullptr, kSwitch2.c_str())};
  ReadTransitionMatrices(nullptr, kSwitch2.c_str(), "Initial: ", model.p);
  Read_VAR_Parameters(nullptr, kSwitch2.c_str(), "Initial: ", model.p);
  int size_var = model.p->routines->pNumberFreeParametersTheta(model.p);
  int size_q = NumberFreeParametersQ(model.p);
  std::vector<double> x(static_cast<size_t>(size_var + size_q));
  ConvertQToFreeParameters(model.p, x.data() + size_var);
  model.p->routines->pConvertThetaToFreeParameters(model.p, x.data());
  const double valid = EstimateLogPosterior(model.p);
  EXPECT_NEAR(valid, EstimateLogLikelihood(model.p) + EstimateLogPrior(model.p), 1e-12 * std::fabs(valid));

  x[size_var] = -0.25;  // a negative transition probability
  SetupObjectiveFunction(model.p, x.data() + size_var, x.data() + size_var, x.data());
  EXPECT_EQ(PosteriorObjectiveFunction(x.data() + size_var, size_q), DBL_MAX);
  EXPECT_EQ(model.p->ValidTransitionMatrix, 0);
  EXPECT_EQ(EstimateLogLikelihood(model.p), -DBL_MAX);
  EXPECT_EQ(EstimateLogPosterior(model.p), -DBL_MAX) << "whatever the priors add";
}

// The guard of a search's start and of the final output file: the first of the likelihood,
// prior and posterior that is unusable (NaN, or 1e300 or more in size) is named. The maximum
// likelihood judges the likelihood alone: a prior it does not use stops nothing.
TEST(EstimateValues, PointsThatCannotBeEvaluatedStop) {
  const std::string tail = ": the search cannot use a point it cannot evaluate.\n";
  const struct {
    const char *why;
    void (*spoil)(TStateModel *);
    std::string err;
    int status;
    bool likelihood;  // the value named is the likelihood: the maximum likelihood stops too
  } cases[] = {
      {"the starting point of the fixture", [](TStateModel *) {}, "", 0, true},
      {"a negative transition probability",
       [](TStateModel *m) {
         int size_var = m->routines->pNumberFreeParametersTheta(m), size_q = NumberFreeParametersQ(m);
         std::vector<double> x(static_cast<size_t>(size_var + size_q));
         ConvertQToFreeParameters(m, x.data() + size_var);
         x[size_var] = -0.25;
         ConvertFreeParametersToQ(m, x.data() + size_var);
       },
       "Likelihood value at the final point is -1.79769e+308" + tail, 1, true},
      {"a precision scale of zero",
       [](TStateModel *m) {
         static_cast<T_VAR_Parameters *>(m->theta)->Zeta[0][1] = 0.0;
         ThetaChanged(m);
       },
       "Prior value at the final point is -1.79769e+308" + tail, 1, false},
      {"an infinite gamma prior constant",
       [](TStateModel *m) {
         static_cast<T_VAR_Parameters *>(m->theta)->log_prior_constant = -HUGE_VAL;
         ThetaChanged(m);
       },
       "Prior value at the final point is -inf" + tail, 1, false},
      // Finite placeholders: a singular precision's log determinant halved, the largest double
      // for an infinite density, and the least magnitude the minimiser takes as unusable.
      {"a prior constant of -DBL_MAX/2",
       [](TStateModel *m) { static_cast<T_VAR_Parameters *>(m->theta)->log_prior_constant = -DBL_MAX / 2; },
       "Prior value at the final point is -8.98847e+307" + tail, 1, false},
      {"a prior constant of +DBL_MAX",
       [](TStateModel *m) { static_cast<T_VAR_Parameters *>(m->theta)->log_prior_constant = DBL_MAX; },
       "Prior value at the final point is 1.79769e+308" + tail, 1, false},
      {"a prior constant of -1e300 less the density",
       [](TStateModel *m) { static_cast<T_VAR_Parameters *>(m->theta)->log_prior_constant = -1e300; },
       "Prior value at the final point is -1e+300" + tail, 1, false},
      {"a prior constant of 1e300 plus the density",
       [](TStateModel *m) {
         // The density at the fixture's point is negative: the constant is raised until the
         // sum is 1e300 or more.
         static_cast<T_VAR_Parameters *>(m->theta)->log_prior_constant = 1.0000000000000002e300;
       },
       "Prior value at the final point is 1e+300" + tail, 1, false},
  };
  for (const auto &c : cases) {
    for (int type : {ESTIMATE_POSTERIOR_MODE, ESTIMATE_MLE}) {
      SCOPED_TRACE(std::string(c.why) + (type == ESTIMATE_MLE ? ", maximum likelihood" : ", posterior mode"));
      ChildResult r = RunInChild([&c, type] {
        TStateModel *model = Read_VAR_Specification(nullptr, kSwitch2.c_str());
        ReadTransitionMatrices(nullptr, kSwitch2.c_str(), "Initial: ", model);
        Read_VAR_Parameters(nullptr, kSwitch2.c_str(), "Initial: ", model);
        c.spoil(model);
        RequireEvaluable(model, "final point", type);
      });
      ASSERT_TRUE(r.exited);
      const bool judged = type == ESTIMATE_POSTERIOR_MODE || c.likelihood;
      EXPECT_EQ(r.status, judged ? c.status : 0);
      EXPECT_EQ(r.err, judged ? c.err : "");
    }
  }
}

// Every number that fixes the model's point and what is derived from it, with the values.
std::vector<double> PointAndValues(TStateModel *model) {
  const T_VAR_Parameters *p = static_cast<const T_VAR_Parameters *>(model->theta);
  std::vector<double> v;
  auto add = [&v](const TSdvector *x) { v.insert(v.end(), x->v, x->v + x->n); };
  for (int j = 0; j < p->nvars; j++) {
    for (int k = 0; k < p->n_coef_states[j]; k++) {
      add(p->A0[j][k]);
      add(p->Aplus[j][k]);
      add(p->b0[j][k]);
      if (p->bplus[j]) add(p->bplus[j][k]);
      if (p->lambda) add(p->lambda[j][k]);
    }
    if (p->psi) add(p->psi[j]);
    v.insert(v.end(), p->Zeta[j], p->Zeta[j] + p->n_var_states[j]);
  }
  v.insert(v.end(), model->sv->Q->M, model->sv->Q->M + model->sv->nstates * model->sv->nstates);
  v.insert(v.end(), model->sv->B->v, model->sv->B->v + model->sv->B->n);
  v.push_back(EstimateLogLikelihood(model));
  v.push_back(EstimateLogPrior(model));
  return v;
}

// The start is judged at the point the search starts from, the model set from its own free
// parameters, and the model is left at the point read, bit for bit.
TEST(EstimateValues, StartIsJudgedAfterTheRoundTripAndThePointReadIsKept) {
  std::string text = ReadTextFile(kSwitch2);
  // U[1] frees only the first element of the first column of A0: the round trip sets the
  // second to 0. The coefficients do not switch, so the last state's A0 is the one read.
  const std::string a0 = "//== Initial: A0[2] ==//\n0.8247415173 0.1110185044\n0.0000000000";
  ASSERT_NE(text.find(a0), std::string::npos);
  text.replace(text.find(a0), a0.size(), "//== Initial: A0[2] ==//\n0.8247415173 0.1110185044\n0.5000000000");
  TemporaryTextFile file(text);
  ModelPtr model{Read_VAR_Specification(nullptr, file.path())};
  ReadTransitionMatrices(nullptr, file.path(), "Initial: ", model.p);
  Read_VAR_Parameters(nullptr, file.path(), "Initial: ", model.p);
  const std::vector<double> read = PointAndValues(model.p);

  // The point the search starts from, on a second model read the same way.
  ModelPtr moved{Read_VAR_Specification(nullptr, file.path())};
  ReadTransitionMatrices(nullptr, file.path(), "Initial: ", moved.p);
  Read_VAR_Parameters(nullptr, file.path(), "Initial: ", moved.p);
  int size_var = moved.p->routines->pNumberFreeParametersTheta(moved.p), size_q = NumberFreeParametersQ(moved.p);
  std::vector<double> x(static_cast<size_t>(size_var + size_q));
  ConvertQToFreeParameters(moved.p, x.data() + size_var);
  moved.p->routines->pConvertThetaToFreeParameters(moved.p, x.data());
  ConvertFreeParametersToQ(moved.p, x.data() + size_var);
  ConvertFreeParametersToTheta(moved.p, x.data());
  EXPECT_NE(EstimateLogLikelihood(moved.p), read[read.size() - 2]) << "the round trip moves the point";

  RequireEvaluableStart(model.p, ESTIMATE_POSTERIOR_MODE);
  const std::vector<double> kept = PointAndValues(model.p);
  ASSERT_EQ(kept.size(), read.size());
  for (size_t i = 0; i < read.size(); i++) EXPECT_EQ(kept[i], read[i]) << i;
}

int NoFreeParameters(TStateModel *) { return 0; }
void NoConversion(TStateModel *, double *) {}

// Without free VAR parameters the block iterations minimise over the transition matrices
// alone, and the closing step, which does not skip its block, stops at the creation of its
// empty gradient vector.
TEST(EstimateSearch, ClosingStepWithoutFreeVarParametersStops) {
  char dir[] = "/tmp/estimate_search_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string intermediate = std::string(dir) + "/est_intermediate_t.dat";
  ChildResult r = RunInChild([&] {
    TStateModel *model = Read_VAR_Specification(nullptr, kSwitch2.c_str());
    ReadTransitionMatrices(nullptr, kSwitch2.c_str(), "Initial: ", model);
    Read_VAR_Parameters(nullptr, kSwitch2.c_str(), "Initial: ", model);
    model->routines->pNumberFreeParametersTheta = NoFreeParameters;
    model->routines->pConvertFreeParametersToTheta = NoConversion;
    model->routines->pConvertThetaToFreeParameters = NoConversion;
    std::vector<std::string> args = {"regimefit", "-di", dir, "-ft", "t", "-cb", "0.1", "-ce", "0.01", "-ib", "5"};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    TEstimateInfo *estimate = GetEstimateInfoFromCommandLine(static_cast<int>(argv.size()), argv.data());
    FindMode_VAR_gbminwel(model, estimate);
  });
  const std::string text = ReadTextFile(intermediate);
  std::remove(intermediate.c_str());
  std::remove((std::string(dir) + "/est_gbminwel_t.dat").c_str());
  rmdir(dir);

  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Matrices/vectors not conformable.\n");
  EXPECT_EQ(text.find("after pass 0"), std::string::npos);
  EXPECT_NE(text.find("Likelihood value after pass 1:  "), std::string::npos);
  // The last thing written is the head of the closing step.
  const size_t head = text.rfind("\n\n//=== Iteration ");
  ASSERT_NE(head, std::string::npos);
  EXPECT_NE(text.find("Previous posterior value:  ", head), std::string::npos);
  EXPECT_EQ(text.find("Gbminwel return code", head), std::string::npos);
  EXPECT_EQ(text.compare(text.size() - 2, 2, "\n\n"), 0);
}

}  // namespace
