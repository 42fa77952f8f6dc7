// Finite-difference gradients and Hessian. Every quotient divides by the distance actually
// moved, (x_i + h) - x_i, except where the caller fixes the step of the short-form routines.
#include <cmath>

#include "numerical/dynamics.h"
#include "numerical/unusable.h"

namespace {

const double kStepMinform = 6.0554544523933395e-6;  // about the cube root of machine epsilon
const double kStepShort = 1.0e-4;
const double kUnusableSlope = 10.0;

// Step of fn_gradcd and fn_hesscd: relative from |x_i| >= 1 on, corrected to the distance moved.
double minform_step(double xi, double grdh) {
  double h = grdh != 0.0 ? grdh : (std::fabs(xi) >= 1.0 ? kStepMinform * xi : kStepMinform);
  return (xi + h) - xi;
}

// Step of gradcd_gen and gradfd_gen: a given step unchanged, else relative above |x_i| > 1.
double short_step(double xi, const double *grdh) {
  if (grdh) return *grdh;
  double h = std::fabs(xi) > 1.0 ? kStepShort * xi : kStepShort;
  return (xi + h) - xi;
}

// The objective at x with x[i] set to value, x[i] restored afterwards.
template <class F> double at(double *x, int i, double value, F f) {
  const double keep = x[i];
  x[i] = value;
  const double result = f();
  x[i] = keep;
  return result;
}

}  // namespace

void fn_gradcd(double *g, double *x, int n, double grdh, TFobjective_minform fcn, double **args,
               int *dims) {
  auto f = [&] { return fcn(x, n, args, dims); };
  for (int i = 0; i < n; ++i) {
    const double xi = x[i], dh = minform_step(xi, grdh);
    const double fp = at(x, i, xi + dh, f), fm = at(x, i, xi - dh, f);
    g[i] = (fp - fm) / (2.0 * dh);
  }
}

void fn_hesscd(double *H, double *x, int n, double grdh, TFobjective_minform fcn, double **args,
               int *dims) {
  auto f = [&] { return fcn(x, n, args, dims); };
  const size_t ld = (size_t)n;
  for (int i = 0; i < n; ++i) {
    const double xi = x[i];
    const double fc = f();
    double hi = minform_step(xi, grdh);
    const double fu = at(x, i, xi + 2.0 * hi, f), fd = at(x, i, xi - 2.0 * hi, f);
    H[i + i * ld] = ((fu - fc) - fc + fd) / (4.0 * hi * hi);
    for (int j = i + 1; j < n; ++j) {
      const double xj = x[j], hj = minform_step(xj, grdh);
      hi = (xi + hi) - xi;
      auto pair = [&](double si, double sj) {
        x[i] = xi + si * hi;
        x[j] = xj + sj * hj;
        const double value = f();
        x[i] = xi;
        x[j] = xj;
        return value;
      };
      const double fpp = pair(1, 1), fmp = pair(-1, 1), fpm = pair(1, -1), fmm = pair(-1, -1);
      H[i + j * ld] = H[j + i * ld] = (fpp - fmp + fmm - fpm) / (4.0 * hi * hj);
    }
  }
}

void gradcd_gen(double *g, double *x, int n, TFobjective_short fcn, double *grdh, double f0) {
  if (IsUnusableValue(f0)) {
    for (int i = 0; i < n; ++i) g[i] = kUnusableSlope;
    return;
  }
  auto f = [&] { return fcn(x, n); };
  for (int i = 0; i < n; ++i) {
    const double xi = x[i], dh = short_step(xi, grdh);
    const double fp = at(x, i, xi + dh, f), fm = at(x, i, xi - dh, f);
    const bool bad_p = IsUnusableValue(fp), bad_m = IsUnusableValue(fm);
    if (bad_p && bad_m)
      g[i] = kUnusableSlope;
    else if (bad_p)
      g[i] = (f0 - fm) / dh;
    else if (bad_m)
      g[i] = (fp - f0) / dh;
    else
      g[i] = (fp - fm) / (2.0 * dh);
  }
}

void gradfd_gen(double *g, double *x, int n, TFobjective_short fcn, double *grdh, double f0) {
  auto f = [&] { return fcn(x, n); };
  for (int i = 0; i < n; ++i) {
    const double xi = x[i], dh = short_step(xi, grdh);
    const double fp = at(x, i, xi + dh, f);
    g[i] = IsUnusableValue(fp) ? (f0 - at(x, i, xi - dh, f)) / dh : (fp - f0) / dh;
  }
}
