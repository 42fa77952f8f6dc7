// Brute-force dense-matrix references for tests: a plain column-major matrix with naive
// loops for products, transposes and Kronecker products, and conversion from and to the raw
// layouts of the kernels (nonzero flag: column-major, 0: row-major).
#ifndef MSV_TESTS_SUPPORT_DENSE_REFERENCE_H
#define MSV_TESTS_SUPPORT_DENSE_REFERENCE_H

#include <cstddef>
#include <vector>

struct Dense {
  int rows = 0, cols = 0;
  std::vector<double> a;  // column-major
  Dense() = default;
  Dense(int r, int c, double fill = 0.0) : rows(r), cols(c), a(static_cast<size_t>(r) * c, fill) {}
  double &operator()(int i, int j) { return a[static_cast<size_t>(i) + static_cast<size_t>(j) * rows]; }
  double operator()(int i, int j) const { return a[static_cast<size_t>(i) + static_cast<size_t>(j) * rows]; }
};

// Entries uniform in [-1, 1) from a fixed linear congruential stream.
Dense RandomDense(int rows, int cols, unsigned seed);
Dense IdentityDense(int n);
// Row interchanges P = S_0*S_1*...*S_(q-1) of size n, S_k interchanging rows k and p[k].
Dense PermutationDense(const int *p, int n, int q);

std::vector<double> ToLayout(const Dense &x, int column_major);
Dense FromLayout(const double *x, int rows, int cols, int column_major);

Dense NaiveProduct(const Dense &y, const Dense &z);
Dense NaiveTranspose(const Dense &y);
Dense NaiveKronecker(const Dense &y, const Dense &z);
// The leading rows-by-cols block.
Dense Block(const Dense &y, int rows, int cols);
double MaxAbsDifference(const Dense &x, const Dense &y);  // infinity when shapes differ

#endif
