// Period counts and decimal dates of monthly and quarterly data, and growth rates from log
// levels.
#include <cmath>
#include <vector>

#include "numerical/dynamics.h"

// Counts the steps from start to end, so equal dates give 0 and a count that includes both ends
// needs one more. Quarterly from 1990 Q2 to 1992 Q1 is 4 * 2 + 1 - 2 = 7.
int fn_locofyearqm(int q_m, int yrstart, int qmstart, int yrend, int qmend) {
  if (q_m != 12 && q_m != 4)
    fn_DisplayError(".../gbhx/fn_locofyearqm(): This function only works for monthly or quarterly data");
  if (yrend < yrstart)
    fn_DisplayError(".../gbhx/fn_locofyearqm(): the end year must be greater than or equal to the start year");
  // In long long: a span of years times q_m may pass INT_MAX.
  const long long loc = (long long)q_m * ((long long)yrend - yrstart) + qmend - qmstart;
  if (loc < 0)
    fn_DisplayError(".../gbhx/fn_locofyearqm(): the end month or quarter must be greater than or "
                    "equal to the start month or quarter for the given year");
  // The largest int itself is refused too, so that CreateDatesVector_lf can add 1 to the result
  // without overflow.
  if (loc >= 2147483647LL) fn_DisplayError(".../gbhx/fn_locofyearqm(): the number of periods is too large");
  return (int)loc;
}

TSdvector *CreateDatesVector_lf(int nq_m, int yrstart, int qmstart, int yrend, int qmend) {
  const int n = fn_locofyearqm(nq_m, yrstart, qmstart, yrend, qmend) + 1;
  TSdvector *dates_dv = CreateVector_lf(n);
  // Each date is computed from t rather than by adding a step to the previous one, so rounding
  // does not build up. March of a monthly 1990 start is 1990 + 2/12.
  for (int t = 0; t < n; ++t) dates_dv->v[t] = yrstart + (double)(qmstart - 1 + t) / nq_m;
  dates_dv->flag = V_SET;
  return dates_dv;
}

void fn_lev2growthanual(TSdmatrix *levgro_dm, const TSdmatrix *levgrominus1_dm,
                        const TSivector *indxlogper_iv) {
  if (!levgro_dm || !levgrominus1_dm || !indxlogper_iv)
    fn_DisplayError("fn_lev2growthanual(): all inputs must be created (memory-allocated)");
  const int q = levgrominus1_dm->nrows;
  if (q != 12 && q != 4)
    fn_DisplayError("fn_lev2growthanual(): the second input must have 12 or 4 rows for monthly or quarterly data");
  const int ncols = levgrominus1_dm->ncols;
  if (indxlogper_iv->n != ncols || levgro_dm->ncols != ncols)
    fn_DisplayError("fn_lev2growthanual(): column dimensions and vector dimension of all inputs must be same");
  const int T = levgro_dm->nrows;
  const size_t rows = (size_t)q + T;
  // W stacks the q periods before the sample over the sample.
  std::vector<double> W(rows * ncols);
  // The copy is needed because the loop below overwrites levgro_dm in place, while a later period
  // still needs the level of q periods before.
  for (int j = 0; j < ncols; ++j) {
    for (int t = 0; t < q; ++t) W[t + j * rows] = levgrominus1_dm->M[t + (size_t)j * q];
    for (int t = 0; t < T; ++t) W[q + t + j * rows] = levgro_dm->M[t + (size_t)j * T];
  }
  for (int j = ncols - 1; j >= 0; --j) {
    double *col = levgro_dm->M + (size_t)j * T;
    const double *w = W.data() + j * rows;
    switch (indxlogper_iv->v[j]) {
      case 4:
        // In the stacked column w[q + t] is period t and w[t] the period q earlier, which for t <
        // q comes from levgrominus1_dm. A log difference of 0.02 gives about 2.02 percent.
        for (int t = 0; t < T; ++t) col[t] = 100.0 * (std::exp(w[q + t] - w[t]) - 1.0);
        break;
      case 1:
      case 2:
        for (int t = 0; t < T; ++t) col[t] *= 100.0;
        break;
      default:
        fn_DisplayError("fn_lev2growthanual(): the input vector, indxlogper_iv, must have the integer values 4, 2, and 1");
    }
  }
  levgro_dm->flag = M_GE;
}
