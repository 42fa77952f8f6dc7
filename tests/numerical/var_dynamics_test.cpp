// VAR dynamics against independent computations: impulse responses of random stable VAR(2)
// systems by simulating the VAR from each shock, counterfactual paths from the explicit
// history of the variables, sign normalisation of A0 draws with known sign patterns, and
// the responses of AR polynomials in closed form. Every index check refuses fatally.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numerical/dynamics.h"
#include "support/toolkit_containers.h"
#include "support/var_fixtures.h"

namespace {

// Builds a cell with one matrix per entry of ms, each with its own dimensions. The caller owns the
// result; the tests that keep one wrap it in Cell.
TSdcell *CellOf(const std::vector<Dense> &ms) {
  const int n = (int)ms.size();
  // These dimension vectors are released on return, while the cell lives on with the caller.
  IVec rows(CreateVector_int(n)), cols(CreateVector_int(n));
  for (int s = 0; s < n; ++s) {
    rows->v[s] = ms[s].rows;
    cols->v[s] = ms[s].cols;
  }
  TSdcell *c = CreateCell_lf(rows.get(), cols.get());
  for (int s = 0; s < n; ++s) {
    for (size_t k = 0; k < ms[s].a.size(); ++k) c->C[s]->M[k] = ms[s].a[k];
    // Marks the matrix as holding values. The routines under test refuse input whose flag is
    // unset.
    c->C[s]->flag = M_GE;
  }
  return c;
}
// Lets a unique_ptr release the cell through the toolkit's own destroy routine.
struct CellDeleter {
  void operator()(TSdcell *c) const { DestroyCell_lf(c); }
};
using Cell = std::unique_ptr<TSdcell, CellDeleter>;

// Works on its own copy, so the matrix passed in keeps its values.
Dense Scaled(Dense d, double s) {
  for (double &v : d.a) v *= s;
  return d;
}

// ---------------------------------------------------------------------------------------
// Impulse responses
// ---------------------------------------------------------------------------------------

// Response to shock j: y_0 = column j of S, y_t' = sum_k y_{t-k}' Bh_k, the VAR run forward.
Dense SimulatedResponses(const Dense &bh, const Dense &s, int nlags, int steps) {
  const int nvar = s.rows;
  // Rows run over variables within shocks and columns over steps. With three variables, the
  // response of variable 2 to shock 1 is in row 2 + 1 * 3 = 5.
  Dense imf(nvar * nvar, steps);
  for (int j = 0; j < nvar; ++j) {
    std::vector<std::vector<double>> y(steps, std::vector<double>(nvar, 0.0));
    for (int i = 0; i < nvar; ++i) y[0][i] = s(i, j);
    // Lags reaching back before the shock are zero, so k stops at t. The coefficient of variable u
    // at lag k is in row (k - 1) * nvar + u: with three variables, lag 2 of variable 1 is row 4.
    for (int t = 1; t < steps; ++t)
      for (int v = 0; v < nvar; ++v)
        for (int k = 1; k <= nlags && k <= t; ++k)
          for (int u = 0; u < nvar; ++u) y[t][v] += y[t - k][u] * bh((k - 1) * nvar + u, v);
    for (int t = 0; t < steps; ++t)
      for (int i = 0; i < nvar; ++i) imf(i + j * nvar, t) = y[t][i];
  }
  return imf;
}

TEST(Impulse, RandomStableVar2AgainstSimulation) {
  struct Row {
    int nvar, nlags, steps, extra_rows;
    unsigned seed;
  };
  // The rows cover one step, where the impact matrix alone is returned, a single lag, and
  // coefficient matrices with an extra row. The simulation never reads that row, so fn_impulse
  // must ignore it too.
  const std::vector<Row> rows = {{3, 2, 40, 1, 1}, {3, 2, 1, 0, 2}, {2, 2, 12, 0, 3}, {4, 2, 25, 1, 4}, {3, 1, 10, 0, 5}};
  for (const Row &r : rows) {
    // Each lag matrix has row sums below 0.5/nlags in size: the VAR is stable.
    const Dense bh = Scaled(RandomDense(r.nvar * r.nlags + r.extra_rows, r.nvar, r.seed), 0.45 / (r.nvar * r.nlags));
    const Dense s = RandomDense(r.nvar, r.nvar, 100 + r.seed);
    // The output starts filled with 5.0 and with its flag unset, so an entry that is not written
    // shows up in the comparison.
    Mat Bh = MakeMatrix(bh), S = MakeMatrix(s), imf = MakeMatrix(Dense(r.nvar * r.nvar, r.steps, 5.0), 0);
    fn_impulse(imf.get(), Bh.get(), S.get(), r.nlags, r.steps);
    EXPECT_EQ(M_GE, imf->flag);
    const Dense want = SimulatedResponses(bh, s, r.nlags, r.steps);
    EXPECT_LT(MaxAbsDifference(want, ToDense(imf.get())), 1e-14) << r.seed;
    if (r.steps > 20) {
      // The offset selects the last column. With 3 variables and 40 steps it starts at 39 * 9 =
      // 351, and a stable system has almost died out by then.
      for (int k = 0; k < r.nvar * r.nvar; ++k) EXPECT_LT(std::fabs(imf->M[k + (r.steps - 1) * r.nvar * r.nvar]), 1e-3);
    }
  }
  // nlags 1, Bh = a I, S = I: step t is a^t I.
  const double a = 0.5;
  Mat Bh = MakeMatrix(Scaled(IdentityDense(2), a)), S = MakeMatrix(IdentityDense(2)), imf = MakeMatrix(Dense(4, 5), 0);
  fn_impulse(imf.get(), Bh.get(), S.get(), 1, 5);
  for (int t = 0; t < 5; ++t) {
    // Powers of 0.5 are exact in binary, so equality is required: step 3 gives 0.125. Entries 0
    // and 3 are each variable's response to its own shock, and entry 1 is a cross response that
    // stays zero.
    EXPECT_EQ(std::pow(a, t), imf->M[0 + 4 * t]);
    EXPECT_EQ(0.0, imf->M[1 + 4 * t]);
    EXPECT_EQ(std::pow(a, t), imf->M[3 + 4 * t]);
  }
}

TEST(Impulse, LevelsAccumulateTheListedVariablesAndKeepTheOthers) {
  // 3 steps, nvar 2: columns (v + shock*nvar) = (0,0), (1,0), (0,1), (1,1).
  const Dense imf = Rows(3, 4, {1, 2, 3, 4,  //
                                1, 20, 30, 40,
                                1, 200, 300, 400});
  struct Row {
    std::vector<int> list;
    Dense want;
  };
  // Variable v accumulates under every shock, in columns v and v + 2. Listing 0 turns column 0
  // from 1, 1, 1 into 1, 2, 3 and column 2 from 3, 30, 300 into 3, 33, 333, while columns 1 and 3
  // are copied unchanged.
  const std::vector<Row> rows = {
      {{0}, Rows(3, 4, {1, 2, 3, 4, 2, 20, 33, 40, 3, 200, 333, 400})},
      {{1}, Rows(3, 4, {1, 2, 3, 4, 1, 22, 30, 44, 1, 222, 300, 444})},
      {{0, 1}, Rows(3, 4, {1, 2, 3, 4, 2, 22, 33, 44, 3, 222, 333, 444})},
      {{1, 1}, Rows(3, 4, {1, 2, 3, 4, 1, 22, 30, 44, 1, 222, 300, 444})},  // a repeat accumulates once
  };
  for (const Row &r : rows) {
    Mat in = MakeMatrix(imf);
    IVec list = MakeIntVector(r.list);
    // Created, separate and in place.
    TSdmatrix *created = hx_impulse2levels(nullptr, in.get(), list.get());
    EXPECT_EQ(0.0, MaxAbsDifference(r.want, ToDense(created)));
    EXPECT_EQ(M_GE, created->flag);
    DestroyMatrix_lf(created);
    Mat out = MakeMatrix(Dense(3, 4, -9.0), 0);
    // With an output given, the same pointer comes back. The fill of -9.0 and the unset flag
    // reveal columns that were not copied.
    EXPECT_EQ(out.get(), hx_impulse2levels(out.get(), in.get(), list.get()));
    EXPECT_EQ(0.0, MaxAbsDifference(r.want, ToDense(out.get())));
    EXPECT_EQ(0.0, MaxAbsDifference(imf, ToDense(in.get())));
    // In place comes last because it overwrites the input that the two other forms and the check
    // above still need.
    EXPECT_EQ(in.get(), hx_impulse2levels(in.get(), in.get(), list.get()));
    EXPECT_EQ(0.0, MaxAbsDifference(r.want, ToDense(in.get())));
  }
}

// ---------------------------------------------------------------------------------------
// Counterfactual paths
// ---------------------------------------------------------------------------------------

struct Var {
  int nvar, nlags;
  std::vector<Dense> B, A0inv;  // per regime
  // Every equation has nlags coefficients per variable and a constant, which is the last row of B
  // and the last entry of the regressor.
  int ncoef() const { return nvar * nlags + 1; }
};

Var RandomVar(int nvar, int nlags, int nregimes, unsigned seed) {
  Var v{nvar, nlags, {}, {}};
  for (int s = 0; s < nregimes; ++s) {
    // Seeds step by 10 from regime to regime, and A0inv takes the next one, so no two matrices of
    // a system share a seed. With seed 31 and two regimes they are 31, 32, 41 and 42.
    v.B.push_back(Scaled(RandomDense(v.ncoef(), nvar, seed + 10 * s), 0.4));
    v.A0inv.push_back(RandomDense(nvar, nvar, seed + 10 * s + 1));
  }
  return v;
}

// Path from the history: pre-sample lags from x0 (latest first), each y_t from the regressor
// (y_{t-1}, ..., y_{t-nlags}, x0's constant) built anew from the history.
struct PathResult {
  // Besides the path, this keeps the regressor as it stands after the last step, which
  // fn_ctfals_sm must leave in its x argument.
  Dense y;
  std::vector<double> x_after;
};
PathResult HistoryPath(const Var &v, const std::vector<double> &x0, const Dense &shocks, int bloc, int nfores,
                       const std::vector<int> &regimes) {
  // Each step forms y_t' = x'B + e'A0inv with the matrices of that step's regime. Both regimes and
  // y are indexed from the first forecast step, whereas shocks are indexed by sample period.
  const int nvar = v.nvar, L = v.nlags;
  std::vector<std::vector<double>> hist;  // oldest first
  // x0 lists the latest lag first, so the loop runs backwards to store the oldest first. With two
  // variables and two lags, x0 = (a, b, c, d, 1) gives the history (c, d), (a, b).
  for (int l = L - 1; l >= 0; --l) hist.emplace_back(x0.begin() + l * nvar, x0.begin() + (l + 1) * nvar);
  const double constant = x0.back();
  Dense y(nvar, nfores);
  std::vector<double> x;
  // Rebuilding the whole vector from the history avoids shifting lags in place, so a mistake in
  // such a shift cannot occur on both sides of the comparison.
  auto regressor = [&] {
    x.clear();
    for (int l = 1; l <= L; ++l) x.insert(x.end(), hist[hist.size() - l].begin(), hist[hist.size() - l].end());
    x.push_back(constant);
  };
  for (int t = 0; t < nfores; ++t) {
    regressor();
    const int s = regimes[t];
    std::vector<double> yt(nvar, 0.0);
    for (int j = 0; j < nvar; ++j) {
      for (int k = 0; k < v.ncoef(); ++k) yt[j] += x[k] * v.B[s](k, j);
      // The shocks are read at the sample period: with bloc = 2, forecast step 0 uses column 2.
      for (int k = 0; k < nvar; ++k) yt[j] += shocks(k, bloc + t) * v.A0inv[s](k, j);
      y(j, t) = yt[j];
    }
    // Appended once all equations are done, so that the step becomes lag 1 of the next one.
    hist.push_back(yt);
  }
  // One more build after the loop, so that the returned regressor includes the last forecast as
  // its first lag.
  regressor();
  return {y, x};
}

TEST(Counterfactual, OneRegimeZeroShocksIsXPrimeB) {
  for (int nlags : {1, 2, 3}) {
    const Var v = RandomVar(2, nlags, 1, 7u + nlags);
    // Both ends are included: periods 2 to 5 are 5 - 2 + 1 = 4 forecast steps.
    const int T = 7, bloc = 2, eloc = 5, nfores = eloc - bloc + 1;
    std::vector<double> x0;
    // The lag values stop one short of ncoef because the last place is kept for the constant 1.0
    // added below.
    for (int k = 0; k < v.ncoef() - 1; ++k) x0.push_back(0.3 * k - 0.5);
    x0.push_back(1.0);
    const Dense shocks(2, T);
    const PathResult want = HistoryPath(v, x0, shocks, bloc, nfores, std::vector<int>(nfores, 0));
    Cell B(CellOf(v.B)), A(CellOf(v.A0inv));
    Mat y = MakeMatrix(Dense(2, nfores), 0), e = MakeMatrix(shocks);
    Vec x = MakeVector(x0);
    IVec S = MakeIntVector(std::vector<int>(nfores, 0));
    fn_ctfals_sm(y.get(), x.get(), bloc, eloc, e.get(), S.get(), B.get(), A.get());
    EXPECT_LT(MaxAbsDifference(want.y, ToDense(y.get())), 1e-14);
    EXPECT_EQ(M_GE, y->flag);
    // The routine updates x in place, so a caller that wants to reuse its starting point must keep
    // a copy.
    const std::vector<double> after = ToStd(x.get());
    for (size_t k = 0; k < after.size(); ++k) EXPECT_NEAR(want.x_after[k], after[k], 1e-14);
  }
}

TEST(Counterfactual, RegimePathsShocksAndSwitchedOffShocks) {
  const Var v = RandomVar(3, 2, 2, 31u);
  // The range leaves out the first and the last sample period, so an error in the offset into the
  // shocks changes the path.
  const int T = 8, bloc = 1, eloc = 6, nfores = eloc - bloc + 1;
  const Dense shocks = RandomDense(3, T, 77u);
  std::vector<double> x0 = {0.1, -0.2, 0.3, 0.5, 0.0, -1.0, 1.0};
  const std::vector<int> sT = {1, 0, 1, 1, 0, 0, 1, 0};  // the sample's path
  {
    // Six entries for six steps: fn_ctfals_sm reads this path from the first forecast step, not
    // from the start of the sample.
    const std::vector<int> sn = {0, 1, 1, 0, 1, 0};  // the forecast's path
    const PathResult want = HistoryPath(v, x0, shocks, bloc, nfores, sn);
    Cell B(CellOf(v.B)), A(CellOf(v.A0inv));
    // Two columns more than needed: a wider output is accepted, and the comparison covers just the
    // first nfores columns.
    Mat y = MakeMatrix(Dense(3, nfores + 2), 0), e = MakeMatrix(shocks);
    Vec x = MakeVector(x0);
    IVec S = MakeIntVector(sn);
    fn_ctfals_sm(y.get(), x.get(), bloc, eloc, e.get(), S.get(), B.get(), A.get());
    EXPECT_LT(MaxAbsDifference(want.y, Block(ToDense(y.get()), 3, nfores)), 1e-14);
  }
  {
    // Shocks 0 and 2 switched off, in the shock matrix itself, from bloc to eloc.
    Dense off = shocks;
    // Columns outside bloc to eloc keep their shocks, and the comparison at the end of this block
    // confirms that the routine leaves them alone.
    for (int t = bloc; t <= eloc; ++t) off(0, t) = off(2, t) = 0.0;
    // Here the regimes are indexed by sample period, so the reference takes periods 1 to 6 of sT,
    // which are 0, 1, 1, 0, 0, 1.
    const std::vector<int> regimes(sT.begin() + bloc, sT.begin() + eloc + 1);
    const PathResult want = HistoryPath(v, x0, off, bloc, nfores, regimes);
    Cell B(CellOf(v.B)), A(CellOf(v.A0inv));
    Mat y = MakeMatrix(Dense(3, nfores), 0), e = MakeMatrix(shocks);
    Vec x = MakeVector(x0);
    // The list is deliberately out of order, since it is a set of shocks to switch off and its
    // order must not matter.
    IVec S = MakeIntVector(sT), none = MakeIntVector({2, 0});
    fn_ctfals_givenshocks_sm(y.get(), x.get(), bloc, eloc, e.get(), S.get(), B.get(), A.get(), none.get());
    EXPECT_LT(MaxAbsDifference(want.y, ToDense(y.get())), 1e-14);
    // The zeros are written into the caller's own shock matrix, so whoever needs the original
    // shocks afterwards must copy them first.
    EXPECT_EQ(0.0, MaxAbsDifference(off, ToDense(e.get())));
  }
}

TEST(Counterfactual, PolicyEquationFromAnotherRegime) {
  // Equation 1 of every regime is taken from regime 0, while equation 0 stays that of the regime
  // in force.
  const int nvar = 2, nlags = 1, ncoef = 3, statecon = 0, selej = 1;
  std::vector<Dense> A0 = {Rows(2, 2, {2.0, 0.3, -0.4, 1.5}), Rows(2, 2, {1.0, -0.6, 0.2, 3.0})};
  std::vector<Dense> Ap = {Scaled(RandomDense(ncoef, nvar, 3u), 0.5), Scaled(RandomDense(ncoef, nvar, 4u), 0.5)};
  // The reference: column selej of every regime from regime statecon, B = A+ A0^{-1}.
  Var v{nvar, nlags, {}, {}};
  for (int s = 0; s < 2; ++s) {
    Dense a0 = A0[s], ap = Ap[s];
    // Equations are columns. For regime 1 the matrix becomes (1, 0.3; 0.2, 1.5), its first column
    // its own and its second from regime 0. For regime 0 itself the copy changes nothing.
    for (int i = 0; i < nvar; ++i) a0(i, selej) = A0[statecon](i, selej);
    for (int i = 0; i < ncoef; ++i) ap(i, selej) = Ap[statecon](i, selej);
    // The inverse is taken after the replacement, because changing one column of A0 can change
    // every entry of the inverse and thus every column of B.
    const Dense inv = DenseInverse(a0);
    v.B.push_back(NaiveProduct(ap, inv));
    v.A0inv.push_back(inv);
  }
  const Dense shocks = RandomDense(nvar, 5, 9u);
  const std::vector<int> sT = {1, 1, 0, 1, 0};
  const int bloc = 1, eloc = 4;
  const std::vector<double> x0 = {0.4, -0.3, 1.0};
  // The regimes are those of periods 1 to 4, as many as there are forecast steps.
  const PathResult want = HistoryPath(v, x0, shocks, bloc, 4, std::vector<int>(sT.begin() + 1, sT.end()));
  Cell A0c(CellOf(A0)), Apc(CellOf(Ap));
  Mat y = MakeMatrix(Dense(nvar, 4), 0), e = MakeMatrix(shocks);
  Vec x = MakeVector(x0);
  IVec S = MakeIntVector(sT);
  // The A0 cell comes before the A+ cell in this call, whereas the other two routines take the
  // coefficients first and the inverse second.
  fn_ctfals_policyonly(y.get(), x.get(), bloc, eloc, e.get(), S.get(), statecon, selej, A0c.get(), Apc.get());
  EXPECT_LT(MaxAbsDifference(want.y, ToDense(y.get())), 1e-13);
  // Unlike fn_ctfals_givenshocks_sm, this routine must leave the shock matrix as it was.
  EXPECT_EQ(0.0, MaxAbsDifference(shocks, ToDense(e.get())));
}

// ---------------------------------------------------------------------------------------
// Sign normalisation and structural responses
// ---------------------------------------------------------------------------------------

TEST(Normalization, RestoresTheSignsOfThePeak) {
  const Dense peak = Rows(3, 3, {2.0, 0.5, -0.3, 0.1, 1.5, 0.2, -0.4, 0.7, 3.0});
  // Each entry is the sign put on one column of the peak. The patterns cover no change, one
  // flipped column, first or second, and all flipped.
  const std::vector<std::vector<double>> signs = {{1, 1, 1}, {1, -1, 1}, {-1, -1, -1}, {-1, 1, 1}};
  for (const auto &d : signs) {
    Dense draw = peak;
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) draw(i, j) *= d[j];
    Mat A0draw = MakeMatrix(draw), A0peak = MakeMatrix(peak);
    Vec w(CreateVector_lf(3));
    fn_pqnormalization(w.get(), A0draw.get(), A0peak.get());
    EXPECT_LT(MaxAbsDifference(peak, ToDense(A0draw.get())), 1e-15);
    // The draw is the peak times diag(d), so the inverse of the draw times the peak is diag(d)
    // again. The output vector therefore holds the sign applied to each column, near 1 or -1.
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(d[j], w->v[j], 1e-14);
    // The first call normalised its matrix in place, so the form with a null output vector needs a
    // new copy of the draw.
    Mat again = MakeMatrix(draw);
    fn_pqnormalization(nullptr, again.get(), A0peak.get());
    EXPECT_LT(MaxAbsDifference(peak, ToDense(again.get())), 1e-15);
  }
}

TEST(StructuralResponses, AutoregressionsInClosedForm) {
  // r_t = c0 + a r_{t-1}: c0 (1 - a^{t+1}) / (1 - a).
  Vec r(CreateVector_lf(6)), a1 = MakeVector({0.5});
  DynamicResponsesAR(r.get(), 1.0, a1.get());
  // The constant enters at every step, as in 1 + 0.5 * 1 = 1.5 and then 1 + 0.5 * 1.5 = 1.75. All
  // these values are exact in binary, which allows the comparison by equality.
  const std::vector<double> want = {1.0, 1.5, 1.75, 1.875, 1.9375, 1.96875};
  EXPECT_EQ(want, ToStd(r.get()));
  EXPECT_EQ(V_SET, r->flag);
  // Two lags: the recursion by hand.
  Vec a2 = MakeVector({0.5, -0.25});
  DynamicResponsesAR(r.get(), 2.0, a2.get());
  std::vector<double> two = {2.0};
  // Lags before the start count as zero. Step 1 gives 2 + 0.5 * 2 = 3, and step 2 gives 2 + 0.5 *
  // 3 - 0.25 * 2 = 3. The result vector is reused, so the earlier responses must be overwritten.
  for (int t = 1; t < 6; ++t) two.push_back(2.0 + 0.5 * two[t - 1] - 0.25 * (t >= 2 ? two[t - 2] : 0.0));
  EXPECT_EQ(two, ToStd(r.get()));

  // Equation a0 = (2, 1), lag 1 = (1, 0.5), left-hand variable 0: a = 0.5, c0 = -0.5 and -0.25.
  Vec a0p = MakeVector({2.0, 1.0, 1.0, 0.5});
  // One row per step and one column per variable of the equation, the left-hand one included.
  Mat resp = MakeMatrix(Dense(5, 2), 0);
  DynamicResponsesForStructuralEquation(resp.get(), 0, 1, a0p.get());
  EXPECT_EQ(M_GE, resp->flag);
  for (int t = 0; t < 5; ++t) {
    // The factor 2.0 is 1 / (1 - a) for a = 0.5. Column 0 thus starts at -0.5 and goes on to
    // -0.75, and column 1, five entries further on, starts at -0.25.
    EXPECT_DOUBLE_EQ(-0.5 * 2.0 * (1.0 - std::pow(0.5, t + 1)), resp->M[t]);
    EXPECT_DOUBLE_EQ(-0.25 * 2.0 * (1.0 - std::pow(0.5, t + 1)), resp->M[t + 5]);
  }
}

// ---------------------------------------------------------------------------------------
// Refusals
// ---------------------------------------------------------------------------------------

struct Refusal {
  // The expected text without its frame; RunTable adds that through FatalReport when framed is
  // set.
  std::string message;
  std::function<void()> call;
  bool framed = true;  // through fn_DisplayError, else printed as it stands
};

// Every entry is 0.5, so a square matrix of order 2 or more is singular, which the singular-draw
// row relies on. A flag of 0 stands for a matrix without values, as used for outputs and for the
// refusals of unset input.
TSdmatrix *M(int r, int c, int flag = M_GE) {
  TSdmatrix *m = CreateConstantMatrix_lf(r, c, 0.5);
  m->flag = flag;
  return m;
}
TSdvector *V(int n) { return CreateConstantVector_lf(n, 1.0); }
// Gives up ownership to a raw pointer. These short builders are called inside the table's lambdas,
// so their results are created in the child process that makes the call.
TSivector *I(std::vector<int> v) { return MakeIntVector(v).release(); }
// n regimes of r x c: scaled identities when square (invertible A0), else constants.
TSdcell *C(int n, int r, int c) {
  std::vector<Dense> ms;
  for (int s = 0; s < n; ++s) ms.push_back(r == c ? Scaled(IdentityDense(r), 1.0 + s) : Dense(r, c, 0.1));
  return CellOf(ms);
}

void RunTable(const std::vector<Refusal> &rows) {
  for (const Refusal &r : rows) {
    // Every call gets a child of its own, because a refusal ends the process. It has to exit
    // normally with status 1, so a crash by signal does not pass as a refusal.
    const ChildResult c = RunToolkitChild(r.call);
    EXPECT_TRUE(c.exited) << r.message;
    EXPECT_EQ(1, c.status) << r.message;
    EXPECT_EQ(r.framed ? FatalReport(r.message) : r.message, c.out) << r.message;
  }
}

// nvar 2, nlags 1: ncoef 3; shocks 2 x 5; two regimes.
TEST(Counterfactual, EveryIndexIsChecked) {
  std::vector<Refusal> rows;
  // The three routines share most of their arguments and checks, so one table of rows serves them
  // all, and only the prefix of the message changes.
  for (std::string routine : {"fn_ctfals_sm", "fn_ctfals_givenshocks_sm", "fn_ctfals_policyonly"}) {
    const std::string p = "gbhx/" + routine + "(): ";
    // call(y, x, bloc, eloc, shocks, regimes, B or A+, A0inv or A0, noshocks, statecon, selej)
    auto call = [routine](TSdmatrix *y, TSdvector *x, int bloc, int eloc, TSdmatrix *e, TSivector *s, TSdcell *b,
                          TSdcell *a, TSivector *none, int statecon, int selej) {
      if (routine == "fn_ctfals_sm") fn_ctfals_sm(y, x, bloc, eloc, e, s, b, a);
      if (routine == "fn_ctfals_givenshocks_sm") fn_ctfals_givenshocks_sm(y, x, bloc, eloc, e, s, b, a, none);
      // Here a is A0 and b is A+, so they are passed in the opposite order to the calls above.
      if (routine == "fn_ctfals_policyonly") fn_ctfals_policyonly(y, x, bloc, eloc, e, s, statecon, selej, a, b);
    };
    const bool sm = routine == "fn_ctfals_sm";
    // fn_ctfals_sm wants a regime for each forecast step, and the rows that use this vector have
    // at most three; the other two want one for each of the five sample periods.
    const std::vector<int> good_regimes = sm ? std::vector<int>{0, 1} : std::vector<int>{0, 0, 1, 1, 0};
    auto row = [&](const std::string &text, int bloc, int eloc, int yrows, int ycols, int xlen, int erows,
                   std::vector<int> regimes, int ncells, std::vector<int> none, int statecon, int selej) {
      // Everything is captured by copy, because the call runs in RunTable after this iteration's
      // locals are gone. A capture by reference would dangle.
      rows.push_back({p + text, [=] {
                        call(M(yrows, ycols, 0), V(xlen), bloc, eloc, M(erows, 5), I(regimes), C(ncells, 3, 2), C(ncells, 2, 2),
                             I(none), statecon, selej);
                      }});
    };
    const std::vector<int> g = good_regimes;
    // From 3 to 2 gives 2 - 3 + 1 = 0 steps. The later rows likewise start from a consistent set
    // of arguments and spoil the one thing their message names.
    row("Number of forecast steps must be greater than 0", 3, 2, 2, 2, 3, 2, g, 2, {0}, 0, 0);
    // The shocks have five columns, so the last valid end is 4. Three output columns match the
    // three steps and leave the end location as the fault.
    row("End location in the forecast horizon must be no greater than the sample size", 3, 5, 2, 3, 3, 2, g, 2, {0}, 0, 0);
    row("the number of rows of strshockstran_dm must be equal to nvar", 2, 3, 2, 2, 3, 3, g, 2, {0}, 0, 0);
    // mended: the indices the Part leaves unchecked
    row("Beginning location in the forecast horizon must be non-negative", -1, 0, 2, 2, 3, 2, g, 2, {0}, 0, 0);
    row("the output matrix must have a column for every forecast step", 2, 3, 2, 1, 3, 2, g, 2, {0}, 0, 0);
    // With two variables the valid lengths are 3, 5, 7 and so on. Length 4 is no multiple of 2
    // plus 1, and length 2 in the next row is too short for even one lag.
    row("the regressor vector must hold nvar*nlags + 1 values with nlags >= 1", 2, 3, 2, 2, 4, 2, g, 2, {0}, 0, 0);
    row("the regressor vector must hold nvar*nlags + 1 values with nlags >= 1", 2, 3, 2, 2, 2, 2, g, 2, {0}, 0, 0);
    if (sm) {
      // Two regimes allow the values 0 and 1, so the 2 at the second step is just out of range.
      row("Snfores_iv must hold a regime between 0 and the number of regimes - 1 for every forecast step", 2, 3, 2, 2, 3, 2, {0, 2}, 2, {0}, 0, 0);
      // Periods 2 to 4 need three regimes and the vector holds two, so its length is checked as
      // well as its values.
      row("Snfores_iv must hold a regime between 0 and the number of regimes - 1 for every forecast step", 2, 4, 2, 3, 3, 2, {0, 1}, 2, {0}, 0, 0);
    } else {
      const std::string bad = "S_Tdraw_iv must hold a regime between 0 and the number of regimes - 1 for every period from bloc to eloc";
      // The -1 stands at period 3, inside the range from 2 to 3 that is read.
      row(bad, 2, 3, 2, 2, 3, 2, {0, 0, 1, -1, 0}, 2, {0}, 0, 0);
      // Period 4 needs a fifth entry, but the vector ends at period 3.
      row(bad, 2, 4, 2, 3, 3, 2, {0, 0, 1, 1}, 2, {0}, 0, 0);
    }
    // The valid 0 comes first, so the refusal shows that the entries after it are checked too.
    if (routine == "fn_ctfals_givenshocks_sm") row("noshocks_iv must list shocks between 0 and nvar - 1", 2, 3, 2, 2, 3, 2, g, 2, {0, 2}, 0, 0);
    if (routine == "fn_ctfals_policyonly") {
      // Both rows lie one step outside their range, at the upper end for statecon and at the lower
      // end for selej.
      row("statecon must be between 0 and the number of regimes - 1", 2, 3, 2, 2, 3, 2, g, 2, {0}, 2, 0);
      row("selej must be between 0 and nvar - 1", 2, 3, 2, 2, 3, 2, g, 2, {0}, 0, -1);
    }
  }
  // Cells of the wrong shape.
  rows.push_back({"gbhx/fn_ctfals_sm(): every regime needs an ncoef x nvar coefficient matrix and an nvar x nvar A0 inverse",
                  [] { fn_ctfals_sm(M(2, 2, 0), V(3), 0, 1, M(2, 5), I({0, 0}), C(1, 2, 2), C(1, 2, 2)); }});
  // Three regressors and two equations call for a 3 x 2 coefficient matrix, while this one is 2 x
  // 2. The A0 matrix has the right shape.
  rows.push_back({"gbhx/fn_ctfals_policyonly(): every regime needs an ncoef x nvar coefficient matrix and an nvar x nvar A0",
                  [] { fn_ctfals_policyonly(M(2, 2, 0), V(3), 0, 1, M(2, 5), I({0, 0}), 0, 0, C(1, 2, 2), C(1, 2, 2)); }});
  RunTable(rows);
}

TEST(Dynamics, Refusals) {
  const std::string imp = ".../fn_impulse():  ", lev = ".../gbhx/hx_impulse2levels(): ",
                    dyn = ".../gbhx/DynamicResponsesForStructuralEquation():  ";
  // Some rows sit at a limit. Two lags of two variables need 2 * 3 = 6 coefficients and V(5) holds
  // five. With 2147483647 lags, nlags + 1 does not fit in an int, so the length check must not
  // depend on that sum. The list {5, 1} has a valid last entry and a bad first one, and five
  // columns are not the square of any nvar.
  RunTable({
      {".../gbhx/fn_pqnormalization():  input matrix for ML estimates must be created (memory allocated) and have legal values",
       [] { fn_pqnormalization(nullptr, M(2, 2), nullptr); }},
      {".../gbhx/fn_pqnormalization():  A0draw_dm and A0peak_dm must be square of one order and pqnmlz_dv of that length",
       [] { fn_pqnormalization(V(3), M(2, 2), M(2, 2)); }},
      {".../gbhx/fn_pqnormalization(): errors when calling BdivA_rgens() with error flag 2",
       [] { fn_pqnormalization(nullptr, M(2, 2), M(2, 2)); }, false},  // a singular draw
      {".../gbhx/fn_ctfals_policyonly(): tf_Bs_dc->C[si] -- errors when calling BdivA_rgens() with error flag 2",
       [] {
         // Both columns are equal, so this A0 has no inverse. All shapes and indices are valid,
         // which lets the call get past the argument checks and fail in the division.
         TSdcell *a0 = CellOf({Dense(2, 2, 0.5)});
         fn_ctfals_policyonly(M(2, 2, 0), V(3), 0, 1, M(2, 5), I({0, 0}), 0, 0, a0, C(1, 3, 2));
       },
       false},
      {imp + "the output impulse matrix imftran_dm must be created (memory-allocated)", [] { fn_impulse(nullptr, M(2, 2), M(2, 2), 1, 3); }},
      {imp + "the input matrices Bh_dm and swich_dm must be created (memory-allocated)", [] { fn_impulse(M(4, 3, 0), nullptr, M(2, 2), 1, 3); }},
      {imp + "the input matrices Bh_dm and swich_dm must be given legal values", [] { fn_impulse(M(4, 3, 0), M(2, 2), M(2, 2, 0), 1, 3); }},
      {imp + "the lag length, nlags, must be equal to or greater than 1", [] { fn_impulse(M(4, 3, 0), M(2, 2), M(2, 2), 0, 3); }},
      {imp + "the number of steps for impulse responses, imsteps, must be must be equal to or greater than 1",
       [] { fn_impulse(M(4, 3, 0), M(2, 2), M(2, 2), 1, 0); }},
      {imp + "the input matrix, swishtran_dm, must be square", [] { fn_impulse(M(4, 3, 0), M(2, 2), M(2, 3), 1, 3); }},
      {imp + "the number of columns in Bh_dm must equal to the number of equations or endogenous variables",
       [] { fn_impulse(M(4, 3, 0), M(2, 3), M(2, 2), 1, 3); }},
      {imp + "Dimension of impulse matrix input matrix imftran_dm is incompatible with other input matrices or with the number of steps",
       [] { fn_impulse(M(4, 2, 0), M(2, 2), M(2, 2), 1, 3); }},
      {"Input matrix Bh_dm must have at least nvar*nlags rows", [] { fn_impulse(M(4, 3, 0), M(3, 2), M(2, 2), 2, 3); }},
      {lev + "the input matrix imf_dm must be (1) allocated memory and (2) given legal values", [] { hx_impulse2levels(nullptr, M(3, 4, 0), I({0})); }},
      {lev + "dimensions of the input matrix imf_dm and the output matrix imflev_dm must match exactly",
       [] { hx_impulse2levels(M(3, 5), M(3, 4), I({0})); }},
      {lev + " the last specified variable in vlist2levels_iv is out of the range of impulse responses", [] { hx_impulse2levels(nullptr, M(3, 4), I({0, 2})); }},
      // mended: every listed variable, and a column count that is a square
      {lev + " every variable in vlist2levels_iv must be between 0 and nvar - 1 for nvar*nvar columns", [] { hx_impulse2levels(nullptr, M(3, 4), I({5, 1})); }},
      {lev + " every variable in vlist2levels_iv must be between 0 and nvar - 1 for nvar*nvar columns", [] { hx_impulse2levels(nullptr, M(3, 5), I({1})); }},
      {lev + " the list of variables vlist2levels_iv must be created and hold at least one variable", [] { hx_impulse2levels(nullptr, M(3, 4), nullptr); }},
      {dyn + "(1) both input vector and output matrix must be allocated memory; (2) the input vector must have legal values",
       [] { DynamicResponsesForStructuralEquation(M(4, 2), 0, 1, nullptr); }},
      {dyn + "the lag length must be non-negative and a0p_dv must hold at least nvar*(nlags+1) coefficients",
       [] { DynamicResponsesForStructuralEquation(M(4, 2), 0, 2, V(5)); }},
      {dyn + "the lag length must be non-negative and a0p_dv must hold at least nvar*(nlags+1) coefficients",
       [] { DynamicResponsesForStructuralEquation(M(4, 2), 0, 2147483647, V(4)); }},
      {dyn + "the lag length must be non-negative and a0p_dv must hold at least nvar*(nlags+1) coefficients",
       [] { DynamicResponsesForStructuralEquation(M(4, 2), 0, -1, V(4)); }},
      {dyn + "the location for the left-hand-side variable must be between 0 and number of variables-1, inclusive",
       [] { DynamicResponsesForStructuralEquation(M(4, 2), 2, 1, V(4)); }},
      {".../gbhx/DynamicResponsesAR():  (1) both input and output vectors must be allocated memory; (2) the input vector must have legal values",
       [] { TSdvector *a = V(1); a->flag = 0; DynamicResponsesAR(V(3), 1.0, a); }},
  });
}

}  // namespace
