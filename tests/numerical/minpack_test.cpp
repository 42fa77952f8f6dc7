// The minimisation package: minfinder on Rosenbrock and on a quadratic whose exact inverse
// Hessian shows which Hessian a run starts from; the record's ownership rules and the
// wrappers' global; the settings file; and the block-wise driver on a two-state mock model,
// whose debug report must follow the pass schedule and whose end point must be no worse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "numerical/gbminwel.h"
#include "numerical/minpack.h"
#include "support/mock_model.h"
#include "support/toolkit_containers.h"
#include "support/var_fixtures.h"
#include "switch/objective.h"
#include "switch/state_variable.h"

namespace {

// At namespace scope the string outlives the tests, so the c_str() pointer handed to the records
// stays valid for as long as they do.
std::string g_restart = ScratchPath("minpack_restart.prn");

// ---------------------------------------------------------------------------------------
// minfinder
// ---------------------------------------------------------------------------------------

double Rosenbrock(TSminpack *mp) {
  // The objective is evaluated at the trial point xtemp_dv, not at x_dv, which holds the start and
  // later the result.
  const double *x = mp->xtemp_dv->v;
  return 100.0 * (x[1] - x[0] * x[0]) * (x[1] - x[0] * x[0]) + (1.0 - x[0]) * (1.0 - x[0]);
}
void RosenbrockGradient(TSminpack *mp) {
  const double *x = mp->xtemp_dv->v;
  double *g = mp->gtemp_dv->v;
  // Both partial derivatives vanish at (1, 1), the minimum the test looks for. At (0.5, 0.5) they
  // are -51 and 50.
  g[0] = -400.0 * x[0] * (x[1] - x[0] * x[0]) - 2.0 * (1.0 - x[0]);
  g[1] = 200.0 * (x[1] - x[0] * x[0]);
}

// Builds a record without a project object. A null g means that no analytic gradient is supplied,
// and the search has to do without one. The caller destroys the record.
TSminpack *Record(TFminobj f, TFmingrad g, int n) {
  return CreateTSminpack(f, nullptr, nullptr, g, const_cast<char *>(g_restart.c_str()), n, MINPACKAGE_GBMINWEL);
}

TEST(Minfinder, Rosenbrock) {
  for (bool analytic : {true, false}) {
    TSminpack *mp = Record(Rosenbrock, analytic ? RosenbrockGradient : nullptr, 2);
    // The start lies across the curved valley from the minimum: the objective there is 100 *
    // 0.44^2 + 2.2^2 = 24.2, against 0 at (1, 1).
    mp->x_dv->v[0] = -1.2;
    mp->x_dv->v[1] = 1.0;
    // minfinder refuses a point whose flag is not set, so filling the values is not enough.
    mp->x_dv->flag = V_SET;
    minfinder(mp);
    const TSetc_gbminwel *etc = static_cast<TSetc_gbminwel *>(mp->etc_package_ps);
    EXPECT_NEAR(1.0, mp->x_dv->v[0], 1e-4) << analytic;
    EXPECT_NEAR(1.0, mp->x_dv->v[1], 1e-4) << analytic;
    EXPECT_LT(mp->fret, 1e-8);
    EXPECT_GT(etc->niter, 5);
    EXPECT_GT(etc->fcount, 5);
    EXPECT_EQ(M_GE | M_SU | M_SL, etc->Hx_dm->flag);
    // A run leaves the global on the record it served, which is why destroying that record has to
    // clear it.
    EXPECT_EQ(mp, MINPACK_GBMINWEL_PS);
    DestroyTSminpack(mp);
    EXPECT_EQ(nullptr, MINPACK_GBMINWEL_PS);  // mended: no pointer to a freed record
  }
}

// f = 1/2 x'Ax - b'x with its analytic gradient; every evaluated point is recorded.
const double kA[4] = {4.0, 1.0, 1.0, 3.0}, kB[2] = {1.0, 2.0};
// The objective is a plain function pointer and cannot capture, so the points are collected in a
// global that each run must clear first.
std::vector<std::vector<double>> g_seen;
double Quadratic(TSminpack *mp) {
  const double *x = mp->xtemp_dv->v;
  g_seen.push_back({x[0], x[1]});
  // The off-diagonal term is doubled because the symmetric matrix contributes it twice.
  return 0.5 * (kA[0] * x[0] * x[0] + 2.0 * kA[1] * x[0] * x[1] + kA[3] * x[1] * x[1]) - kB[0] * x[0] - kB[1] * x[1];
}
void QuadraticGradient(TSminpack *mp) {
  // The gradient of the quadratic is Ax - b; setting it to zero gives the minimum the test
  // computes.
  const double *x = mp->xtemp_dv->v;
  mp->gtemp_dv->v[0] = kA[0] * x[0] + kA[1] * x[1] - kB[0];
  mp->gtemp_dv->v[1] = kA[1] * x[0] + kA[3] * x[1] - kB[1];
}

TEST(Minfinder, StartsFromTheHessianItIsGivenOrFromTheDefault) {
  // The determinant is 4 * 3 - 1 * 1 = 11, so the inverse is {3, -1, -1, 4} / 11 and the minimum
  // lies at (1/11, 7/11).
  const double det = kA[0] * kA[3] - kA[1] * kA[1];
  const double inv[4] = {kA[3] / det, -kA[1] / det, -kA[1] / det, kA[0] / det};
  const double xmin[2] = {inv[0] * kB[0] + inv[2] * kB[1], inv[1] * kB[0] + inv[3] * kB[1]};
  for (bool given : {true, false}) {
    TSminpack *mp = Record(Quadratic, QuadraticGradient, 2);
    TSetc_gbminwel *etc = static_cast<TSetc_gbminwel *>(mp->etc_package_ps);
    // The flag decides whether the stored matrix is used. A new record has flag 0, and the run
    // then starts from 5e-4 times the identity, so values and flag have to be set together.
    if (given) {
      std::memcpy(etc->Hx_dm->M, inv, sizeof inv);
      etc->Hx_dm->flag = M_GE | M_SU | M_SL;  // left by an earlier run
    }
    mp->x_dv->v[0] = 3.0;
    mp->x_dv->v[1] = -2.0;
    mp->x_dv->flag = V_SET;
    g_seen.clear();
    minfinder(mp);
    // The first recorded point is the start and the second is the first trial, the one that
    // reveals the starting Hessian. A shorter list must stop the test before it is indexed.
    ASSERT_GE(g_seen.size(), 2u);
    // The first trial point is x0 - H g.
    const double g0[2] = {kA[0] * 3.0 + kA[1] * -2.0 - kB[0], kA[1] * 3.0 + kA[3] * -2.0 - kB[1]};
    const double *h = given ? inv : nullptr;
    for (int i = 0; i < 2; ++i) {
      // The gradient at (3, -2) is (9, -5). With the exact inverse the first step is 32/11 in the
      // first coordinate and lands on the minimum, 3 - 32/11 = 1/11. With the default it is 5e-4 *
      // 9 = 0.0045, giving 2.9955.
      const double step = h ? h[i] * g0[0] + h[i + 2] * g0[1] : 5e-4 * g0[i];
      EXPECT_NEAR((i == 0 ? 3.0 : -2.0) - step, g_seen[1][i], 1e-12) << given;
      EXPECT_NEAR(xmin[i], mp->x_dv->v[i], 1e-6);
    }
    DestroyTSminpack(mp);
  }
}

// ---------------------------------------------------------------------------------------
// Record, ownership, wrappers
// ---------------------------------------------------------------------------------------

int g_projects_destroyed = 0;
// Counts the calls, so that the test can tell a project freed once from one freed twice or not at
// all.
void *DestroyProject(void *p) {
  ++g_projects_destroyed;
  delete static_cast<int *>(p);
  return nullptr;
}

TEST(Minpack, RecordOwnershipAndGlobal) {
  int *owned = new int(1), kept = 2;
  // The record takes the address of the project pointer. With a destructor it becomes the owner
  // and nulls the caller's pointer; without one the caller stays the owner, which here is
  // essential because kept lives on the stack.
  void *owned_p = owned, *kept_p = &kept;
  g_projects_destroyed = 0;
  TSminpack *a = CreateTSminpack(Rosenbrock, &owned_p, DestroyProject, nullptr, nullptr, 3, 1);
  TSminpack *b = CreateTSminpack(Rosenbrock, &kept_p, nullptr, nullptr, nullptr, 3, 3);
  EXPECT_EQ(nullptr, owned_p);
  EXPECT_EQ(owned, a->etc_project_ps);
  EXPECT_EQ(&kept, kept_p);
  EXPECT_EQ(&kept, b->etc_project_ps);
  // x_dv starts unset because the caller must supply the point, while xtemp_dv is marked set from
  // the beginning.
  EXPECT_EQ(3, a->x_dv->n);
  EXPECT_EQ(0, a->x_dv->flag);
  EXPECT_EQ(3, a->xtemp_dv->n);
  EXPECT_EQ(V_SET, a->xtemp_dv->flag);
  const TSetc_gbminwel *etc = static_cast<TSetc_gbminwel *>(a->etc_package_ps);
  EXPECT_EQ(1e-9, etc->crit);
  EXPECT_EQ(100000, etc->itmax);
  EXPECT_EQ(0, etc->Hx_dm->flag);
  EXPECT_EQ(3, etc->Hx_dm->nrows);
  // Compared with the global rather than a literal, because a run of the block driver leaves
  // another step in that global.
  EXPECT_EQ(GRADSTPS_GBMINWEL, etc->gradstps_gbminwel);

  SetMingbminwelGlobal(a);
  // The setter returns the record served before, so a caller can restore it afterwards.
  EXPECT_EQ(a, SetMingbminwelGlobal(b));
  DestroyTSminpack(a);  // not the served record: the global stays
  EXPECT_EQ(b, MINPACK_GBMINWEL_PS);
  EXPECT_EQ(1, g_projects_destroyed);
  DestroyTSminpack(b);
  EXPECT_EQ(nullptr, MINPACK_GBMINWEL_PS);
  // The count stays at 1: b was created without a destructor, so its project is left to the
  // caller.
  EXPECT_EQ(1, g_projects_destroyed);
  EXPECT_EQ(2, kept);
  EXPECT_EQ(nullptr, DestroyTSminpack(nullptr));

  // The wrappers serve the global record.
  TSminpack *c = Record(Rosenbrock, RosenbrockGradient, 2);
  SetMingbminwelGlobal(c);
  double x[2] = {0.5, 0.5}, g[2];
  // At (0.5, 0.5) the valley term is 0.5 - 0.25 = 0.25, so the value is 100 * 0.0625 + 0.25 = 6.5.
  EXPECT_DOUBLE_EQ(100.0 * 0.0625 + 0.25, minobj_gbminwelwrap(x, 2, nullptr, nullptr));
  EXPECT_EQ(0, mingrad_gbminwelwrap(x, 2, g, nullptr, nullptr));
  EXPECT_DOUBLE_EQ(-400.0 * 0.5 * 0.25 - 1.0, g[0]);
  // The wrappers lend the minimiser's arrays to the record instead of copying them. Here both
  // arrays are on the stack, so the record is destroyed while they are still in scope.
  EXPECT_EQ(x, c->xtemp_dv->v);
  EXPECT_EQ(g, c->gtemp_dv->v);
  DestroyTSminpack(c);

  // The arguments are the number of free parameters, of equality constraints and of constraints in
  // total. The coefficients need 3 * 2 = 6 elements, the right-hand side 2.
  TSpackage_imslconlin *lin = CreateTSpackagae_imslconlin(3, 1, 2);
  EXPECT_EQ(6, lin->lh_coefs_dv->n);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(0.0, lin->lh_coefs_dv->v[k]);
  EXPECT_EQ(2, lin->rh_constraints_dv->n);
  // Without bounds from the caller each parameter gets -1e30 and 1e30, in effect no limit.
  EXPECT_EQ(-1e30, lin->lowbounds_dv->v[2]);
  EXPECT_EQ(1e30, lin->upperbounds_dv->v[0]);
  EXPECT_EQ(nullptr, DestroyTSpackagae_imslconlin(lin));
  lin = CreateTSpackagae_imslconlin(2, 0, 0);
  // With no constraints the two vectors are null, not empty, so code that uses them must test the
  // pointer first.
  EXPECT_EQ(nullptr, lin->lh_coefs_dv);
  EXPECT_EQ(nullptr, lin->rh_constraints_dv);
  DestroyTSpackagae_imslconlin(lin);
  TSpackage_congrad1 *cg = CreateTSpackage_congrad1();
  EXPECT_EQ(1e-9, cg->crit);
  EXPECT_EQ(100000, cg->itmax);
  EXPECT_EQ(nullptr, DestroyTSpackage_congrad1(cg));
}

// ---------------------------------------------------------------------------------------
// Settings file
// ---------------------------------------------------------------------------------------

FILE *TextFile(const std::string &text) {
  // A temporary file vanishes when it is closed. The rewind is needed because writing leaves the
  // position at the end, where a reader would find nothing.
  FILE *f = std::tmpfile();
  std::fputs(text.c_str(), f);
  std::rewind(f);
  return f;
}

TEST(BlockSettings, SectionsInAnyOrderWithDefaults) {
  // The text of a settings file followed by the values expected from it; a setting that the text
  // does not give must show its default.
  struct Row {
    std::string text;
    double cs, ce, ci, mii, ih;
    int mis, mbi;
    std::vector<double> steps;
  };
  const std::vector<double> dsteps = {0.01, 1e-3, 1e-3};
  // The sections are found by their header lines, so the second row can list them backwards. In
  // the third, abc leaves the increment at its default 0.1 without stopping the sections after it.
  // The step vector is as long as its leading integer says, 4 here.
  const std::vector<Row> rows = {
      {"", 1e-3, 1e-6, 0.1, 1.5, 5e-4, 50, 70, dsteps},
      {"//== max_block_iterations ==//\n 12\n//== criterion_end ==//\n2.5e-7\n//== criterion_start ==//\n 0.01 \n", 0.01, 2.5e-7, 0.1, 1.5,
       5e-4, 50, 12, dsteps},
      {"//== criterion_increment ==//\nabc\n//== max_iterations_start ==//\n 7\n//== ini_h_scale ==//\n1e-2\n"
       "//== max_iterations_increment ==//\n2\n",
       1e-3, 1e-6, 0.1, 2.0, 1e-2, 7, 70, dsteps},
      {"//== gradstps_gbminwel_dv ==//\n4\n0.5 0.25 0.125 2\n", 1e-3, 1e-6, 0.1, 1.5, 5e-4, 50, 70, {0.5, 0.25, 0.125, 2}},
      // an int beyond the range of int is no number
      {"//== max_iterations_start ==//\n99999999999\n", 1e-3, 1e-6, 0.1, 1.5, 5e-4, 50, 70, dsteps},
  };
  for (const Row &r : rows) {
    FILE *f = TextFile(r.text);
    TSargs_blockgbminwel *a = CreateTSargs_blockgbminwel(f);
    std::fclose(f);
    // Exact comparison is intended: a decimal read from the file must give the same double as the
    // literal in the table.
    EXPECT_EQ(r.cs, a->criterion_start) << r.text;
    EXPECT_EQ(r.ce, a->criterion_end) << r.text;
    EXPECT_EQ(r.ci, a->criterion_increment) << r.text;
    EXPECT_EQ(r.mii, a->max_iterations_increment) << r.text;
    EXPECT_EQ(r.ih, a->ini_h_scale) << r.text;
    EXPECT_EQ(r.mis, a->max_iterations_start) << r.text;
    EXPECT_EQ(r.mbi, a->max_block_iterations) << r.text;
    EXPECT_EQ(V_SET, a->gradstps_gbminwel_dv->flag);
    EXPECT_EQ(r.steps, ToStd(a->gradstps_gbminwel_dv)) << r.text;
    EXPECT_EQ(nullptr, DestroyTSargs_blockgbminwel(a));
  }
}

// ---------------------------------------------------------------------------------------
// Block-wise driver on a two-state model
// ---------------------------------------------------------------------------------------

const int kObs = 6, kTheta = 2;

TStateModel *TwoStateModel() {
  Mat prior = MakeMatrix(Rows(2, 2, {3.0, 1.0, 1.0, 2.0}));  // Dirichlet multipliers
  std::vector<double> table(2 * kObs);
  // A fixed formula instead of random numbers keeps the runs repeatable. The remainder spreads the
  // values: for k = 3 it is 15 % 7 = 1, giving -1.0 - 0.3 + 0.4 = -0.9.
  for (int k = 0; k < 2 * kObs; ++k) table[k] = -1.0 - 0.3 * ((k * 5) % 7) + (k % 2 ? 0.4 : 0.0);
  TStateModel *model = CreateMockModel(CreateMarkovStateVariable_NoRestrictions(2, kObs, prior.get()),
                                       CreateMockTheta(2, kObs, table, kTheta));
  return model;
}
// Adapts FreeStateModel to the destructor form the project expects, a function that returns a null
// pointer for the caller to store.
TStateModel *DestroyModel(TStateModel *model) {
  FreeStateModel(model);
  return nullptr;
}
// The record knows its project just as a void pointer, so this puts the type back before the
// project frees its own parts.
void *DestroyProj(void *p) { return DestroyTSetc_minproj(static_cast<TSetc_minproj *>(p)); }

// Model and settings owned by the record; the point laid out by InitializeForMinproblem.
struct Driver {
  TSminpack *mp = nullptr;
  int n = 0;
  explicit Driver(TSargs_blockgbminwel *args, const std::vector<double> &gphi = {0.2, -0.1}) {
    TStateModel *model = TwoStateModel();
    // The length is worked out before the project takes the model over. It is 2 model parameters
    // plus 2 free transition parameters, and InitializeForMinproblem refuses a record of another
    // length.
    n = kTheta + NumberFreeParametersQ(model);
    void *proj = CreateTSetc_minproj(&model, DestroyModel, &args, DestroyTSargs_blockgbminwel);
    // No objective or gradient is assigned, because the block driver works on the model's own
    // objective.
    mp = CreateTSminpack(nullptr, &proj, DestroyProj, nullptr, const_cast<char *>(g_restart.c_str()), n, 1);
    Vec g = MakeVector(gphi);
    // The final 1 takes the transition parameters from the model, and the call also fills x_dv,
    // x0_dv, fret and fret0.
    InitializeForMinproblem(mp, nullptr, g.get(), 1);
  }
  // Destroying the record reaches the project through DestroyProj, and through it the model and
  // the settings. A Driver must not be copied, since both copies would destroy the same record.
  ~Driver() { DestroyTSminpack(mp); }
  TStateModel *model() const { return static_cast<TSetc_minproj *>(mp->etc_project_ps)->smodel_ps; }
  double Objective(std::vector<double> x) const {
    // Binds the model to this vector: model parameters first, transition parameters from offset
    // kTheta. The bound pointers are not copies, and x dies on return, hence the second binding
    // below before the value is handed back.
    SetupObjectiveFunction(model(), x.data(), x.data() + kTheta, x.data());
    const double value = PosteriorObjectiveFunction(x.data(), n);
    double *own = mp->x_dv->v;  // back to the record's point, which outlives this call
    SetupObjectiveFunction(model(), own, own + kTheta, own);
    return value;
  }
  std::vector<double> X() const { return ToStd(mp->x_dv); }
};

// An empty text gives the defaults throughout; the settings are then owned by the Driver they are
// passed to.
TSargs_blockgbminwel *Settings(const std::string &text) {
  FILE *f = TextFile(text);
  TSargs_blockgbminwel *a = CreateTSargs_blockgbminwel(f);
  std::fclose(f);
  return a;
}

// Runs the driver with FPTR_DEBUG on a temporary file and returns the report.
std::string RunReported(TSminpack *mp) {
  // The driver writes its report to this global stream, so it must be open before the run. It is
  // set back to null after closing, so that no later run writes to a closed file.
  FPTR_DEBUG = std::tmpfile();
  minfinder_blockgbminwel(mp);
  std::rewind(FPTR_DEBUG);
  std::string text;
  char buf[4096];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, FPTR_DEBUG)) > 0) text.append(buf, got);
  std::fclose(FPTR_DEBUG);
  FPTR_DEBUG = nullptr;
  return text;
}

// The report's events in order: block 1/2 lines (i, o), overall lines (o), schedule lines.
struct Report {
  // kinds, i and o run in parallel, one entry per event. An overall line has no block number and
  // gets i = 0 to keep the indices in step.
  std::vector<std::string> kinds;  // "b1", "b2", "ov"
  std::vector<int> i, o;
  std::vector<std::pair<std::string, int>> schedule;  // criterion as printed, iteration limit
  int after_lines = 0;
  std::string peak_at_start;
};
Report Parse(const std::string &text) {
  Report r;
  std::istringstream in(text);
  std::string line;
  bool expect_peak = false;
  while (std::getline(in, line)) {
    int i, o;
    // The %63s below leaves the last of the 64 characters for the terminating zero.
    char crit[64];
    // sscanf returns the number of conversions made. A block 2 line converts its first number here
    // and then fails on the literal 1, so the result is 1, not 2, and the next pattern gets its
    // turn.
    if (std::sscanf(line.c_str(), "=========== Block iteration %d for block 1 at overall iteration %d", &i, &o) == 2) {
      r.kinds.push_back("b1"), r.i.push_back(i), r.o.push_back(o);
    } else if (std::sscanf(line.c_str(), "=========== Block iteration %d for block 2 at overall iteration %d", &i, &o) == 2) {
      r.kinds.push_back("b2"), r.i.push_back(i), r.o.push_back(o);
    } else if (std::sscanf(line.c_str(), "=========== Overall iteration %d ===========//", &o) == 1) {
      r.kinds.push_back("ov"), r.i.push_back(0), r.o.push_back(o);
    } else if (std::sscanf(line.c_str(), "Criterion/Max_Numer_Iterations:  %63s  %d", crit, &i) == 2) {
      r.schedule.push_back({crit, i});
    } else if (line.rfind("Log peak value after overall minimization:  ", 0) == 0) {
      ++r.after_lines;
    } else if (line.rfind("=========== Beginning Blockwise and Overall gbminwel Minimizations", 0) == 0) {
      expect_peak = true;
    } else if (expect_peak && line.rfind("Log Peak Value: ", 0) == 0) {
      // Skips the 16 characters of the label. Clearing the flag afterwards keeps just the first
      // such line after the opening one; later peak values are ignored.
      r.peak_at_start = line.substr(16);
      expect_peak = false;
    }
  }
  return r;
}

// The overall number starts at 1, grows after every block iteration (met or not: a met one
// is followed by the overall minimisation, which grows it) and is never reset.
void ExpectConsistentNumbering(const Report &r) {
  // With two block iterations in a pass the pairs (i, o) are (1, 1) and (2, 2), then the overall
  // line has 3, and the next pass starts at (1, 3).
  int o = 1, i_expected = 1;
  for (size_t k = 0; k < r.kinds.size(); ++k) {
    if (r.kinds[k] == "b1") {
      EXPECT_EQ(i_expected, r.i[k]) << k;
      EXPECT_EQ(o, r.o[k]) << k;
    } else if (r.kinds[k] == "b2") {
      EXPECT_EQ(i_expected, r.i[k]) << k;
      EXPECT_EQ(o, r.o[k]) << k;
      ++o;
      ++i_expected;
    } else {
      // After a block iteration the number has already grown, so it grows here only when no block
      // line came directly before. Passes without blocks are therefore numbered 2, 3, 4.
      if (k == 0 || r.kinds[k - 1] != "b2") ++o;  // no block iterations in this pass
      EXPECT_EQ(o, r.o[k]) << k;
      i_expected = 1;
    }
  }
}

TEST(BlockDriver, DefaultScheduleOnATwoStateModel) {
  // Three different steps make it possible to tell from the global which one was used last.
  Driver d(Settings("//== gradstps_gbminwel_dv ==//\n3\n0.02 0.003 0.0004\n"));
  ASSERT_EQ(kTheta + 2, d.n);
  const std::vector<double> x0 = d.X();
  const double start = d.Objective(x0);
  // Laying out the point also evaluated it: fret and fret0 hold the objective at the start, to the
  // last bit.
  EXPECT_EQ(start, d.mp->fret);
  EXPECT_EQ(start, d.mp->fret0);
  // mended: the driver binds the objective to its own point instead of trusting the last
  // binding, which here points at a vector that no longer exists (the sanitizer build sees
  // any use of it).
  {
    std::vector<double> gone = {1.0, 1.0, 0.5, 0.5};
    SetupObjectiveFunction(d.model(), gone.data(), gone.data() + kTheta, gone.data());
  }
  const std::string text = RunReported(d.mp);
  const Report r = Parse(text);
  // Four passes: criteria 1e-3 .. 1e-6, limits 50, 75, 112, 168.
  const std::vector<std::pair<std::string, int>> schedule = {
      {"1.000000e-03", 50}, {"1.000000e-04", 75}, {"1.000000e-05", 112}, {"1.000000e-06", 168}};
  // The text sets the steps only, so the rest is default: the criterion shrinks by 0.1 per pass
  // and the limit grows by 1.5, cut to an integer, as in 75 * 1.5 = 112.5 giving 112.
  EXPECT_EQ(schedule, r.schedule) << text;
  EXPECT_EQ(4, r.after_lines);
  char peak[64];
  // The report gives a log peak, the negative of the minimised objective. Sixteen decimals make 17
  // significant digits, which identify a double, so comparing the strings compares the values
  // exactly.
  std::snprintf(peak, sizeof peak, "%.16e", -start);
  EXPECT_EQ(peak, r.peak_at_start);
  ExpectConsistentNumbering(r);
  EXPECT_EQ(0.0004, GRADSTPS_GBMINWEL);  // left at the third step
  // No worse than the start, and the entry value kept.
  const double end = d.Objective(d.X());
  EXPECT_LE(end, start);
  EXPECT_LT(end, start - 1e-3);  // it did move
  // The driver updates x_dv but not fret, so a caller who wants the value at the end point has to
  // evaluate it, as done here.
  EXPECT_EQ(start, d.mp->fret);
  // The transition-matrix block stays inside its domain.
  EXPECT_LT(end, 1e300);
}

TEST(BlockDriver, NoBlockIterationsNoPassesAndAMissingStream) {
  {
    // max_block_iterations 0: every pass is the overall minimisation alone, numbered 2, 3, ...
    Driver d(Settings("//== max_block_iterations ==//\n0\n//== criterion_end ==//\n1e-5\n"));
    // From 1e-3 down to 1e-5 by the default factor 0.1 makes three passes.
    const Report r = Parse(RunReported(d.mp));
    EXPECT_EQ(std::vector<std::string>({"ov", "ov", "ov"}), r.kinds);
    EXPECT_EQ(std::vector<int>({2, 3, 4}), r.o);
  }
  {
    // criterion_start below criterion_end: the opening lines only, the point unchanged.
    Driver d(Settings("//== criterion_start ==//\n1e-7\n"));
    const std::vector<double> x0 = d.X();
    // The point was copied before the run, so the comparison below would notice even a small move.
    const std::string text = RunReported(d.mp);
    EXPECT_EQ(0u, Parse(text).kinds.size());
    EXPECT_NE(std::string::npos, text.find("Beginning Blockwise"));
    EXPECT_EQ(x0, d.X());
  }
  {
    // mended: without a debug stream the report is skipped and the search still runs.
    Driver d(Settings("//== criterion_start ==//\n1e-3\n//== criterion_end ==//\n1e-3\n"));
    const double start = d.Objective(d.X());
    // Start and end criterion are equal, so one pass runs; the global is cleared explicitly so as
    // not to depend on earlier tests.
    FPTR_DEBUG = nullptr;
    minfinder_blockgbminwel(d.mp);
    EXPECT_LE(d.Objective(d.X()), start);
  }
  {
    // A factor of 0 (or less) takes the criterion below its end after one pass.
    for (const char *factor : {"0", "-0.5"}) {
      Driver d(Settings(std::string("//== criterion_increment ==//\n") + factor + "\n"));
      // After the first pass the criterion is 1e-3 * 0 = 0 or 1e-3 * -0.5 = -5e-4. Both are below
      // the end criterion, so the schedule has a single line.
      const Report r = Parse(RunReported(d.mp));
      ASSERT_EQ(1u, r.schedule.size()) << factor;
      EXPECT_EQ("1.000000e-03", r.schedule[0].first) << factor;
    }
  }
  {
    // mended: the iteration limit saturates at the largest int instead of overflowing.
    Driver d(Settings("//== max_block_iterations ==//\n0\n//== criterion_end ==//\n1e-4\n"
                      "//== max_iterations_start ==//\n2000000000\n"));
    const Report r = Parse(RunReported(d.mp));
    ASSERT_EQ(2u, r.schedule.size());
    EXPECT_EQ(2000000000, r.schedule[0].second);
    // The default growth would give 2000000000 * 1.5 = 3000000000, more than an int can hold.
    EXPECT_EQ(2147483647, r.schedule[1].second);
  }
}

TEST(BlockDriver, StartPoints) {
  const std::string path = ScratchPath("minpack_start.txt");
  WriteWholeFile(path, "0.3 -0.2\n 0.6 0.7 999 junk\n");
  Driver d(Settings(""));
  TStateModel *model = d.model();
  // From the model: x = (gphi, the free parameters of the current transition matrices).
  const std::vector<double> q = TransitionMatrixOf(model);  // 2 x 2 column-major
  // Each column of the 2x2 matrix has one free parameter, its first element, which column-major
  // storage keeps at positions 0 and 2.
  EXPECT_EQ(std::vector<double>({0.2, -0.1, q[0], q[2]}), d.X());
  EXPECT_EQ(d.X(), ToStd(d.mp->x0_dv));
  // From the file: exactly n numbers, whatever follows.
  Vec gphi = MakeVector({0.0, 0.0});
  // With 0 as the last argument the whole point comes from the file. The zeros in gphi must not
  // appear in it, though the vector still needs the right length.
  InitializeForMinproblem(d.mp, const_cast<char *>(path.c_str()), gphi.get(), 0);
  const std::vector<double> want = {0.3, -0.2, 0.6, 0.7};
  EXPECT_EQ(want, d.X());
  EXPECT_EQ(want, ToStd(d.mp->x0_dv));
  EXPECT_EQ(d.Objective(want), d.mp->fret);
  EXPECT_EQ(d.mp->fret, d.mp->fret0);
  // The model-parameter form fills only the first m elements and leaves the values alone.
  const double fret = d.mp->fret;
  Vec other = MakeVector({-1.0, 2.0});
  // This form does not evaluate the objective. fret therefore still belongs to the point read from
  // the file, and the last two elements keep 0.6 and 0.7.
  InitializeForMinproblem_const(d.mp, nullptr, other.get(), 1);
  EXPECT_EQ(std::vector<double>({-1.0, 2.0, 0.6, 0.7}), d.X());
  EXPECT_EQ(d.X(), ToStd(d.mp->x0_dv));
  EXPECT_EQ(fret, d.mp->fret);
  InitializeForMinproblem_const(d.mp, const_cast<char *>(path.c_str()), other.get(), 0);
  EXPECT_EQ(want, d.X());
}

// ---------------------------------------------------------------------------------------
// Refusals
// ---------------------------------------------------------------------------------------

struct Refusal {
  // One call that must end the process, with the text it must print. framed is false for the
  // file-reading errors, which appear as they are, without the frame that FatalReport adds.
  std::string message;
  std::function<void()> call;
  bool framed = true;
};

TEST(Minpack, Refusals) {
  const std::string path = ScratchPath("minpack_bad_start.txt");
  WriteWholeFile(path, "0.3 -0.2 abc 0.7\n");
  // Sets the point first, so that the refusal under test is about the package and not about an
  // unset x_dv. The package is changed after creation because CreateTSminpack itself refuses the
  // value 2.
  auto ready = [] {
    TSminpack *mp = Record(Rosenbrock, nullptr, 2);
    mp->x_dv->v[0] = mp->x_dv->v[1] = 0.0;
    mp->x_dv->flag = V_SET;
    return mp;
  };
  const std::vector<Refusal> rows = {
      {".../optpackage/CreateTSminpack():  Have not got time to specify other minimization packages than gbminwel",
       [] { CreateTSminpack(Rosenbrock, nullptr, nullptr, nullptr, nullptr, 2, 2); }},
      {".../optpackage/minobj_gbminwelwrap(): (1) MINPACK_GBMINWEL_PS must be created and (2) there exists an objective function assigned to MINPACK_GBMINWEL_PS->minobj",
       [] { double x[2] = {0, 0}; SetMingbminwelGlobal(nullptr); minobj_gbminwelwrap(x, 2, nullptr, nullptr); }},
      {".../optpackage/minobj_gbminwelwrap(): (1) MINPACK_GBMINWEL_PS must be created and (2) there exists an objective function assigned to MINPACK_GBMINWEL_PS->minobj",
       [] { double x[2] = {0, 0}; SetMingbminwelGlobal(Record(nullptr, nullptr, 2)); minobj_gbminwelwrap(x, 2, nullptr, nullptr); }},
      {".../optpackage/mingrad_gbminwelwrap(): (1) MINPACK_GBMINWEL_PS must be created and (2) there exists a gradient function assigned to MINPACK_GBMINWEL_PS->mingrad",
       [] { double x[2] = {0, 0}, g[2]; SetMingbminwelGlobal(Record(Rosenbrock, nullptr, 2)); mingrad_gbminwelwrap(x, 2, g, nullptr, nullptr); }},
      {".../optpackage/gbminwelwrap(): the minimiser's dimension must be the length of the point of MINPACK_GBMINWEL_PS",
       [] { double x[3] = {0, 0, 0}; SetMingbminwelGlobal(Record(Rosenbrock, nullptr, 2)); minobj_gbminwelwrap(x, 3, nullptr, nullptr); }},
      {"optpackage/minfinder():  (1) minpack_ps must be created and (2) I have not got time to specify other minimization packages such as ISML",
       [&] { TSminpack *mp = ready(); mp->package = 2; minfinder(mp); }},
      {"optpackage/ minfinder(): Parameter x_dv must be initialized", [] { minfinder(Record(Rosenbrock, nullptr, 2)); }},
      {".../fpq_comfuns/CreateTSinput(): check the first integer in the first row below the line //== gradstps_gbminwel_dv ==// in the input data file",
       [] { CreateTSargs_blockgbminwel(TextFile("//== gradstps_gbminwel_dv ==//\nthree\n")); }},
      {".../fpq_comfuns/CreateTSinput(): check the data matrix or vector after the first row below the line //== gradstps_gbminwel_dv ==// in the input data file",
       [] { CreateTSargs_blockgbminwel(TextFile("//== gradstps_gbminwel_dv ==//\n3\n0.1 x 0.2\n")); }},
      // mended: the driver needs three steps
      {".../fpq_comfuns/CreateTSinput(): the first integer below the line //== gradstps_gbminwel_dv ==// must be at least 3 (steps of block 1, block 2 and all parameters)",
       [] { CreateTSargs_blockgbminwel(TextFile("//== gradstps_gbminwel_dv ==//\n2\n0.1 0.2\n")); }},
      {"optpackage/ minfinder_blockgbminwel(): free parameters x_dv must be initialized",
       [] { Driver d(Settings("")); d.mp->x_dv->flag = 0; minfinder_blockgbminwel(d.mp); }},
      // mended: a criterion that never shrinks below its end would never end the passes
      {"optpackage/minfinder_blockgbminwel(): criterion_end must be positive and criterion_increment below 1 for the passes to end",
       [] { Driver d(Settings("//== criterion_increment ==//\n1\n")); minfinder_blockgbminwel(d.mp); }},
      {"optpackage/minfinder_blockgbminwel(): criterion_end must be positive and criterion_increment below 1 for the passes to end",
       [] { Driver d(Settings("//== criterion_end ==//\n0\n")); minfinder_blockgbminwel(d.mp); }},
      {"optpackage/InitializeForMinproblem(): Input vector gphi_dv must be free model parameters only", [] { Driver d(Settings(""), {0.1}); }},
      {"optpackage/InitializeForMinproblem(): the case indxStartValuesForMin = 2 has not been programmed yet",
       [] { Driver d(Settings("")); Vec g = MakeVector({0, 0}); InitializeForMinproblem(d.mp, nullptr, g.get(), 2); }},
      {"optpackage/InitializeForMinproblem(): Minimization vector must have length equal to # of free model parameters plus # of free transition matrix parameters",
       [] {
         // The record gets length 5 where the model needs 2 + 2 = 4. No destructors are given, as
         // the process is expected to end in the last call.
         TStateModel *model = TwoStateModel();
         void *proj = CreateTSetc_minproj(&model, nullptr, nullptr, nullptr);
         TSminpack *mp = CreateTSminpack(nullptr, &proj, nullptr, nullptr, nullptr, 5, 1);
         Vec g = MakeVector({0, 0});
         InitializeForMinproblem(mp, nullptr, g.get(), 1);
       }},
      {"optpackage/InitializeForMinproblem_const(): Input vector gphi_dv must be free model parameters only",
       [] { Driver d(Settings("")); Vec g = MakeVector({0, 0, 0}); InitializeForMinproblem_const(d.mp, nullptr, g.get(), 1); }},
      {"optpackage/InitializeForMinproblem_const(): the case indxStartValuesForMin = 2 has not been programmed yet",
       [] { Driver d(Settings("")); Vec g = MakeVector({0, 0}); InitializeForMinproblem_const(d.mp, nullptr, g.get(), 3); }},
      {"Error: optpackage/InitializeForMinproblem() -- cannot read the number from the file " + path + ".  Check the data file",
       [&] { Driver d(Settings("")); Vec g = MakeVector({0, 0}); InitializeForMinproblem(d.mp, const_cast<char *>(path.c_str()), g.get(), 0); },
       false},
      {"Error: optpackage/InitializeForMinproblem_const() -- cannot read the number from the file " + path + ".  Check the data file",
       [&] { Driver d(Settings("")); Vec g = MakeVector({0, 0}); InitializeForMinproblem_const(d.mp, const_cast<char *>(path.c_str()), g.get(), 0); },
       false},
      {"CreateTSpackage_imslconlin(): make sure (1) # of equality constraints no greater than total # of constraints and (2) number of free parameters must be greater than 0",
       [] { CreateTSpackagae_imslconlin(2, 3, 2); }},
      {"CreateTSpackage_imslconlin(): make sure (1) # of equality constraints no greater than total # of constraints and (2) number of free parameters must be greater than 0",
       [] { CreateTSpackagae_imslconlin(0, 0, 0); }},
  };
  for (const Refusal &r : rows) {
    // A refusal exits with status 1, so each call runs through RunToolkitChild, which reports how
    // it ended and what it printed instead of ending the test program.
    const ChildResult c = RunToolkitChild(r.call);
    EXPECT_TRUE(c.exited) << r.message;
    EXPECT_EQ(1, c.status) << r.message;
    // The block driver prints its progress before a refusal of a later step; the report is last.
    const std::string want = r.framed ? FatalReport(r.message) : r.message;
    // Compares the tail of the output. With 120 characters printed and 100 wanted it starts at 20;
    // if fewer were printed it starts at 0, because the unsigned difference would wrap to a huge
    // position and substr would throw.
    EXPECT_EQ(want, c.out.substr(c.out.size() >= want.size() ? c.out.size() - want.size() : 0)) << r.message;
  }
}

}  // namespace
