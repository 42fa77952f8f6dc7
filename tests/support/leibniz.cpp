/*
 * Sums signed products over all permutations to get a determinant, and builds the cofactor cross
 * product from such determinants of the matrix with one row left out. The work grows factorially
 * with the size.
 */
#include "leibniz.h"

#include <algorithm>
#include <numeric>

double LeibnizDeterminant(const Dense &a) {
  const int n = a.rows;
  std::vector<int> s(n);
  // The sorted start matters: next_permutation returns false after the last ordering, so a later
  // start would skip terms.
  std::iota(s.begin(), s.end(), 0);
  double det = 0.0;
  do {
    // Sign from the number of inversions.
    int inversions = 0;
    for (int i = 0; i < n; i++)
      for (int j = i + 1; j < n; j++)
        if (s[i] > s[j]) inversions++;
    double term = inversions % 2 ? -1.0 : 1.0;
    for (int i = 0; i < n; i++) term *= a(i, s[i]);
    det += term;
  } while (std::next_permutation(s.begin(), s.end()));
  return det;
}

Dense WithoutRow(const Dense &y, int i) {
  Dense m(y.rows - 1, y.cols);
  for (int r = 0, k = 0; r < y.rows; r++) {
    if (r == i) continue;
    for (int c = 0; c < y.cols; c++) m(k, c) = y(r, c);
    k++;
  }
  return m;
}

std::vector<double> CofactorCrossProduct(const Dense &y) {
  const int n = y.rows;
  std::vector<double> x(n);
  // The last sign is always plus: n = 3 gives +, -, +.
  for (int i = 0; i < n; i++)
    x[i] = ((n - 1 + i) % 2 ? -1.0 : 1.0) * LeibnizDeterminant(WithoutRow(y, i));
  return x;
}
