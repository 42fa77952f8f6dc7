/*
 * Each function is an independent index-order loop without shared state; n of zero or less writes
 * nothing.
 */
#include "numerical/vendor_vml.h"

#include <cmath>

void vdDiv(const int n, const double *a, const double *b, double *y) {
  // Both operands are read before y[i] is written, which lets y be a or b.
  for (int i = 0; i < n; ++i) y[i] = a[i] / b[i];
}

void vdInv(const int n, const double *a, double *y) {
  for (int i = 0; i < n; ++i) y[i] = 1.0 / a[i];
}

void vdLn(const int n, const double *a, double *y) {
  for (int i = 0; i < n; ++i) y[i] = std::log(a[i]);
}

void vdSqrt(const int n, const double *a, double *y) {
  for (int i = 0; i < n; ++i) y[i] = std::sqrt(a[i]);
}

void vdExp(const int n, const double *a, double *y) {
  // Arguments above about 709.78 overflow to infinity.
  for (int i = 0; i < n; ++i) y[i] = std::exp(a[i]);
}
