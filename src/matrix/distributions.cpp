// Log-gamma, the standard normal distribution function and the chi-square distribution
// function and its inverse over the regularised lower incomplete gamma function P(a, x).
#include <cfloat>
#include <cmath>
#include <limits>

#include "error/error.h"
#include "matrix/random.h"

// The six-term Lanczos approximation; its exact values reach the prior constants written
// to the output files, so it is not replaced by the C library's lgamma.
double kb_log_gamma(double x) {
  static const double c[6] = {76.18009172947146,     -86.50532032941678,
                              24.01409824083091,     -1.231739572450155,
                              0.001208650973866179, -5.395239384953e-06};
  double t = x + 5.5;
  t -= (x + 0.5) * std::log(t);
  double s = 1.000000000190015;
  for (int k = 0; k < 6; k++) s += c[k] / (x + (k + 1));
  return -t + std::log(2.5066282746310007 * s / x);
}

// Through the Chebyshev fit of the complementary error function (fractional error below
// 1.2e-7).
double kb_normal_cdf(double x) {
  double z = std::fabs(x) * 0.7071067811865;
  double t = 1.0 / (1.0 + z / 2.0);
  double e = t * std::exp(-z * z - 1.26551223 +
                          t * (1.00002368 +
                          t * (0.37409196 +
                          t * (0.09678418 +
                          t * (-0.18628806 +
                          t * (0.27886807 +
                          t * (-1.13520398 +
                          t * (1.48851587 +
                          t * (-0.82215223 +
                          t * 0.17087277)))))))));
  return x > 0.0 ? 1.0 - e / 2.0 : e / 2.0;
}

namespace {

constexpr double kEps = 3e-7;
constexpr double kTiny = 1e-30;
constexpr int kSeriesTerms = 1000;
constexpr int kFractionSteps = 100;

// A failed evaluation (made non-fatal by the caller's masks) yields NaN.
constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

// P(a, x) by its series, for x < a + 1.
void gser(double *gamser, double a, double x, double *gln) {
  kb_ClearError();
  *gln = kb_log_gamma(a);
  *gamser = kUnset;
  if (x <= 0.0) {
    if (x < 0.0)
      kb_Error(ERR_ARGUMENT);
    else
      *gamser = 0.0;
    return;
  }
  double ap = a, sum = 1.0 / a, del = sum;
  for (int n = 1; n <= kSeriesTerms; n++) {
    ap += 1.0;
    del *= x / ap;
    sum += del;
    if (std::fabs(del) < std::fabs(sum) * kEps) {
      *gamser = sum * std::exp(-x + a * std::log(x) - *gln);
      return;
    }
  }
  kb_Error(ERR_ITERATION_LIMIT);
}

// Q(a, x) = 1 - P(a, x) by its continued fraction (Lentz's method), for x >= a + 1.
void gcf(double *gammcf, double a, double x, double *gln) {
  *gln = kb_log_gamma(a);
  *gammcf = kUnset;
  double b = x + 1.0 - a, c = 1.0 / kTiny, d = 1.0 / b, h = d;
  for (int i = 1; i <= kFractionSteps; i++) {
    double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = b + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1.0 / d;
    double del = d * c;
    h *= del;
    if (std::fabs(del - 1.0) < kEps) {
      *gammcf = std::exp(-x + a * std::log(x) - *gln) * h;
      kb_ClearError();
      return;
    }
  }
  kb_Error(ERR_ITERATION_LIMIT);
}

double gammp(double a, double x) {
  if (x < 0.0 || a <= 0.0) {
    kb_Error(ERR_ARGUMENT);
    return 0.0;
  }
  kb_ClearError();
  double g, gln;
  if (x < a + 1.0) {
    gser(&g, a, x, &gln);
    return g;
  }
  gcf(&g, a, x, &gln);
  return 1.0 - g;
}

}  // namespace

// Half the degrees of freedom as a real number: odd df have a half-integer shape.
double kb_chi_square_cdf(double x, int df) { return gammp(0.5 * df, 0.5 * x); }

// Doubles an upper bound until the distribution function reaches the band p +- 1.06e-8,
// then bisects.
double kb_chi_square_invcdf(double p, int df) {
  if (p <= 0.0) {
    if (p < 0.0) kb_Error(ERR_ARGUMENT);
    return 0.0;
  }
  if (p >= 1.0) {
    if (p > 1.0) kb_Error(ERR_ARGUMENT);
    return DBL_MAX;
  }
  const double low = p - 1.06e-8, high = p + 1.06e-8;
  double lo = 0.0, hi = 2.0 * df;
  double f = kb_chi_square_cdf(hi, df);
  for (int doublings = 0; f < low; doublings++) {
    if (doublings == 1000) {
      kb_Error(ERR_ITERATION_LIMIT);
      return DBL_MAX;
    }
    lo = hi;
    hi *= 2.0;
    f = kb_chi_square_cdf(hi, df);
  }
  if (f <= high) return hi;
  for (int i = 0; i < 1000; i++) {
    double mid = 0.5 * (lo + hi);
    double fm = kb_chi_square_cdf(mid, df);
    if (fm < low)
      lo = mid;
    else if (fm > high)
      hi = mid;
    else
      return mid;
  }
  return 0.5 * (lo + hi);
}
