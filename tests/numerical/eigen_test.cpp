// Eigen-decompositions against matrices built from known spectra (Q*D*Q' with a Householder
// Q, rotation blocks for conjugate pairs), residuals of every eigenpair, and the ergodic
// distribution against the null vector of P - I found by elimination.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

#include "numerical/eigen.h"
#include "support/toolkit_containers.h"
#include "support/var_fixtures.h"

namespace {

using cd = std::complex<double>;

// I - 2 u u' / u'u for a random u: orthogonal and symmetric.
Dense Householder(int n, unsigned seed) {
  // The product u u' is divided by u'u, so the length of u cancels and only its direction matters;
  // u must not be the zero vector. For n = 1 the result is 1 - 2 = -1, which is still orthogonal.
  Dense u = RandomDense(n, 1, seed), q = IdentityDense(n);
  double uu = 0.0;
  for (int i = 0; i < n; ++i) uu += u(i, 0) * u(i, 0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) q(i, j) -= 2.0 * u(i, 0) * u(j, 0) / uu;
  return q;
}

// Frobenius norm, the square root of the sum of squared entries. The tests multiply their residual
// tolerances by it, so a matrix with larger entries is allowed proportionally larger rounding
// error.
double NormOf(const Dense &x) {
  double s = 0.0;
  for (double v : x.a) s += v * v;
  return std::sqrt(s);
}

// Sorted by real then imaginary part, and matched element by element.
void ExpectSameMultiset(std::vector<cd> got, std::vector<cd> want, double tol) {
  // Real parts within 1e-9 count as tied, and the imaginary part then decides. Without that
  // margin, rounding in the real parts of 0.5 + 2i and 0.5 - 2i could order the pair differently
  // in the two lists and match each value against its conjugate.
  auto less = [](cd a, cd b) { return a.real() < b.real() - 1e-9 || (std::fabs(a.real() - b.real()) <= 1e-9 && a.imag() < b.imag()); };
  std::sort(got.begin(), got.end(), less);
  std::sort(want.begin(), want.end(), less);
  // The sizes have to agree before the loop, which indexes both lists by the length of want. A
  // failure here returns from this helper only; the calling test goes on.
  ASSERT_EQ(want.size(), got.size());
  for (size_t k = 0; k < want.size(); ++k) EXPECT_LT(std::abs(got[k] - want[k]), tol) << k;
}

// One symmetric case. The spectrum needs n entries, because the test reads one for each diagonal
// position; it may be unsorted and may hold repeated values.
struct Sym {
  int n;
  std::vector<double> spectrum;
};

TEST(Eigen, SymmetricFromKnownSpectrumBothTriangles) {
  const std::vector<Sym> cases = {
      {1, {-3.5}}, {2, {1.0, 1.0}}, {3, {-2.0, 0.5, 7.0}}, {5, {3.0, -1.0, 0.0, 3.0, 10.0}}, {6, {1, 2, 3, 4, 5, 6}}};
  for (const Sym &c : cases) {
    Dense q = Householder(c.n, 17u + c.n), d(c.n, c.n);
    for (int i = 0; i < c.n; ++i) d(i, i) = c.spectrum[i];
    // S = Q D Q' has exactly the entries of D as eigenvalues, up to rounding, whatever orthogonal
    // Q is used, so the expected answer is known without another solver.
    const Dense s = NaiveProduct(NaiveProduct(q, d), NaiveTranspose(q));
    for (int flag : {M_SU, M_SL}) {
      // Only the stored triangle holds the matrix; the other one holds noise.
      Dense stored = s;
      // With M_SU the entries below the diagonal are overwritten, for example (2, 0) becomes 99 +
      // 2 - 0 = 101; with M_SL those above it. The diagonal belongs to both triangles and is kept.
      // A solver that read the wrong half would miss the spectrum by far.
      for (int i = 0; i < c.n; ++i)
        for (int j = 0; j < c.n; ++j)
          if ((flag == M_SU && i > j) || (flag == M_SL && i < j)) stored(i, j) = 99.0 + i - j;
      // V starts with flag 0, so the M_GE found after the call shows that eigrsym marked the
      // eigenvectors as a filled general matrix.
      Mat S = MakeMatrix(stored, flag), V = MakeMatrix(Dense(c.n, c.n), 0);
      Vec w(CreateVector_lf(c.n));
      ASSERT_EQ(0, eigrsym(w.get(), V.get(), S.get()));
      EXPECT_EQ(V_SET, w->flag);
      EXPECT_EQ(M_GE, V->flag);
      std::vector<double> want = c.spectrum, got = ToStd(w.get());
      // The solver is expected to return ascending eigenvalues, so the known spectrum is put in
      // that order first: 3, -1, 0, 3, 10 becomes -1, 0, 3, 3, 10.
      std::sort(want.begin(), want.end());
      for (int k = 0; k < c.n; ++k) EXPECT_NEAR(want[k], got[k], 1e-12 * 10) << c.n;
      EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
      const Dense vecs = ToDense(V.get());
      Dense lam(c.n, c.n);
      for (int i = 0; i < c.n; ++i) lam(i, i) = got[i];
      // Comparing S V with V Lambda leaves the sign of each eigenvector free, and also the choice
      // of basis for a repeated eigenvalue such as {1, 1}. The product uses the full matrix s, not
      // the copy with noise in one triangle.
      const Dense residual_sv = NaiveProduct(s, vecs), residual_vl = NaiveProduct(vecs, lam);
      EXPECT_LT(MaxAbsDifference(residual_sv, residual_vl), 1e-12 * NormOf(s)) << c.n;
      // Orthonormal columns are checked separately, because columns of zeros would also satisfy S
      // V = V Lambda.
      EXPECT_LT(MaxAbsDifference(NaiveProduct(NaiveTranspose(vecs), vecs), IdentityDense(c.n)), 1e-13);
      // Raw form, eigenvalues only.
      std::vector<double> raw(c.n);
      // One letter is lower case and the other upper case, so the raw form has to accept both
      // spellings of the triangle.
      const char ul = flag == M_SU ? 'u' : 'L';
      ASSERT_EQ(0, eigrsym_decomp(raw.data(), nullptr, stored.a.data(), c.n, ul));
      for (int k = 0; k < c.n; ++k) EXPECT_NEAR(got[k], raw[k], 1e-13 * NormOf(s));
    }
  }
}

// Block diagonal of 2x2 blocks [[a, -b], [b, a]] (eigenvalues a +- ib) and 1x1 blocks.
struct Blocks {
  // Each pair (a, b) is one 2x2 block. Its b should be nonzero, since the test counts pairs by
  // their nonzero imaginary parts.
  std::vector<std::pair<double, double>> pairs;
  std::vector<double> reals;
};

// Places the 2x2 blocks first and the 1x1 blocks after them, with k as the next free diagonal
// position. The eigenvalues are appended to spectrum, which is not cleared, so the caller passes
// an empty vector. One pair and two reals give order 2 * 1 + 2 = 4.
Dense BlockMatrix(const Blocks &b, std::vector<cd> *spectrum) {
  const int n = 2 * (int)b.pairs.size() + (int)b.reals.size();
  Dense m(n, n);
  int k = 0;
  for (auto [a, im] : b.pairs) {
    m(k, k) = m(k + 1, k + 1) = a;
    m(k, k + 1) = -im;
    m(k + 1, k) = im;
    spectrum->push_back(cd(a, im));
    spectrum->push_back(cd(a, -im));
    k += 2;
  }
  for (double r : b.reals) {
    m(k, k) = r;
    spectrum->push_back(cd(r, 0.0));
    ++k;
  }
  return m;
}

// Largest |X v - lambda v| (right) or |u^H X - lambda u^H| (left) over the eigenpairs.
double Residual(const Dense &x, const TSdzvector *vals, const TSdzmatrix *vecs, bool left) {
  const int n = x.rows;
  double worst = 0.0;
  for (int j = 0; j < n; ++j) {
    // Eigenvalue j belongs to column j of the vectors. Real and imaginary parts sit in separate
    // arrays stored by columns, so element k of vector j is at k + j * n.
    const cd lam(vals->real->v[j], vals->imag->v[j]);
    for (int i = 0; i < n; ++i) {
      cd lhs = 0.0;
      for (int k = 0; k < n; ++k) {
        const cd vk(vecs->real->M[k + j * n], vecs->imag->M[k + j * n]);
        // For a left vector, component i of u^H X sums conj(u_k) * x(k, i) down column i; for a
        // right vector, component i of X v runs along row i. The conjugate must appear on the
        // lambda side too, as it does below.
        lhs += left ? std::conj(vk) * x(k, i) : x(i, k) * vk;
      }
      const cd vi(vecs->real->M[i + j * n], vecs->imag->M[i + j * n]);
      worst = std::max(worst, std::abs(lhs - lam * (left ? std::conj(vi) : vi)));
    }
  }
  return worst;
}

TEST(Eigen, GeneralWithConjugatePairsUnpacked) {
  const std::vector<Blocks> cases = {
      {{{0.0, 1.0}}, {}},                      // the rotation: +-i
      {{{0.0, 1.0}, {0.0, 1.0}}, {}},          // two equal rotation blocks
      {{{0.5, 2.0}}, {-1.0, 3.0}},             // a pair and two reals
      {{{1.0, 0.5}, {-2.0, 1.5}}, {0.25}},     // two different pairs and a real
      {{}, {1.0, -2.0, 4.0}},                  // real spectrum only
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    std::vector<cd> spectrum;
    const Dense b = BlockMatrix(cases[c], &spectrum);
    const int n = b.rows;
    // A similarity by an orthogonal Q keeps the spectrum and breaks the block structure
    // (except for the plain rotation, tested as it stands).
    const Dense q = Householder(n, 5u + (unsigned)c);
    const Dense x = c == 0 ? b : NaiveProduct(NaiveProduct(q, b), NaiveTranspose(q));
    Mat X = MakeMatrix(x);
    TSdzvector *vals = CreateVector_dz(n);
    TSdzmatrix *rights = CreateMatrix_dz(n, n), *lefts = CreateMatrix_dz(n, n);
    ASSERT_EQ(0, eigrgen(vals, rights, lefts, X.get()));
    std::vector<cd> got;
    for (int j = 0; j < n; ++j) got.push_back(cd(vals->real->v[j], vals->imag->v[j]));
    // The order in which the solver returns eigenvalues is left open here. For two equal rotation
    // blocks both lists sort to -i, -i, i, i.
    ExpectSameMultiset(got, spectrum, 1e-12 * 10);
    EXPECT_LT(Residual(x, vals, rights, false), 1e-12 * NormOf(x)) << c;
    EXPECT_LT(Residual(x, vals, lefts, true), 1e-12 * NormOf(x)) << c;
    // Each pair is stored as conjugates: equal real parts, opposite imaginary parts.
    int pairs = 0;
    for (int j = 0; j < n; ++j) {
      // The test against zero is exact: a real eigenvalue must carry no rounding residue in its
      // imaginary part, and its right eigenvector must be purely real.
      if (vals->imag->v[j] == 0.0) {
        for (int i = 0; i < n; ++i) EXPECT_EQ(0.0, rights->imag->M[i + j * n]);
        continue;
      }
      // A complex eigenvalue needs its partner in the next position, so one in the last position
      // would make the following reads run past the end.
      ASSERT_LT(j + 1, n);
      EXPECT_EQ(-vals->imag->v[j], vals->imag->v[j + 1]);
      for (int i = 0; i < n; ++i) {
        EXPECT_EQ(rights->real->M[i + j * n], rights->real->M[i + (j + 1) * n]);
        EXPECT_EQ(rights->imag->M[i + j * n], -rights->imag->M[i + (j + 1) * n]);
        EXPECT_EQ(lefts->real->M[i + j * n], lefts->real->M[i + (j + 1) * n]);
      }
      ++pairs;
      // Skips the partner just checked; together with the loop's own step, j moves by two for a
      // pair and by one for a real eigenvalue.
      ++j;
    }
    EXPECT_EQ((int)cases[c].pairs.size(), pairs) << c;

    // The raw form gives the same numbers.
    std::vector<double> wr(n), wi(n), vr(n * n), vi(n * n, 0.0);
    // Left vectors are not requested here, although eigrgen was asked for both kinds. The
    // eigenvalues and right vectors must nevertheless agree exactly, not just within a tolerance.
    ASSERT_EQ(0, eigrgen_decomp(wr.data(), wi.data(), vr.data(), vi.data(), nullptr, nullptr, x.a.data(), n));
    for (int j = 0; j < n; ++j) {
      EXPECT_EQ(vals->real->v[j], wr[j]);
      EXPECT_EQ(vals->imag->v[j], wi[j]);
    }
    for (int k = 0; k < n * n; ++k) {
      EXPECT_EQ(rights->real->M[k], vr[k]);
      EXPECT_EQ(rights->imag->M[k], vi[k]);
    }
    DestroyMatrix_dz(lefts);
    DestroyMatrix_dz(rights);
    DestroyVector_dz(vals);
  }
}

// The null vector of P - I with sum 1: replace the last equation by the sum and eliminate.
std::vector<double> ErgodicByElimination(const Dense &p) {
  const int n = p.rows;
  Dense a(n, n);
  std::vector<double> rhs(n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a(i, j) = i == n - 1 ? 1.0 : p(i, j) - (i == j ? 1.0 : 0.0);
  rhs[n - 1] = 1.0;
  const Dense inv = DenseInverse(a);
  std::vector<double> x(n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) x[i] += inv(i, j) * rhs[j];
  return x;
}

Dense ColumnStochastic(int n, unsigned seed) {
  Dense r = RandomDense(n, n, seed);
  for (int j = 0; j < n; ++j) {
    double s = 0.0;
    // The assignment inside the sum shifts the entry and adds the shifted value. Entries above
    // -1.1 become positive, and a matrix with all entries positive has a single ergodic
    // distribution, which the elimination needs to be solvable.
    for (int i = 0; i < n; ++i) s += (r(i, j) = 1.1 + r(i, j));
    for (int i = 0; i < n; ++i) r(i, j) /= s;
  }
  return r;
}

TEST(Eigen, ErgodicDistribution) {
  struct Case {
    Dense p;
    std::vector<double> want;  // empty: by elimination
  };
  std::vector<Case> cases = {
      {Rows(2, 2, {0.9, 0.2, 0.1, 0.8}), {2.0 / 3.0, 1.0 / 3.0}},
      {Rows(2, 2, {0.0, 1.0, 1.0, 0.0}), {0.5, 0.5}},  // eigenvalues 1 and -1: the signed value decides
      {Rows(1, 1, {1.0}), {1.0}},
  };
  for (int n = 2; n <= 6; ++n) cases.push_back({ColumnStochastic(n, 40u + n), {}});
  for (const Case &c : cases) {
    const std::vector<double> want = c.want.empty() ? ErgodicByElimination(c.p) : c.want;
    Mat P = MakeMatrix(c.p);
    Vec p(CreateVector_lf(c.p.rows));
    ergodicp(p.get(), P.get());
    EXPECT_EQ(V_SET, p->flag);
    // The raw form returns an array that the caller owns and releases with free. It must match the
    // vector form bit for bit, while the known answer is met only within 1e-13.
    double *raw = alloc_ergodp2(c.p.a.data(), c.p.rows);
    for (int i = 0; i < c.p.rows; ++i) {
      EXPECT_NEAR(want[i], p->v[i], 1e-13) << c.p.rows;
      EXPECT_EQ(p->v[i], raw[i]);
    }
    std::free(raw);
  }
}

struct Refusal {
  const char *message;
  std::function<void()> call;
};

TEST(Eigen, Refusals) {
  // Builds a matrix of ones and then overwrites its flag, so a row can present any shape with any
  // storage mark. Nothing releases these records, because each call is expected to end its
  // process.
  auto M = [](int r, int c, int flag) {
    TSdmatrix *m = CreateConstantMatrix_lf(r, c, 1.0);
    m->flag = flag;
    return m;
  };
  auto V = [](int n) { return CreateVector_lf(n); };
  // Records of order 0, which the constructors do not make.
  static double cell[1] = {0.0};
  // The empty records point at a real cell, so they pass the checks for missing memory and it is
  // the check on the order that answers. Both parts of empty_dz share the same empty vector.
  static TSdmatrix empty_su = {cell, 0, 0, M_SU}, empty_ge = {cell, 0, 0, M_GE};
  static TSdvector empty_v = {cell, 0, V_SET};
  static TSdzvector empty_dz = {&empty_v, &empty_v};
  // The messages are compared in full, so their spelling must follow the library's to the letter.
  // In the last two rows, bad values given to ergodicp and alloc_ergodp2 are reported under the
  // names of the eigenvalue routines beneath them.
  const std::vector<Refusal> rows = {
      {".../mathlib/eigrsym():  input matrix (1) must be created (memory-alloacted) and (2) must be symmetric (either M_SU or M_SL)",
       [&] { eigrsym(V(2), nullptr, M(2, 2, M_GE)); }},
      {".../mathlib/eigrsym():  input eigenvalue vector must be created (memory-allocated)", [&] { eigrsym(nullptr, nullptr, M(2, 2, M_SU)); }},
      // mended: sizes and order 0 are refused before LAPACK sees them
      {".../mathlib/eigrsym():  the input matrix must be square, the eigenvalue vector of its order and the eigenvector matrix of its size",
       [&] { eigrsym(V(3), nullptr, M(2, 2, M_SU)); }},
      {".../mathlib/eigrsym():  the input matrix must be square, the eigenvalue vector of its order and the eigenvector matrix of its size",
       [&] { eigrsym(V(2), M(2, 1, 0), M(2, 2, M_SL)); }},
      {".../mathlib/eigrsym():  the input matrix must be square, the eigenvalue vector of its order and the eigenvector matrix of its size",
       [&] { eigrsym(V(2), nullptr, M(2, 3, M_SU)); }},
      {".../mathlib/eigrsym(): the order of the input matrix must be at least 1", [&] { eigrsym(&empty_v, nullptr, &empty_su); }},
      {".../mathlib/eigrsym_decomp(): the order of the input matrix must be at least 1", [&] { double w = 0; eigrsym_decomp(&w, nullptr, &w, 0, 'U'); }},
      {".../mathlib/eigrgen():  Input square matrix x_dm and eigen value vectors vals_dzv must be created (memory allocated) before the call to this function",
       [&] { eigrgen(nullptr, nullptr, nullptr, M(2, 2, M_GE)); }},
      {".../mathlib/eigrgen(): (1)input real matrix x_dm must be square; (2) the length of vals_dzv must match the dimension of x_dm",
       [&] { eigrgen(CreateVector_dz(3), nullptr, nullptr, M(2, 2, M_GE)); }},
      {".../mathlib/eigrgen(): (1)input real matrix x_dm must be square; (2) the length of vals_dzv must match the dimension of x_dm",
       [&] { eigrgen(CreateVector_dz(2), nullptr, nullptr, M(2, 3, M_GE)); }},
      {".../mathlib/eigrgen(): rights_dzm must have the same dimension as the input square matrix",
       [&] { eigrgen(CreateVector_dz(2), CreateMatrix_dz(2, 3), nullptr, M(2, 2, M_GE)); }},
      {".../mathlib/eigrgen(): lefts_dzm must have the same dimension as the input square matrix",
       [&] { eigrgen(CreateVector_dz(2), nullptr, CreateMatrix_dz(3, 2), M(2, 2, M_GE)); }},
      {".../mathlib/eigrgen(): the order of the input matrix must be at least 1", [&] { eigrgen(&empty_dz, nullptr, nullptr, &empty_ge); }},
      {".../mathlib/eigrgen_decomp(): the order of the input matrix must be at least 1",
       [&] { double w = 0; eigrgen_decomp(&w, &w, nullptr, nullptr, nullptr, nullptr, &w, -1); }},
      {".../mathlib/ergodicp(): One of the two pointer arguments is not created (memory-allocated) or sizes of two pointer arguments do not match or input matrix P_dm is not square",
       [&] { ergodicp(V(3), M(2, 2, M_GE)); }},
      {".../mathlib/ergodicp(): One of the two pointer arguments is not created (memory-allocated) or sizes of two pointer arguments do not match or input matrix P_dm is not square",
       [&] { ergodicp(V(2), M(2, 3, M_GE)); }},
      {".../mathlib/ergodicp(): (1) R square input matrix (P_dm) must be given values. (2) P_dm must be a general (M_GE) matrix",
       [&] { ergodicp(V(2), M(2, 2, M_SU)); }},
      {".../mathlib/ergodicp(): the order of the input matrix must be at least 1", [&] { ergodicp(&empty_v, &empty_ge); }},
      {".../mathlib/alloc_ergodp2(): the order of the input matrix must be at least 1", [&] { double w = 1; alloc_ergodp2(&w, 0); }},
      {"/mathlib/eigrgen(): some element in input matrix P_dm has an illegal value",
       [&] { TSdmatrix *p = M(2, 2, M_GE); p->M[1] = NAN; ergodicp(V(2), p); }},
      {"/mathlib/eigrgen_decomp(): some element in input matrix has an illegal value",
       [&] { double p[4] = {0.5, INFINITY, 0.5, 0.5}; alloc_ergodp2(p, 2); }},
  };
  for (const Refusal &r : rows) {
    // Each refusal runs in a child because it ends the process. It must be an ordinary exit with
    // status 1, and the output must equal the report exactly, with nothing printed before or after
    // it.
    const ChildResult c = RunToolkitChild(r.call);
    EXPECT_TRUE(c.exited) << r.message;
    EXPECT_EQ(1, c.status) << r.message;
    EXPECT_EQ(FatalReport(r.message), c.out) << r.message;
  }
}

}  // namespace
