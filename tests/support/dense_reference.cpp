/*
 * Builds small dense matrices and works out products, transposes and Kronecker products straight
 * from their definitions, as references to compare against. Everything passes through the
 * column-major Dense; ToLayout and FromLayout are where row-major order comes in. Callers must
 * pass operands whose shapes fit, since only MaxAbsDifference compares shapes.
 */
#include "dense_reference.h"

#include <cmath>
#include <limits>
#include <utility>

Dense RandomDense(int rows, int cols, unsigned seed) {
  Dense x(rows, cols);
  unsigned long long state = 0x9e3779b97f4a7c15ULL ^ seed;
  for (double &v : x.a) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 53 bits over 2^53 give a value in [0, 1) that a double holds exactly, which is then
    // stretched to [-1, 1).
    v = static_cast<double>(state >> 11) / 9007199254740992.0 * 2.0 - 1.0;
  }
  return x;
}

Dense IdentityDense(int n) {
  Dense x(n, n);
  for (int i = 0; i < n; ++i) x(i, i) = 1.0;
  return x;
}

Dense PermutationDense(const int *p, int n, int q) {
  Dense result = IdentityDense(n);
  for (int k = 0; k < q; ++k) {
    Dense s = IdentityDense(n);
    // Clearing the diagonal first makes p[k] == k work: both writes below then restore the same 1
    // and s stays the identity.
    s(k, k) = s(p[k], p[k]) = 0.0;
    s(k, p[k]) = s(p[k], k) = 1.0;
    result = NaiveProduct(result, s);
  }
  return result;
}

// In a 2 by 3 matrix, x(0, 1) goes to index 2 column-major and to index 1 row-major.
std::vector<double> ToLayout(const Dense &x, int column_major) {
  std::vector<double> out(x.a.size());
  for (int i = 0; i < x.rows; ++i)
    for (int j = 0; j < x.cols; ++j)
      out[column_major ? i + static_cast<size_t>(j) * x.rows : static_cast<size_t>(i) * x.cols + j] = x(i, j);
  return out;
}

Dense FromLayout(const double *x, int rows, int cols, int column_major) {
  Dense out(rows, cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j)
      out(i, j) = x[column_major ? i + static_cast<size_t>(j) * rows : static_cast<size_t>(i) * cols + j];
  return out;
}

Dense NaiveProduct(const Dense &y, const Dense &z) {
  Dense x(y.rows, z.cols);
  for (int i = 0; i < y.rows; ++i)
    for (int j = 0; j < z.cols; ++j) {
      double s = 0.0;
      for (int k = 0; k < y.cols; ++k) s += y(i, k) * z(k, j);
      x(i, j) = s;
    }
  return x;
}

Dense NaiveTranspose(const Dense &y) {
  Dense x(y.cols, y.rows);
  for (int i = 0; i < y.rows; ++i)
    for (int j = 0; j < y.cols; ++j) x(j, i) = y(i, j);
  return x;
}

// Each y(i, j) scales a whole copy of z: with z 2 by 2, y(1, 0) * z(0, 1) lands at (2, 1).
Dense NaiveKronecker(const Dense &y, const Dense &z) {
  Dense x(y.rows * z.rows, y.cols * z.cols);
  for (int i = 0; i < y.rows; ++i)
    for (int j = 0; j < y.cols; ++j)
      for (int k = 0; k < z.rows; ++k)
        for (int l = 0; l < z.cols; ++l) x(i * z.rows + k, j * z.cols + l) = y(i, j) * z(k, l);
  return x;
}

Dense Block(const Dense &y, int rows, int cols) {
  Dense x(rows, cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) x(i, j) = y(i, j);
  return x;
}

double MaxAbsDifference(const Dense &x, const Dense &y) {
  if (x.rows != y.rows || x.cols != y.cols) return std::numeric_limits<double>::infinity();
  double worst = 0.0;
  for (size_t k = 0; k < x.a.size(); ++k) {
    double d = std::fabs(x.a[k] - y.a[k]);
    // Without this test a NaN would be lost, because d > worst is false for it.
    if (std::isnan(d)) return d;  // no bound accepts a NaN
    if (d > worst) worst = d;
  }
  return worst;
}
