// The toolkit's statistics: running quantiles by the P-square method (Jain and Chlamtac)
// for single values and for vectors, matrices, cells and fourths of them; sorts and index
// sorts; the next lexicographic permutation; cumulative sums; percentiles and means of
// columns or rows; minimum, p-norms, element-wise exp and log; accumulators of log sums and
// of first and second moments; distribution functions over the vendor statistics layer.
//
// Process-global state: the comparison base of the index sorts, the first-call mark of the
// moment accumulator. One thread. Every refusal ends the program through fn_DisplayError.
#ifndef MSV_NUMERICAL_STATISTICS_H
#define MSV_NUMERICAL_STATISTICS_H

#include "numerical/containers.h"

typedef struct TSvoidvector_tag {
  void *v;  // read as doubles by the index sort
  int n;
  int flag;
} TSvoidvector;

// ---------------------------------------------------------------------------------------
// P-square running quantiles
// ---------------------------------------------------------------------------------------
typedef struct TSdp2m5_tag {
  double bound;  // values with |x| >= bound are rejected
  double *p;     // desired fractions of the five markers: 0, p/2, p, (1+p)/2, 1
  double *q;     // marker heights; q[2] estimates the p-quantile (zero until five values)
  int *m;        // marker positions, from 0 (zero until five values)
  int cnt;       // values used
  int ndeg;      // values rejected (not finite or outside the bound)
} TSdp2m5;

typedef struct TSdvectorp2m5_tag {
  TSdp2m5 **v;
  int n;
} TSdvectorp2m5;

typedef struct TSdmatrixp2m5_tag {
  TSdp2m5 **M;  // column by column
  int nrows;
  int ncols;
} TSdmatrixp2m5;

typedef struct TSdcellp2m5_tag {
  TSdmatrixp2m5 **C;
  int ncells;
} TSdcellp2m5;

typedef struct TSdfourthp2m5_tag {
  TSdcellp2m5 **F;
  int ndims;
} TSdfourthp2m5;

TSdp2m5 *CreateP2m5(const double p, const double bound);
TSdp2m5 *DestroyP2m5(TSdp2m5 *x_dp2m5);
int P2m5Update(TSdp2m5 *x_dp2m5, const double newval);  // returns cnt
TSdvectorp2m5 *CreateVectorP2m5(const int n, const double p, const double bound);
TSdvectorp2m5 *DestroyVectorP2m5(TSdvectorp2m5 *x_dvp2m5);
TSdmatrixp2m5 *CreateMatrixP2m5(const int nrows, const int ncols, const double p,
                                const double bound);
TSdmatrixp2m5 *DestroyMatrixP2m5(TSdmatrixp2m5 *X_dmp2m5);
TSdcellp2m5 *CreateCellP2m5(const TSivector *rows_iv, const TSivector *cols_iv, const double p,
                            const double bound);
TSdcellp2m5 *DestroyCellP2m5(TSdcellp2m5 *X_dcp2m5);
TSdfourthp2m5 *CreateFourthP2m5(const int ndims, const TSivector *rows_iv,
                                const TSivector *cols_iv, const double p, const double bound);
TSdfourthp2m5 *DestroyFourthP2m5(TSdfourthp2m5 *X_d4p2m5);
void P2m5VectorUpdate(TSdvectorp2m5 *x_dvp2m5, const TSdvector *newval_dv);
void P2m5MatrixUpdate(TSdmatrixp2m5 *X_dmp2m5, const TSdmatrix *newval_dm);
void P2m5CellUpdate(TSdcellp2m5 *X_dcp2m5, const TSdcell *newval_dc);
void P2m5FourthUpdate(TSdfourthp2m5 *X_d4p2m5, const TSdfourth *newval_d4);
// One P-square step on n markers: sorted heights q and positions m, desired fractions p.
void psqr(double *q, int *m, double x, const double *p, int n);

// ---------------------------------------------------------------------------------------
// Sorting, order, cumulative sums
// ---------------------------------------------------------------------------------------
// qsort comparisons, ascending and descending. Not-a-number counts as above every number
// and equal to itself, so that both are strict weak orderings.
int fjn_CompareDouble(const void *a, const void *b);
int fjn_CompareDouble2(const void *a, const void *b);
// Compare the comparison base at two int indices, ascending and descending.
int fn_compare(const void *i1, const void *i2);
int fn_compare2(const void *i1, const void *i2);
void fn_SetBaseArrayForComp(TSdvector *x_dv);
// Sorts the indices in x_iv by the base values they point at: 'A'/'a' ascending, else
// descending. Every index must lie in [0, base length).
void hx_sortindex_lf(TSivector *x_iv, TSdvector *base_dv, const char ad);
void hx_sortindex(TSivector *x_iv, TSvoidvector *base_voidv, const char ad);
void hx_sort(TSdvector *x_dv, const char ad);
// 'C'/'c' sorts every column, 'R'/'r' every row; other letters leave X_dm as it is.
void hx_sort_matrix(TSdmatrix *X_dm, const char ad, const char rc);
void piksrt(double *arr, int n);  // insertion sort, ascending
// Next permutation of [first, last) in lexicographic order: 1, or 0 after wrapping to the
// ascending one (also for fewer than two elements).
int next_permutation(int *first, int *last);
// Cumulative sums in place (d_x_v >= 1); return the total.
int fn_cumsum_int(int *x_v, const int d_x_v);
double fn_cumsum_lf(double *x_v, const int d_x_v);
// *aos_v = new array (m_alloc, the caller frees it) of the cumulative sums of v; *aods_v = d_v.
void fn_cumsum(double **aos_v, int *aods_v, double *v, int d_v);

// ---------------------------------------------------------------------------------------
// Summaries
// ---------------------------------------------------------------------------------------
// prc-percentile (element floor(n*prc) of the sorted values, the last one for prc = 1) of
// every column ('C'/'c') or row of Z_dm; z_dv is created when null. Flag V_SET.
TSdvector *hx_prctile_matrix(TSdvector *z_dv, const double prc, TSdmatrix *Z_dm, const char rc);
TSdvector *hx_mean_matrix(TSdvector *z_dv, TSdmatrix *Z_dm, const char rc);
double fn_mean(const double *a_v, const int _n);
double MinVector_lf(TSdvector *x_dv);
double hx_normofvector(TSdvector *x_dv, double p);  // p >= 1
// y = exp(x), y = log(x) element-wise; y null: a new vector; y == x: in place. Returns y.
TSdvector *ConvertVector2exp(TSdvector *y_dv, TSdvector *x_dv);
TSdvector *ConvertVector2log(TSdvector *y_dv, TSdvector *x_dv);

// ---------------------------------------------------------------------------------------
// Accumulators
// ---------------------------------------------------------------------------------------
typedef struct TSveclogsum_tag {
  int n;
  TSivector *N_iv;       // counts, 0 at creation
  TSdvector *logsum_dv;  // logs of the sums, -DBL_MAX at creation
  TSdvector *logmax_dv;  // running maxima of the logs, -DBL_MAX at creation
} TSveclogsum;

TSveclogsum *CreateVeclogsum(int n);
TSveclogsum *DestroyVeclogsum(TSveclogsum *x_vlogsum);
// *Y_N_dp = log(exp(*Y_N_dp) + exp(ynew)), *y_Nmax_dp the running maximum; returns N + 1.
int hx_update_logofsum(double *Y_N_dp, double *y_Nmax_dp, double ynew, int N);
int fn_update_logofsum(int N, double ynew, double *Y_N_dp, double *y_Nmax_dp);
// *yold = log|_a*exp(*yold) + _b*exp(ynew)|; returns the sign of the sum, 1.0 or -1.0.
double fn_replace_logofsumsbt(double *yold, double _a, double ynew, double _b);
// Adds a draw to the sum of draws and the upper triangle of the sum of outer products; the
// first call in the process starts both sums from the draw.
void UpdateSumFor1st2ndMoments(TSdvector *x1stsum_dv, TSdmatrix *X2ndsum_dm,
                               const TSdvector *xdraw_dv);

// ---------------------------------------------------------------------------------------
// Distribution functions
// ---------------------------------------------------------------------------------------
double fn_chi2inv(double p, double df);  // 0 for p <= 0, DBL_MAX for p >= 1; df > 0
double fn_normalcdf(double x);
double fn_normalinv(double p);
double fn_betainv(double p, double _alpha, double _beta);
double fn_gammalog(double x);
double gammalog(double x);
double fn_betalog(double x, double y);

#endif
