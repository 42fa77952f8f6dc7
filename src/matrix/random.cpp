// The process-wide uniform generator and the scalar deviates drawn from it.
//
// Uniform: the minimal-standard generator (multiplier 16807, modulus 2^31 - 1, stepped with
// Schrage's decomposition in 32-bit arithmetic) behind a 32-entry Bays-Durham shuffle.
// Normal: the polar method, caching the second value of each pair.
// Gamma: -ln u for shape 1, Johnk's method below 1, Best's (1978) rejection method above.
#include "matrix/random.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>

#include "error/error.h"

namespace {

constexpr int kMultiplier = 16807;
constexpr int kModulus = 2147483647;  // 2^31 - 1
constexpr int kQuotient = 127773;     // kModulus / kMultiplier
constexpr int kRemainder = 2836;      // kModulus % kMultiplier
constexpr int kTableSize = 32;
constexpr int kWarmUp = 8;
constexpr int kDivisor = 1 + (kModulus - 1) / kTableSize;  // 67108864
constexpr double kScale = 4.656612875245797e-10;           // 1 / kModulus
constexpr double kLargest = 0.99999988;

// Generator state: idum <= 0 (or iy == 0) makes the next draw rebuild the table.
int idum = -1;
int iv[kTableSize];
int iy = 0;
// The second normal value of the last pair, and whether it is still to be returned.
double gset = 0.0;
int iset = 0;

// One step of the base generator; state stays in 1 .. kModulus - 1 when it starts there.
int step(int s) {
  int k = s / kQuotient;
  s = kMultiplier * (s - k * kQuotient) - kRemainder * k;
  return s < 0 ? s + kModulus : s;
}

// A seed magnitude reduced modulo 2^31 - 1, so that the state never starts at 0 (which
// the base generator never leaves) and -INT_MIN never overflows; 0 becomes 1.
int reduced(int64_t magnitude) {
  int s = static_cast<int>(magnitude % kModulus);
  return s == 0 ? 1 : s;
}

}  // namespace

double kb_uniform_rnd(void) {
  int s = idum;
  if (idum <= 0 || iy == 0) {
    s = -idum > 0 ? -idum : 1;
    for (int j = kTableSize + kWarmUp - 1; j >= 0; j--) {
      s = step(s);
      if (j < kTableSize) iv[j] = s;
    }
    iy = iv[0];
  }
  idum = step(s);
  int j = iy / kDivisor;
  int out = iv[j];
  iv[j] = idum;
  iy = out;
  double u = out * kScale;
  return u < kLargest ? u : kLargest;
}

int kb_initialize_generator(int init) {
  if (init == 0) {
    int64_t now = static_cast<int64_t>(time(nullptr));
    idum = -reduced(now < 0 ? -now : now);
  } else {
    int64_t magnitude = init < 0 ? -static_cast<int64_t>(init) : init;
    idum = magnitude < kModulus ? -static_cast<int>(magnitude) : -reduced(magnitude);
  }
  return idum;
}

int kb_get_generator_seed(void) { return idum; }

double kb_gaussian_rnd(void) {
  if (iset) {
    iset = 0;
    return gset;
  }
  double x1, x2, r;
  do {
    x1 = 2.0 * kb_uniform_rnd() - 1.0;
    x2 = 2.0 * kb_uniform_rnd() - 1.0;
    r = x1 * x1 + x2 * x2;
  } while (r >= 1.0);
  double f = std::sqrt(-2.0 * std::log(r) / r);
  gset = x1 * f;
  iset = 1;
  return x2 * f;
}

double kb_gamma_rnd(double a) {
  if (!(a > 0.0) || !std::isfinite(a)) {
    kb_Error(ERR_ARGUMENT);
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (a == 1.0) return -std::log(kb_uniform_rnd());
  if (a < 1.0) {
    double x, y;
    do {
      x = std::pow(kb_uniform_rnd(), 1.0 / a);
      y = std::pow(kb_uniform_rnd(), 1.0 / (1.0 - a));
    } while (x + y > 1.0);
    return -std::log(kb_uniform_rnd()) * x / (x + y);
  }
  const double b = a - 1.0, c = 3.0 * a - 0.75;
  for (;;) {
    double u = kb_uniform_rnd();
    double w = u * (1.0 - u);
    double y = std::sqrt(c / w) * (u - 0.5);
    double x = b + y;
    if (x > 0.0) {
      double v = kb_uniform_rnd();
      double z = 64.0 * w * w * w * v * v;
      if (z <= 1.0 - 2.0 * y * y / x) return x;
      if (std::log(z) <= 2.0 * (b * std::log(x / b) - y)) return x;
    }
  }
}
