// Dense references written as on paper: a matrix given row by row, a vector as a column.
#ifndef MSV_TESTS_SUPPORT_DENSE_ROWS_H
#define MSV_TESTS_SUPPORT_DENSE_ROWS_H

#include <vector>

#include "dense_reference.h"

inline Dense FromRows(int rows, int cols, const std::vector<double> &row_major) {
  Dense d(rows, cols);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < cols; j++) d(i, j) = row_major[static_cast<size_t>(i) * cols + j];
  return d;
}

inline Dense ColumnDense(const std::vector<double> &x) {
  Dense d(static_cast<int>(x.size()), 1);
  d.a = x;
  return d;
}

#endif
