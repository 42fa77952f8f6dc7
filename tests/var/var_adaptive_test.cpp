// The adaptive Metropolis scale: its update rule on scripted acceptance counts (a sampler
// whose parameter draw accepts a known share of jumps at each scale), its reports, and a
// tuned run of the real sampler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "error/error.h"
#include "matrix/random.h"
#include "support/child_process.h"
#include "support/records.h"
#include "support/var_fixtures.h"
#include "switch/draws.h"
#include "switch/state_model.h"
#include "var/var_draws.h"
#include "var/var_parameters.h"

namespace {

// Acceptance probability of a scale, per column; the scripted draw accepts a deterministic
// share: the count of column c after i sweeps at probability a is floor(sum of a).
struct Script {
  std::vector<std::function<double(double)>> accept;  // column j * 2 + k
  std::vector<double> credit;
  std::vector<std::vector<double>> scales;  // scale seen at every sweep, per column
};
Script *script = nullptr;

void ScriptedDraw(TStateModel *model) {
  T_VAR_Parameters *p = VarTheta(model);
  p->Total_A0_Metropolis_Draws++;
  for (int j = 0; j < p->nvars; j++)
    for (int k = 0; k < p->n_coef_states[j]; k++) {
      int c = j * 2 + k;
      double s = p->A0_Metropolis_Scale[j][k];
      script->scales[c].push_back(s);
      script->credit[c] += script->accept[c](s);
      if (script->credit[c] >= 1.0 - 1e-9) {
        p->A0_Metropolis_Jumps[j][k]++;
        script->credit[c] -= 1.0;
      }
    }
}

TStateModel *ScriptedModel(Script &s, const std::vector<std::function<double(double)>> &accept) {
  VarSpec spec = TwoStateSpec(0);
  spec.nobs = 8;
  TStateModel *model = CreateVarModel(spec, 2);
  model->routines->pDrawParameters = ScriptedDraw;
  s.accept = accept;
  s.credit.assign(4, 0.0);
  s.scales.assign(4, {});
  script = &s;
  return model;
}

// A schedule as runs of (scale, sweeps).
std::vector<double> Schedule(const std::vector<std::pair<double, int>> &runs) {
  std::vector<double> r;
  for (const auto &run : runs) r.insert(r.end(), run.second, run.first);
  return r;
}

void ExpectSchedule(const std::vector<double> &seen, const std::vector<double> &expected) {
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); i++) ASSERT_NEAR(seen[i], expected[i], 1e-12 * expected[i]) << "sweep " << i + 1;
}

const auto kAlways = [](double) { return 1.0; };
const auto kNever = [](double) { return 0.0; };
const auto kTarget = [](double) { return 0.35; };
const auto kBelowTwo = [](double s) { return s < 2.0 ? 1.0 : 0.0; };

TEST(AdaptiveScale, UpdateRule) {
  struct Case {
    const char *why;
    std::function<double(double)> accept;
    int iterations, period;
    std::vector<std::pair<double, int>> schedule;
    double installed;
  } cases[] = {
      {"every jump accepted: times 5 each window", kAlways, 30, 10, {{1, 10}, {5, 10}, {25, 10}}, 25},
      {"no jump accepted: times 0.2 each window", kNever, 30, 10, {{1, 10}, {0.2, 10}, {0.04, 10}}, 0.04},
      // ln 0.35 / ln r with r = 0.35 is 1 up to the rounding of the constant.
      {"ratio exactly 0.35 counts as high", kTarget, 40, 20, {{1, 20}, {1, 20}}, 1},
      {"bracket, bisect, measure the old end again, bisect with a window twice as long", kBelowTwo, 100, 10,
       {{1, 10}, {5, 10}, {3, 20}, {1, 20}, {2, 40}}, 2},
      {"no window ends before the last sweep", kAlways, 30, 40, {{1, 30}}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    Script s;
    TStateModel *model = ScriptedModel(s, {c.accept, c.accept, c.accept, c.accept});
    T_VAR_Parameters *p = VarTheta(model);
    AdaptiveMetropolisScale(model, c.iterations, c.period, 0, nullptr);
    for (int col = 0; col < 4; col++) ExpectSchedule(s.scales[col], Schedule(c.schedule));
    for (int j = 0; j < 2; j++)
      for (int k = 0; k < 2; k++) {
        EXPECT_NEAR(p->A0_Metropolis_Scale[j][k], c.installed, 1e-12 * c.installed);
        EXPECT_EQ(p->A0_Metropolis_Jumps[j][k], 0);
      }
    EXPECT_EQ(p->Total_A0_Metropolis_Draws, 0);
    FreeStateModel(model);
  }
}

TEST(AdaptiveScale, ColumnsAdaptIndependently) {
  Script s;
  TStateModel *model = ScriptedModel(s, {kAlways, kNever, kBelowTwo, kTarget});
  AdaptiveMetropolisScale(model, 40, 10, 0, nullptr);
  ExpectSchedule(s.scales[0], Schedule({{1, 10}, {5, 10}, {25, 10}, {125, 10}}));
  ExpectSchedule(s.scales[1], Schedule({{1, 10}, {0.2, 10}, {0.04, 10}, {0.008, 10}}));
  ExpectSchedule(s.scales[2], Schedule({{1, 10}, {5, 10}, {3, 20}}));
  // 0.35 of ten sweeps: 3 jumps in the first window (r = 0.3, shrink by ln 0.35 / ln 0.3),
  // then 4 in the next (r = 0.4, high): bracketed, bisect.
  double shrink = -1.0498221244987 / std::log(0.3);
  ExpectSchedule(s.scales[3], Schedule({{1, 10}, {shrink, 10}, {0.5 * (1 + shrink), 20}}));
  FreeStateModel(model);
}

TEST(AdaptiveScale, ReportsAndLogPosterior) {
  ChildResult r = RunInChild([] {
    Script s;
    TStateModel *model = ScriptedModel(s, {kAlways, kNever, kNever, kNever});
    AdaptiveMetropolisScale(model, 15, 10, 1, nullptr);
    FreeStateModel(model);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  // The elapsed whole seconds are those of the clock; the run itself takes far less than one.
  std::string out = std::regex_replace(r.out, std::regex("elapsed time: [0-9]+ seconds"), "elapsed time: 0 seconds");
  EXPECT_EQ(out,
            "Beginning adaptive burn in -- 15 iterations.\n"
            "10 iterations completed out of 15 - elapsed time: 0 seconds\n"
            "col: 2  state: 2  (0 0.000000 1.000000 0.200000)\n"
            "col: 2  state: 1  (0 0.000000 1.000000 0.200000)\n"
            "col: 1  state: 2  (0 0.000000 1.000000 0.200000)\n"
            "col: 1  state: 1  (10 1.000000 1.000000 5.000000)\n"
            "\n");

  // Mid-window reports show the ratio so far; the log posterior is written at every check point.
  std::string path = ScratchPath("adaptive_posterior.txt");
  ChildResult mid = RunInChild([&path] {
    Script s;
    TStateModel *model = ScriptedModel(s, {kAlways, kNever, kNever, kNever});
    FILE *f = fopen(path.c_str(), "w");
    // Check points every 5 sweeps; the first window is 5, then 5 again after r = 1.
    AdaptiveMetropolisScale(model, 10, 5, 1, f);
    fclose(f);
    FreeStateModel(model);
  });
  ASSERT_TRUE(mid.exited);
  EXPECT_NE(mid.out.find("col: 1  state: 1  (10 1.000000 5.000000 25.000000)\n"), std::string::npos) << mid.out;
  std::string text = ReadWholeFile(path);
  double a, b;
  EXPECT_EQ(sscanf(text.c_str(), "%le\n%le\n", &a, &b), 2) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  std::remove(path.c_str());
}

TEST(AdaptiveScale, RefusesAPeriodBelowOne) {
  Script s;
  TStateModel *model = ScriptedModel(s, {kAlways, kAlways, kAlways, kAlways});
  QuietErrors quiet;
  AdaptiveMetropolisScale(model, 10, 0, 0, nullptr);
  EXPECT_EQ(kb_GetError(), ERR_ARGUMENT);
  EXPECT_TRUE(s.scales[0].empty());  // no sweep ran
  FreeStateModel(model);
}

// The real sampler: after tuning, every column accepts between 25% and 45% of its jumps.
TEST(AdaptiveScale, TunedRunAcceptsAboutAThirdOfTheJumps) {
  VarSpec spec = TwoStateSpec(0);
  spec.nobs = 60;
  TStateModel *model = CreateVarModel(spec, 12);
  T_VAR_Parameters *p = VarTheta(model);
  kb_initialize_generator(61);
  AdaptiveMetropolisScale(model, 3000, 25, 0, nullptr);
  std::vector<double> tuned;
  for (int j = 0; j < 2; j++)
    for (int k = 0; k < 2; k++) tuned.push_back(p->A0_Metropolis_Scale[j][k]);
  const int N = 4000;
  for (int d = 0; d < N; d++) DrawAll(model);
  EXPECT_EQ(p->Total_A0_Metropolis_Draws, N);
  for (int j = 0; j < 2; j++)
    for (int k = 0; k < 2; k++) {
      double rate = static_cast<double>(p->A0_Metropolis_Jumps[j][k]) / N;
      EXPECT_GT(rate, 0.25) << j << " " << k << " scale " << tuned[2 * j + k];
      EXPECT_LT(rate, 0.45) << j << " " << k << " scale " << tuned[2 * j + k];
      printf("column %d state %d: scale %g, acceptance %.3f\n", j, k, tuned[2 * j + k], rate);
    }
  FreeStateModel(model);
}

}  // namespace
