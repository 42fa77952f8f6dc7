// Running quantiles, sorting, summaries, accumulators and distribution functions.
#include "numerical/statistics.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "numerical/mathlib.h"
#include "numerical/vendor_stats.h"
#include "numerical/vendor_vml.h"

namespace {

//---------------------------------------------------------------- refusal texts

const char kMsgBound[] = ".../gbhx/CreateP2m5():  Real bound must be positive";
const char kMsgUpdateNull[] = ".../gbhx/P2m5Update(): x_dp2m5 must be created";
const char kMsgVectorSize[] = ".../gbhx/CreateVectorP2m5(): the number of elements n must be non-negative";
const char kMsgMatrixSize[] =
    ".../gbhx/CreateMatrixP2m5(): the numbers of rows and columns must be non-negative";
const char kMsgCellSizes[] =
    ".../gbhx/CreateCellP2m5(): Input row and column vectors must be (1) created and (2) assigned legal values";
const char kMsgCellLengths[] = ".../gbhx/CreateCellP2m5(): Length of rows_iv must be the same as that of cols_iv";
const char kMsgFourthSizes[] =
    ".../gbhx/CreateFourthP2m5(): Input row and column vectors must be (1) created and (2) assigned legal values";
const char kMsgFourthLengths[] =
    ".../gbhx/CreateFourthP2m5(): Length of rows_iv must be the same as that of cols_iv";
const char kMsgFourthCount[] = ".../gbhx/CreateFourthP2m5(): the number of cells ndims must be non-negative";
const char kMsgVecUpdate[] =
    ".../gbhx/P2m5VectorUpdate():  (1) Vector struct x_dvp2m5 must be created and (2) input new value vector must be crated and given legal values";
const char kMsgVecUpdateSize[] = ".../gbhx/P2m5VectorUpdate(): dimension of x_dvp2m5 must match that of newval_dv";
const char kMsgMatUpdate[] =
    ".../gbhx/P2m5MatrixUpdate():  (1) Matrix struct X_dmp2m5 must be created and (2) input new value matrix must be crated and given legal values";
const char kMsgMatUpdateSize[] =
    ".../gbhx/P2m5MatrixUpdate(): Number of rows and colums in X_dmp2m5 must match those of newval_dm";
const char kMsgCellUpdate[] =
    ".../gbhx/P2m5CellUpdate():  (1) Cell struct X_dcp2m5 must be created and (2) input new value cell must be crated and given legal values";
const char kMsgCellUpdateSize[] = ".../gbhx/P2m5MatrixUpdate(): Number of cells in X_dcp2m5 must match that of newval_dc";
const char kMsgFourthUpdate[] =
    ".../gbhx/P2m5FourthUpdate():  (1) Fourth struct X_d4p2m5 must be created and (2) input new value fourth must be crated and given legal values";
const char kMsgFourthUpdateSize[] =
    ".../gbhx/P2m5FourthUpdate(): Number of fourths in X_d4p2m5 must match that of newval_d4";
const char kMsgPsqr[] = ".../gbhx/psqr(): q, m and p must be created with at least one marker";
const char kMsgPiksrt[] = ".../gbhx/piksrt(): arr must be allocated with memory";
const char kMsgCumsum[] = ".../gbhx/fn_cumsum_lf:  x_v must be allocated with memory";
const char kMsgCumsumNew[] = ".../gbhx/fn_cumsum:  v must be allocated with memory and d_v must be at least 1";
const char kMsgBase[] =
    ".../gbhx/fjn_SetBaseArrayForComp(): input vector used for comparison must be given legal values";
const char kMsgSortIndex[] =
    "gbhx/hx_sortindex(): input vectors x_iv and base_dv must be (1) created and (2) assigned values";
const char kMsgSortIndexSize[] = "gbhx/hx_sortindex(): lengths of the two input vectors must be the same";
const char kMsgSortIndexRange[] =
    "gbhx/hx_sortindex(): every index in x_iv must lie between 0 and the length of base_dv minus 1";
const char kMsgSortVoid[] =
    "gbhx/hx_sort_int(): input vectors x_iv and base_voidv must be (1) created and (2) assigned values";
const char kMsgSortVoidSize[] = "gbhx/hx_sort_int(): lengths of the two input vectors must be the same";
const char kMsgSortVoidRange[] =
    "gbhx/hx_sort_int(): every index in x_iv must lie between 0 and the length of base_voidv minus 1";
const char kMsgSort[] = "gbhx/hx_sort(): input vector x_dv must be (1) created and (2) assigned values";
const char kMsgSortMatrix[] =
    "gbhx/hx_sort_matrix(): input matrix X_dm must be (1) created and (2) assigned values and (3) regular (M_GE)";
const char kMsgPrctile[] = "gbhx/hx_prctile_matrix(): input matrix Z_dm must be (1) created and (2) assigned values";
const char kMsgPrctileMark[] =
    "gbhx/hx_prctile_matrix(): percentile mark prc must be between 0.0 and 1.0 inclusive";
const char kMsgPrctileRows[] =
    "gbhx/hx_prctile_matrix(): z_dv->n must be the same as nrows of X_dm when sorting each row";
const char kMsgPrctileCols[] =
    "gbhx/hx_prctile_matrix(): z_dv->n must be the same as ncols of X_dm when sorting each column";
const char kMsgMean[] = "gbhx/hx_mean_matrix(): input matrix Z_dm must be (1) created and (2) assigned values";
const char kMsgMeanRows[] =
    "gbhx/hx_mean_matrix(): z_dv->n must be the same as nrows of X_dm when computing mean for  each row";
const char kMsgMeanCols[] =
    "gbhx/hx_mean_matrix(): z_dv->n must be the same as ncols of X_dm when computing mean for each column";
const char kMsgFnMean[] = ".../gbhx/fn_mean(): a_v must be allocated with memory";
const char kMsgMin[] =
    ".../gbhx/MinVector_lf():  Input vector x_dv must be (1) allocated memory and (2) assigned legal values";
const char kMsgConvert[] = ".../gbhx/ConvertVector2exp(): input vector must be (1) created and (2) given legal values";
const char kMsgConvertSize[] = ".../gbhx/ConvertVector2exp(): output vector y_dv must have the length of x_dv";
const char kMsgNorm[] = "/gbhx/hx_normofvector(): Input x_dv must have (1) memory and (2) legal values";
const char kMsgNormP[] = "/gbhx/hx_normofvector(): The input p must be no less than 1.0";
const char kMsgChi2inv[] = "gbhx/fn_chi2inv(): degrees of freedom df must be greater than 0.0";

// Ends the program when the condition fails, so the code after a call may rely on the condition.
void require(bool ok, const char *message) {
  if (!ok) fn_DisplayError(message);
}
// False for a null pointer as well as for a flag of 0; the pointer is tested first, so null is not
// dereferenced.
template <class T> bool has_values(const T *x) { return x && x->flag != 0; }
// Any letter other than A or a counts as descending in the sorts.
bool is_ascending(char ad) { return ad == 'A' || ad == 'a'; }
// The summaries treat every letter other than C or c as rows, while hx_sort_matrix also asks
// is_row and leaves the matrix unchanged for other letters.
bool is_column(char rc) { return rc == 'C' || rc == 'c'; }
bool is_row(char rc) { return rc == 'R' || rc == 'r'; }

// Ascending order in which not-a-number stands above every number and equals itself.
int order(double x, double y) {
  // With plain comparisons a NaN would look equal to every number, which is not a consistent
  // order, and qsort requires one. Here order(NaN, 1) is 1, order(1, NaN) is -1 and order(NaN,
  // NaN) is 0.
  if (std::isnan(x)) return std::isnan(y) ? 0 : 1;
  if (std::isnan(y)) return -1;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// qsort hands its comparison nothing but two elements, so the array behind the indices has to be
// reached through this variable. It is borrowed, not owned, and shared by the whole process, so
// two index sorts must not run at the same time.
const double *hx_BaseForComp = nullptr;  // read by the index comparisons during one sort
// One flag for the process, not one per accumulator: after the first call, later calls add to
// whatever sums they are given.
int moments_started = 0;                 // set by the first UpdateSumFor1st2ndMoments

void sort_doubles(double *x, int n, char ad) {
  if (n > 1) std::qsort(x, (size_t)n, sizeof(double), is_ascending(ad) ? fjn_CompareDouble : fjn_CompareDouble2);
}

// Index sort over base[0..nbase): refuses indices outside it.
void sort_indices(TSivector *x_iv, const double *base, int nbase, char ad, const char *msg) {
  // All indices are checked before the sort, since the comparisons use them without a bounds test.
  // For a base of length 3 the legal values are 0, 1 and 2; repeated indices are accepted.
  for (int k = 0; k < x_iv->n; k++) require(x_iv->v[k] >= 0 && x_iv->v[k] < nbase, msg);
  hx_BaseForComp = base;
  // qsort promises no order among equal elements, so indices of equal base values may come out in
  // either order.
  std::qsort(x_iv->v, (size_t)x_iv->n, sizeof(int), is_ascending(ad) ? fn_compare : fn_compare2);
}

// Line j of Z (column j for columns, row j otherwise) into line: the values a percentile or
// mean is taken over.
void copy_line(std::vector<double> &line, const TSdmatrix *Z, bool columns, int j) {
  // Matrices are stored by column, element (i, j) at i + j * nrows. A column is one contiguous
  // run, while a row is gathered in steps of nrows: row 1 of a matrix with 3 rows lies at 1, 4, 7.
  // The products are taken in size_t so that large matrices do not overflow int.
  if (columns) {
    const double *c = Z->M + (size_t)j * (size_t)Z->nrows;
    line.assign(c, c + Z->nrows);
  } else {
    line.resize((size_t)Z->ncols);
    for (int i = 0; i < Z->ncols; i++) line[(size_t)i] = Z->M[(size_t)j + (size_t)i * (size_t)Z->nrows];
  }
}

// The result vector of a per-line summary: z_dv checked against the number of lines, or new.
TSdvector *summary_vector(TSdvector *z_dv, int lines, bool columns, const char *msg_rows, const char *msg_cols) {
  // A null z_dv asks for a new vector, which then belongs to the caller; a vector passed in is
  // reused and must have one element per line.
  if (!z_dv) return CreateVector_lf(lines);
  require(z_dv->n == lines, columns ? msg_cols : msg_rows);
  return z_dv;
}

// Shared body of the exponential and the logarithm: fn is the elementwise routine. A null y_dv
// gives a new vector that the caller owns.
TSdvector *convert(TSdvector *y_dv, TSdvector *x_dv, void (*fn)(const int, const double *, double *)) {
  require(has_values(x_dv), kMsgConvert);
  if (!y_dv) y_dv = CreateVector_lf(x_dv->n);
  require(y_dv->n == x_dv->n, kMsgConvertSize);
  fn(x_dv->n, x_dv->v, y_dv->v);  // the vector layer allows the output to be the input
  y_dv->flag = V_SET;
  return y_dv;
}

}  // namespace

//---------------------------------------------------------------- P-square records

TSdp2m5 *CreateP2m5(const double p, const double bound) {
  // The comparison is false for NaN too, so a NaN bound is refused.
  require(bound > 0.0, kMsgBound);
  TSdp2m5 *x = static_cast<TSdp2m5 *>(m_alloc(sizeof(TSdp2m5)));
  x->bound = bound;
  // Five markers follow the distribution: minimum, halfway to the quantile, the quantile p,
  // halfway from there to 1, and maximum. For p = 0.9 the probabilities are 0, 0.45, 0.9, 0.95 and
  // 1, and q[2] becomes the running estimate of the quantile.
  x->p = static_cast<double *>(m_alloc(5 * sizeof(double)));
  x->q = static_cast<double *>(c_alloc(5, sizeof(double)));
  x->m = static_cast<int *>(c_alloc(5, sizeof(int)));
  x->p[0] = 0.0;
  x->p[1] = p * 0.5;
  x->p[2] = p;
  x->p[3] = (p + 1.0) * 0.5;
  x->p[4] = 1.0;
  // cnt counts accepted values and ndeg refused ones, so their sum is the number of values
  // offered.
  x->cnt = 0;
  x->ndeg = 0;
  return x;
}

TSdp2m5 *DestroyP2m5(TSdp2m5 *x_dp2m5) {
  if (x_dp2m5) {
    std::free(x_dp2m5->p);
    std::free(x_dp2m5->q);
    std::free(x_dp2m5->m);
    std::free(x_dp2m5);
  }
  return nullptr;
}

// Feeds one value into the running quantile without storing the sample, and returns the number of
// values accepted so far.
int P2m5Update(TSdp2m5 *x_dp2m5, const double newval) {
  require(x_dp2m5 != nullptr, kMsgUpdateNull);
  TSdp2m5 *x = x_dp2m5;
  // NaN, infinities and values at or beyond the bound in size are counted in ndeg and leave the
  // markers untouched. With a bound of 100, 99.9 is accepted and -100 is refused.
  if (!std::isfinite(newval) || newval <= -x->bound || newval >= x->bound) {
    x->ndeg++;
    return x->cnt;
  }
  x->cnt++;
  // The first five values are stored as they arrive. The fifth triggers the sort that gives psqr
  // its ascending heights; the positions 0 to 4 already equal the ranks after sorting. Until then
  // q[2] is just the third value received, not an estimate.
  if (x->cnt <= 5) {
    x->q[x->cnt - 1] = newval;
    x->m[x->cnt - 1] = x->cnt - 1;
    if (x->cnt == 5) piksrt(x->q, 5);
    return x->cnt;
  }
  psqr(x->q, x->m, newval, x->p, 5);
  return x->cnt;
}

// One step of the P-square method. q holds the marker heights in ascending order, m their 0-based
// ranks in the sample and p their target probabilities. Both the heights and the ranks must be in
// order on entry, and they are again on return.
void psqr(double *q, int *m, double x, const double *p, int n) {
  require(q && m && p && n >= 1, kMsgPsqr);
  int k;
  // A new minimum replaces the lowest height, whose rank stays 0, and moves up the rank of every
  // marker above it.
  if (x < q[0]) {
    q[0] = x;
    k = 1;
  } else {
    // Finds the first marker above x. For heights 1 2 3 4 5 and x = 3.5 this is k = 3, and ranks 0
    // 1 2 3 4 become 0 1 2 4 5. A value equal to a marker counts as above it.
    for (k = 1; k < n && !(x < q[k]); k++) {
    }
    if (k == n) {
      // No marker lies above x, so x is the new maximum, or equal to the old one, and just the
      // last rank grows.
      k = n - 1;
      q[k] = x;
    }
  }
  for (int i = k; i < n; i++) m[i]++;

  for (int i = 1; i < n - 1; i++) {
    // Rank the marker should have by now: with six values the last rank is 5, so the median marker
    // aims at 2.5. A marker moves when it is at least one whole rank away from its target.
    const double d = m[n - 1] * p[i];
    // Gaps in rank to both neighbours. They stay at least 1, because a marker moves towards a
    // neighbour only across a gap of 2 or more; the divisions below depend on this.
    const int l = m[i] - m[i - 1], r = m[i + 1] - m[i];
    const double up = q[i + 1] - q[i], down = q[i] - q[i - 1];
    if (d >= m[i] + 1 && r >= 2) {
      // Height one rank higher, from a parabola through the marker and its neighbours. With ranks
      // 1, 2, 4 and heights 10, 20, 40: l = 1, r = 2, up = 20, down = 10, so step = (2*20/2 +
      // 1*10/1) / 3 = 10 and the marker goes to height 30 at rank 3.
      double step = ((l + 1) * up / r + (r - 1) * down / l) / (l + r);
      // A parabolic step past the next marker would break the ascending order, so the straight
      // line to that neighbour is used instead. The step cannot be negative while the heights are
      // ordered, so no other test is needed.
      if (step > up) step = up / r;
      q[i] += step;
      m[i]++;
    } else if (d <= m[i] - 1 && l >= 2) {
      // Mirror image for a move one rank down, with the roles of l and r exchanged and the marker
      // below as the limit.
      double step = ((l - 1) * up / r + (r + 1) * down / l) / (l + r);
      if (step > down) step = down / l;
      q[i] -= step;
      m[i]--;
    }
  }
}

//---------------------------------------------------------------- P-square collections

TSdvectorp2m5 *CreateVectorP2m5(const int n, const double p, const double bound) {
  // Zero elements are legal and give an empty collection, which the update and destroy functions
  // pass through without work.
  require(n >= 0, kMsgVectorSize);
  TSdvectorp2m5 *x = static_cast<TSdvectorp2m5 *>(m_alloc(sizeof(TSdvectorp2m5)));
  x->n = n;
  x->v = static_cast<TSdp2m5 **>(c_alloc((size_t)n, sizeof(TSdp2m5 *)));
  // Every element gets its own record with the same p and bound, so the elements track one
  // quantile of separate series.
  for (int i = n - 1; i >= 0; i--) x->v[i] = CreateP2m5(p, bound);
  return x;
}

// Frees the records first, then the array of pointers to them, then the struct; the other
// collections are taken down in the same order.
TSdvectorp2m5 *DestroyVectorP2m5(TSdvectorp2m5 *x_dvp2m5) {
  if (x_dvp2m5) {
    for (int i = 0; i < x_dvp2m5->n; i++) DestroyP2m5(x_dvp2m5->v[i]);
    std::free(x_dvp2m5->v);
    std::free(x_dvp2m5);
  }
  return nullptr;
}

TSdmatrixp2m5 *CreateMatrixP2m5(const int nrows, const int ncols, const double p, const double bound) {
  require(nrows >= 0 && ncols >= 0, kMsgMatrixSize);
  // Multiplied as size_t, since the product of two valid int sizes can exceed the range of int.
  const size_t count = (size_t)nrows * (size_t)ncols;
  TSdmatrixp2m5 *x = static_cast<TSdmatrixp2m5 *>(m_alloc(sizeof(TSdmatrixp2m5)));
  x->nrows = nrows;
  x->ncols = ncols;
  x->M = static_cast<TSdp2m5 **>(c_alloc(count, sizeof(TSdp2m5 *)));
  // The test comes before the decrement, so the body sees count - 1 down to 0 and a count of 0
  // skips the loop. A condition i >= 0 would not end with an unsigned index.
  for (size_t i = count; i-- > 0;) x->M[i] = CreateP2m5(p, bound);
  return x;
}

TSdmatrixp2m5 *DestroyMatrixP2m5(TSdmatrixp2m5 *X_dmp2m5) {
  if (X_dmp2m5) {
    const size_t count = (size_t)X_dmp2m5->nrows * (size_t)X_dmp2m5->ncols;
    for (size_t i = 0; i < count; i++) DestroyP2m5(X_dmp2m5->M[i]);
    std::free(X_dmp2m5->M);
    std::free(X_dmp2m5);
  }
  return nullptr;
}

TSdcellp2m5 *CreateCellP2m5(const TSivector *rows_iv, const TSivector *cols_iv, const double p,
                            const double bound) {
  require(has_values(rows_iv) && has_values(cols_iv), kMsgCellSizes);
  require(rows_iv->n == cols_iv->n, kMsgCellLengths);
  // The sizes of all cells are checked before the first allocation. Cell i gets rows_iv->v[i] rows
  // and cols_iv->v[i] columns, and 0 is allowed for either.
  for (int i = 0; i < rows_iv->n; i++) require(rows_iv->v[i] >= 0 && cols_iv->v[i] >= 0, kMsgCellSizes);
  TSdcellp2m5 *x = static_cast<TSdcellp2m5 *>(m_alloc(sizeof(TSdcellp2m5)));
  x->ncells = rows_iv->n;
  x->C = static_cast<TSdmatrixp2m5 **>(c_alloc((size_t)(x->ncells > 0 ? x->ncells : 0), sizeof(TSdmatrixp2m5 *)));
  for (int i = x->ncells - 1; i >= 0; i--) x->C[i] = CreateMatrixP2m5(rows_iv->v[i], cols_iv->v[i], p, bound);
  return x;
}

TSdcellp2m5 *DestroyCellP2m5(TSdcellp2m5 *X_dcp2m5) {
  if (X_dcp2m5) {
    for (int i = 0; i < X_dcp2m5->ncells; i++) DestroyMatrixP2m5(X_dcp2m5->C[i]);
    std::free(X_dcp2m5->C);
    std::free(X_dcp2m5);
  }
  return nullptr;
}

// Builds ndims cells that all use the same lists of row and column counts. With ndims = 2, rows 2,
// 3 and columns 4, 1, each cell holds 8 + 3 = 11 records, 22 in total.
TSdfourthp2m5 *CreateFourthP2m5(const int ndims, const TSivector *rows_iv, const TSivector *cols_iv,
                                const double p, const double bound) {
  require(has_values(rows_iv) && has_values(cols_iv), kMsgFourthSizes);
  require(rows_iv->n == cols_iv->n, kMsgFourthLengths);
  require(ndims >= 0, kMsgFourthCount);
  for (int i = 0; i < rows_iv->n; i++) require(rows_iv->v[i] >= 0 && cols_iv->v[i] >= 0, kMsgFourthSizes);
  TSdfourthp2m5 *x = static_cast<TSdfourthp2m5 *>(m_alloc(sizeof(TSdfourthp2m5)));
  x->ndims = ndims;
  x->F = static_cast<TSdcellp2m5 **>(c_alloc((size_t)ndims, sizeof(TSdcellp2m5 *)));
  for (int i = ndims - 1; i >= 0; i--) x->F[i] = CreateCellP2m5(rows_iv, cols_iv, p, bound);
  return x;
}

TSdfourthp2m5 *DestroyFourthP2m5(TSdfourthp2m5 *X_d4p2m5) {
  if (X_d4p2m5) {
    for (int i = 0; i < X_d4p2m5->ndims; i++) DestroyCellP2m5(X_d4p2m5->F[i]);
    std::free(X_d4p2m5->F);
    std::free(X_d4p2m5);
  }
  return nullptr;
}

void P2m5VectorUpdate(TSdvectorp2m5 *x_dvp2m5, const TSdvector *newval_dv) {
  require(x_dvp2m5 && has_values(newval_dv), kMsgVecUpdate);
  require(x_dvp2m5->n == newval_dv->n, kMsgVecUpdateSize);
  // Each record accepts or refuses its value on its own, so after an update with one NaN the
  // counts of the elements can differ.
  for (int i = newval_dv->n - 1; i >= 0; i--) P2m5Update(x_dvp2m5->v[i], newval_dv->v[i]);
}

void P2m5MatrixUpdate(TSdmatrixp2m5 *X_dmp2m5, const TSdmatrix *newval_dm) {
  require(X_dmp2m5 && has_values(newval_dm), kMsgMatUpdate);
  require(X_dmp2m5->nrows == newval_dm->nrows && X_dmp2m5->ncols == newval_dm->ncols, kMsgMatUpdateSize);
  const size_t count = (size_t)newval_dm->nrows * (size_t)newval_dm->ncols;
  // Equal shapes make the same linear index mean the same element in both matrices, so one loop
  // covers rows and columns.
  for (size_t i = count; i-- > 0;) P2m5Update(X_dmp2m5->M[i], newval_dm->M[i]);
}

// Checks the pointers and the number of cells here; the flag and shape of each cell are checked by
// P2m5MatrixUpdate when its turn comes.
void P2m5CellUpdate(TSdcellp2m5 *X_dcp2m5, const TSdcell *newval_dc) {
  require(X_dcp2m5 && newval_dc, kMsgCellUpdate);
  require(X_dcp2m5->ncells == newval_dc->ncells, kMsgCellUpdateSize);
  for (int c = newval_dc->ncells - 1; c >= 0; c--) P2m5MatrixUpdate(X_dcp2m5->C[c], newval_dc->C[c]);
}

// Passes cell k of the new values to collection k; the deeper checks happen on the way down
// through P2m5CellUpdate.
void P2m5FourthUpdate(TSdfourthp2m5 *X_d4p2m5, const TSdfourth *newval_d4) {
  require(X_d4p2m5 && newval_d4, kMsgFourthUpdate);
  require(X_d4p2m5->ndims == newval_d4->ndims, kMsgFourthUpdateSize);
  for (int i = newval_d4->ndims - 1; i >= 0; i--) P2m5CellUpdate(X_d4p2m5->F[i], newval_d4->F[i]);
}

//---------------------------------------------------------------- comparisons and sorts

int fjn_CompareDouble(const void *a, const void *b) {
  // Compares instead of subtracting: a difference cut to int would make 0.3 and 0.1 equal. NaN
  // values end up last.
  return order(*static_cast<const double *>(a), *static_cast<const double *>(b));
}

int fjn_CompareDouble2(const void *a, const void *b) {
  // The arguments are exchanged, so the whole order is reversed, including NaN: 1, NaN, 3 becomes
  // NaN, 3, 1.
  return order(*static_cast<const double *>(b), *static_cast<const double *>(a));
}

// Compares two indices by the values they point at. hx_BaseForComp must be set and the indices
// must lie inside that array; neither is tested here.
int fn_compare(const void *i1, const void *i2) {
  return order(hx_BaseForComp[*static_cast<const int *>(i1)], hx_BaseForComp[*static_cast<const int *>(i2)]);
}

int fn_compare2(const void *i1, const void *i2) {
  return order(hx_BaseForComp[*static_cast<const int *>(i2)], hx_BaseForComp[*static_cast<const int *>(i1)]);
}

// For callers that run qsort with fn_compare or fn_compare2 themselves. The pointer is kept, not
// the values, so x_dv must outlive the sort, and a call to hx_sortindex_lf or hx_sortindex
// replaces it.
void fn_SetBaseArrayForComp(TSdvector *x_dv) {
  require(has_values(x_dv), kMsgBase);
  hx_BaseForComp = x_dv->v;
}

// Reorders the indices and leaves the base as it is. For base 0.3, 0.1, 0.2 and indices 0, 1, 2,
// ascending gives 1, 2, 0 and descending 0, 2, 1. The caller fills x_iv beforehand.
void hx_sortindex_lf(TSivector *x_iv, TSdvector *base_dv, const char ad) {
  require(has_values(x_iv) && has_values(base_dv) && x_iv->n > 0, kMsgSortIndex);
  require(x_iv->n == base_dv->n, kMsgSortIndexSize);
  sort_indices(x_iv, base_dv->v, base_dv->n, ad, kMsgSortIndexRange);
}

void hx_sortindex(TSivector *x_iv, TSvoidvector *base_voidv, const char ad) {
  require(has_values(x_iv) && has_values(base_voidv) && x_iv->n > 0, kMsgSortVoid);
  require(x_iv->n == base_voidv->n, kMsgSortVoidSize);
  // The untyped elements are read as double whatever the vector was made for, so the base must
  // hold doubles.
  sort_indices(x_iv, static_cast<const double *>(base_voidv->v), base_voidv->n, ad, kMsgSortVoidRange);
}

void hx_sort(TSdvector *x_dv, const char ad) {
  require(has_values(x_dv), kMsgSort);
  sort_doubles(x_dv->v, x_dv->n, ad);
}

void hx_sort_matrix(TSdmatrix *X_dm, const char ad, const char rc) {
  // The M_GE flag is required because the sort reads and writes every stored element.
  require(has_values(X_dm) && (X_dm->flag & M_GE), kMsgSortMatrix);
  const int nrows = X_dm->nrows, ncols = X_dm->ncols;
  if (is_column(rc)) {
    // A column is contiguous and can be sorted in place; rows go through a buffer and are written
    // back, because qsort needs adjacent elements.
    for (int j = ncols - 1; j >= 0; j--) sort_doubles(X_dm->M + (size_t)j * (size_t)nrows, nrows, ad);
  } else if (is_row(rc)) {
    std::vector<double> row;
    for (int i = nrows - 1; i >= 0; i--) {
      copy_line(row, X_dm, false, i);
      sort_doubles(row.data(), ncols, ad);
      for (int j = 0; j < ncols; j++) X_dm->M[(size_t)i + (size_t)j * (size_t)nrows] = row[(size_t)j];
    }
  }
}

// Insertion sort in ascending order, meant for short arrays such as the five markers. Elements
// move for a strictly greater neighbour, so equal values keep their order, and NaN goes to the
// end. For 3, 1, 2 the passes give 1, 3, 2 and then 1, 2, 3.
void piksrt(double *arr, int n) {
  require(arr || n <= 0, kMsgPiksrt);
  for (int j = 1; j < n; j++) {
    const double a = arr[j];
    int i = j - 1;
    for (; i >= 0 && order(arr[i], a) > 0; i--) arr[i + 1] = arr[i];
    arr[i + 1] = a;
  }
}

// Rearranges [first, last) into the next permutation in lexicographic order, where last points one
// past the end. Returns 1, or 0 after wrapping round to ascending order, so a loop that starts
// from ascending order visits every arrangement before it sees 0.
int next_permutation(int *first, int *last) {
  if (!first || !last || last - first < 2) return 0;
  // Walks back to the start of the longest suffix that does not ascend. In 1 3 2 that is the
  // suffix 3 2. Equal neighbours count as not ascending, so repeated values do not produce the
  // same arrangement twice.
  int *i = last - 1;
  while (i != first && !(*(i - 1) < *i)) --i;
  if (i == first) {  // descending: wrap to ascending
    for (int *a = first, *b = last - 1; a < b; ++a, --b) std::swap(*a, *b);
    return 0;
  }
  // The element before the suffix is exchanged with the last one in it that is greater, which
  // exists because the suffix starts with a greater one. 1 3 2 becomes 2 3 1.
  int *pivot = i - 1, *swap_with = last - 1;
  while (!(*pivot < *swap_with)) --swap_with;
  std::swap(*pivot, *swap_with);
  // The suffix is still in descending order after the exchange, so reversing it gives its smallest
  // arrangement: 2 3 1 becomes 2 1 3.
  for (int *a = i, *b = last - 1; a < b; ++a, --b) std::swap(*a, *b);
  return 1;
}

//---------------------------------------------------------------- cumulative sums

int fn_cumsum_int(int *x_v, const int d_x_v) {
  // Replaces the array by its running totals and returns the last one: 1, 2, 3 becomes 1, 3, 6 and
  // gives 6. Every partial sum has to fit in an int.
  require(x_v && d_x_v >= 1, kMsgCumsum);
  for (int i = 1; i < d_x_v; i++) x_v[i] += x_v[i - 1];
  return x_v[d_x_v - 1];
}

// The same in double; the original values are overwritten.
double fn_cumsum_lf(double *x_v, const int d_x_v) {
  require(x_v && d_x_v >= 1, kMsgCumsum);
  for (int i = 1; i < d_x_v; i++) x_v[i] += x_v[i - 1];
  return x_v[d_x_v - 1];
}

// Leaves v unchanged and hands out a new array with its length; the caller frees it. An array that
// *aos_v pointed at before is not freed.
void fn_cumsum(double **aos_v, int *aods_v, double *v, int d_v) {
  require(aos_v && aods_v && v && d_v >= 1, kMsgCumsumNew);
  double *s = static_cast<double *>(m_alloc((size_t)d_v * sizeof(double)));
  s[0] = v[0];
  for (int i = 1; i < d_v; i++) s[i] = v[i] + s[i - 1];
  *aos_v = s;
  *aods_v = d_v;
}

//---------------------------------------------------------------- summaries

TSdvector *hx_prctile_matrix(TSdvector *z_dv, const double prc, TSdmatrix *Z_dm, const char rc) {
  require(has_values(Z_dm), kMsgPrctile);
  require(prc >= 0.0 && prc <= 1.0, kMsgPrctileMark);
  const bool columns = is_column(rc);
  const int lines = columns ? Z_dm->ncols : Z_dm->nrows, n = columns ? Z_dm->nrows : Z_dm->ncols;
  z_dv = summary_vector(z_dv, lines, columns, kMsgPrctileRows, kMsgPrctileCols);
  // An empty line has no percentile, and the index k below would become -1.
  require(n > 0, kMsgPrctile);
  // Picks an order statistic without interpolation: for n = 10, prc = 0.5 gives index 5, the sixth
  // smallest value, and prc = 0.05 gives index 0.
  int k = (int)std::floor(n * prc);
  if (k > n - 1) k = n - 1;  // prc = 1: the largest value
  std::vector<double> line;
  for (int j = lines - 1; j >= 0; j--) {
    // Sorting happens in a copy, so Z_dm keeps its order. NaN values sort to the end and therefore
    // show up in the high percentiles first.
    copy_line(line, Z_dm, columns, j);
    sort_doubles(line.data(), n, 'A');
    z_dv->v[j] = line[(size_t)k];
  }
  z_dv->flag = V_SET;
  return z_dv;
}

TSdvector *hx_mean_matrix(TSdvector *z_dv, TSdmatrix *Z_dm, const char rc) {
  require(has_values(Z_dm), kMsgMean);
  const bool columns = is_column(rc);
  const int lines = columns ? Z_dm->ncols : Z_dm->nrows;
  z_dv = summary_vector(z_dv, lines, columns, kMsgMeanRows, kMsgMeanCols);
  std::vector<double> line;
  for (int j = lines - 1; j >= 0; j--) {
    copy_line(line, Z_dm, columns, j);
    // A line without elements yields NaN, through the division 0.0 / 0 in fn_mean.
    z_dv->v[j] = fn_mean(line.data(), (int)line.size());
  }
  z_dv->flag = V_SET;
  return z_dv;
}

double fn_mean(const double *a_v, const int _n) {
  require(a_v || _n <= 0, kMsgFnMean);
  double sum = 0.0;
  for (int i = 0; i < _n; i++) sum += a_v[i];
  return sum / _n;
}

double MinVector_lf(TSdvector *x_dv) {
  require(has_values(x_dv) && x_dv->n > 0, kMsgMin);
  // Starts from the first element, hence the demand for at least one. A NaN further on is passed
  // over because the comparison is false, while a NaN in first place remains the result.
  double smallest = x_dv->v[0];
  for (int i = 1; i < x_dv->n; i++)
    if (x_dv->v[i] < smallest) smallest = x_dv->v[i];
  return smallest;
}

double hx_normofvector(TSdvector *x_dv, double p) {
  require(has_values(x_dv), kMsgNorm);
  // Below 1 the formula no longer satisfies the triangle inequality; a NaN p is refused as well.
  require(p >= 1.0, kMsgNormP);
  const double *x = x_dv->v;
  double sum = 0.0;
  // The cases 2 and 1 avoid pow and give the general formula's value: for 3 and -4 the results are
  // 5 and 7. An empty vector gives 0.
  if (std::fabs(p - 2.0) <= 4.0 * DBL_EPSILON) {  // 2 up to the rounding of a computed p
    for (int i = x_dv->n - 1; i >= 0; i--) sum += x[i] * x[i];
    return std::sqrt(sum);
  }
  if (p == 1.0) {
    for (int i = 0; i < x_dv->n; i++) sum += std::fabs(x[i]);
    return sum;
  }
  for (int i = 0; i < x_dv->n; i++) sum += std::pow(std::fabs(x[i]), p);
  return std::pow(sum, 1.0 / p);
}

// Overwrites x_dv when it is passed as y_dv too.
TSdvector *ConvertVector2exp(TSdvector *y_dv, TSdvector *x_dv) { return convert(y_dv, x_dv, vdExp); }

// Natural logarithm through the same checks and the same ownership rule as the exponential.
TSdvector *ConvertVector2log(TSdvector *y_dv, TSdvector *x_dv) { return convert(y_dv, x_dv, vdLn); }

//---------------------------------------------------------------- accumulators

TSveclogsum *CreateVeclogsum(int n) {
  TSveclogsum *x = static_cast<TSveclogsum *>(m_alloc(sizeof(TSveclogsum)));
  x->n = n;
  x->N_iv = CreateConstantVector_int(n, 0);
  // Stands for the logarithm of an empty sum. At the first update exp(-DBL_MAX - ynew) is 0 for an
  // ordinary ynew, so the sum becomes exactly ynew and no special first case is needed.
  x->logsum_dv = CreateConstantVector_lf(n, -DBL_MAX);
  x->logmax_dv = CreateConstantVector_lf(n, -DBL_MAX);
  return x;
}

TSveclogsum *DestroyVeclogsum(TSveclogsum *x_vlogsum) {
  if (x_vlogsum) {
    DestroyVector_int(x_vlogsum->N_iv);
    DestroyVector_lf(x_vlogsum->logsum_dv);
    DestroyVector_lf(x_vlogsum->logmax_dv);
    std::free(x_vlogsum);
  }
  return nullptr;
}

// Adds exp(ynew) to a sum known by its logarithm. The largest term is factored out, so exp does
// not overflow: 1000 and 1000 give 1000 + log 2. With sum and maximum both log 2 and ynew = log 3,
// the result is log(2/3 + 1) + log 3 = log 5. The caller stores the returned count, N + 1.
int hx_update_logofsum(double *Y_N_dp, double *y_Nmax_dp, double ynew, int N) {
  if (*y_Nmax_dp < ynew) {
    *y_Nmax_dp = ynew;
    *Y_N_dp = std::log(std::exp(*Y_N_dp - ynew) + 1.0) + ynew;
  } else {
    *Y_N_dp = *y_Nmax_dp + std::log(std::exp(*Y_N_dp - *y_Nmax_dp) + std::exp(ynew - *y_Nmax_dp));
  }
  return N + 1;
}

// Same update with another argument order.
int fn_update_logofsum(int N, double ynew, double *Y_N_dp, double *y_Nmax_dp) {
  return hx_update_logofsum(Y_N_dp, y_Nmax_dp, ynew, N);
}

// Replaces *yold by log|_a*exp(*yold) + _b*exp(ynew)| and returns the sign of that sum, so
// differences can be kept in logs. With _a = 1, _b = -1, *yold = log 5 and ynew = log 2, s = 1 -
// 0.4 = 0.6, the stored value is log 3 and the result is 1. Terms that cancel exactly store minus
// infinity and return 1.
double fn_replace_logofsumsbt(double *yold, double _a, double ynew, double _b) {
  const double y = *yold;
  double s;
  if (y > ynew) {
    // The larger exponent is factored out in both branches, so exp gets an argument of at most 0
    // and cannot overflow.
    s = _a + _b * std::exp(ynew - y);
    *yold = std::log(std::fabs(s)) + y;
  } else {
    s = _b + _a * std::exp(y - ynew);
    *yold = std::log(std::fabs(s)) + ynew;
  }
  return s >= 0.0 ? 1.0 : -1.0;
}

// Adds one draw to the running sum and to the sum of its outer products. These are plain sums: the
// caller counts the draws and divides. Only the upper triangle of the second sum is requested.
void UpdateSumFor1st2ndMoments(TSdvector *x1stsum_dv, TSdmatrix *X2ndsum_dm, const TSdvector *xdraw_dv) {
  if (!moments_started) {
    // The first call overwrites both accumulators, by a copy and by the factor 0.0 on the old
    // matrix, so they need no zeroing beforehand. Later calls use the factor 1.0 and add.
    CopyVector0(x1stsum_dv, xdraw_dv);
    VectorTimesSelf(X2ndsum_dm, xdraw_dv, 1.0, 0.0, 'U');
    moments_started = 1;
  } else {
    VectorPlusVectorUpdate(x1stsum_dv, xdraw_dv);
    VectorTimesSelf(X2ndsum_dm, xdraw_dv, 1.0, 1.0, 'U');
  }
}

//---------------------------------------------------------------- distribution functions

double fn_chi2inv(double p, double df) {
  require(df > 0.0, kMsgChi2inv);
  // The ends are answered here, with DBL_MAX in place of infinity at p = 1 and above, so that the
  // library is not asked for them.
  if (p <= 0.0) return 0.0;
  if (p >= 1.0) return DBL_MAX;
  return imsls_d_chi_squared_inverse_cdf(p, df);
}

double fn_normalcdf(double x) { return imsls_d_normal_cdf(x); }
// p goes to the library unchecked, unlike in fn_chi2inv; the quantile is finite for p strictly
// between 0 and 1.
double fn_normalinv(double p) { return imsls_d_normal_inverse_cdf(p); }
double fn_betainv(double p, double _alpha, double _beta) { return imsls_d_beta_inverse_cdf(p, _alpha, _beta); }
// Logarithm of the gamma function, which stays representable where the function itself would
// overflow: for x = 5 it is log 24, about 3.178.
double fn_gammalog(double x) { return imsl_d_log_gamma(x); }
double gammalog(double x) { return imsl_d_log_gamma(x); }
// Logarithm of the beta function, that is log gamma(x) + log gamma(y) - log gamma(x + y), for
// positive arguments. For 2 and 3 it is log(1/12), about -2.485.
double fn_betalog(double x, double y) { return imsl_d_log_beta(x, y); }
