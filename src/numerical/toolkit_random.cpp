// The toolkit's own generator and its deviates, and the wrappers over the vendor layer.
#include "numerical/toolkit_random.h"

#include <cblas.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "error/messages.h"
#include "numerical/vendor_stats.h"

namespace {

// L'Ecuyer's two multiplicative congruential generators (moduli, multipliers and Schrage's
// quotients and remainders) and the shuffle table.
const std::int32_t kIM1 = 2147483563, kIA1 = 40014, kIQ1 = 53668, kIR1 = 12211;
const std::int32_t kIM2 = 2147483399, kIA2 = 40692, kIQ2 = 52774, kIR2 = 3791;
const std::int32_t kIMM1 = kIM1 - 1;
const int kNTAB = 32;
const std::int32_t kNDIV = 1 + kIMM1 / kNTAB;  // 67108862
const double kAM = 4.656613057391769e-10;      // 1/kIM1
const double kRNMX = 0.99999988;               // the largest result, so that 1 never comes out

struct OwnGenerator {
  std::int32_t idum = -1;  // <= 0: the next draw rebuilds the table from |idum|
  std::int32_t idum2 = 123456789;
  std::int32_t iy = 0;
  std::int32_t iv[kNTAB] = {};
  int iset = 0;  // 1: gset holds the second deviate of the last polar pair
  double gset = 0.0;
} own;

// z = a*z mod m by Schrage's method: nothing overflows 32 bits for 0 <= z < 2^31.
std::int32_t schrage(std::int32_t z, std::int32_t a, std::int32_t q, std::int32_t r, std::int32_t m) {
  const std::int32_t k = z / q;
  z = a * (z - k * q) - k * r;
  return z < 0 ? z + m : z;
}

const char kMsgGammaShape[] = "\nThe input argument x for gammrnd(x) in rand must be a positive double.";
const char kMsgGammaShapeLarge[] =
    "\nThe input argument x for gammrnd(x) in rand is too large: 24*x must be a finite double.";
const char kMsgUniformVector[] = ".../rand/UniformVector(): Input vector must be created (memory-allocated)";
const char kMsgNormalVector[] =
    ".../rand/StandardNormalVector(): Input vector must be created (memory-allocated)";
const char kMsgNormalMatrix[] =
    ".../rand/StandardNormalMatrix(): Input matrix must be created (memory-allocated)";
const char kMsgGammaNull[] = ".../rand/GammaMatrix():  All input matrices must be created (memory-allocated)";
const char kMsgGammaValues[] = ".../rand/GammaMatrix():  Two R input matrices must be given values";
const char kMsgGammaSizes[] = ".../rand/GammaMatrix():  Dimensions of all input matrices must match";
const char kMsgDrawState[] = ".../rand/hx_DrawState(): Input vector must be created (memory-allocated)";

void require(bool ok, const char *message) {
  if (!ok) fn_DisplayError(message);
}

// gammrnd's own refusal: the message, a key awaited at a terminal, status 1.
[[noreturn]] void refuse_shape(const char *message) { msv_messages::StopAfterKey("%s", message); }

// Elements of a matrix as the vendor layer's int count.
int count_of(const TSdmatrix *x, const char *message) {
  const long long n = (long long)x->nrows * (long long)x->ncols;
  require(x->nrows >= 0 && x->ncols >= 0 && n <= INT_MAX, message);
  return (int)n;
}

}  // namespace

//---------------------------------------------------------------- own generator

double unirnd(void) {
  if (own.idum <= 0) {
    own.idum = own.idum == 0 ? 1 : -own.idum;  // initialize_generator keeps idum above INT32_MIN
    own.idum2 = own.idum;
    for (int j = kNTAB + 7; j >= 0; j--) {
      own.idum = schrage(own.idum, kIA1, kIQ1, kIR1, kIM1);
      if (j < kNTAB) own.iv[j] = own.idum;
    }
    own.iy = own.iv[0];
  }
  own.idum = schrage(own.idum, kIA1, kIQ1, kIR1, kIM1);
  own.idum2 = schrage(own.idum2, kIA2, kIQ2, kIR2, kIM2);
  const int j = own.iy / kNDIV;
  own.iy = own.iv[j] - own.idum2;
  own.iv[j] = own.idum;
  if (own.iy < 1) own.iy += kIMM1;
  const double u = kAM * own.iy;
  return u > kRNMX ? kRNMX : u;
}

long initialize_generator(long init) {
  if (init == 0) init = (long)std::time(nullptr);
  unsigned long long magnitude = init < 0 ? 0ULL - (unsigned long long)init : (unsigned long long)init;
  if (magnitude > (unsigned long long)INT32_MAX) {
    magnitude %= (unsigned long long)INT32_MAX;
    if (magnitude == 0) magnitude = 1;
  }
  own.idum = -(std::int32_t)magnitude;
  return own.idum;
}

double gaussrnd(void) {
  if (own.iset) {
    own.iset = 0;
    return own.gset;
  }
  double s1, s2, r;
  do {
    s1 = 2.0 * unirnd() - 1.0;
    s2 = 2.0 * unirnd() - 1.0;
    r = s1 * s1 + s2 * s2;
  } while (r >= 1.0 || r == 0.0);
  const double fac = std::sqrt(-2.0 * std::log(r) / r);
  own.gset = s1 * fac;
  own.iset = 1;
  return s2 * fac;
}

double gammrnd(double a) {
  if (!(a > 0.0)) refuse_shape(kMsgGammaShape);
  // The rejection step forms c/w with c = 3a - 0.75 and w = u(1-u) <= 1/4; a draw whose c/w
  // overflows is rejected. With 24a finite, c/w stays finite for every w >= 1/8, so at least 70%
  // of the draws are usable; above that the usable share falls to none from about 1.5e307 on
  // and the loop would never end.
  if (!std::isfinite(24.0 * a)) refuse_shape(kMsgGammaShapeLarge);
  if (a == 1.0) return -std::log(unirnd());
  if (a < 1.0) {  // Johnk
    double x, y;
    do {
      x = std::pow(unirnd(), 1.0 / a);
      y = std::pow(unirnd(), 1.0 / (1.0 - a));
    } while (x + y > 1.0);
    return -std::log(unirnd()) * x / (x + y);
  }
  const double b = a - 1.0, c = 3.0 * a - 0.75;  // Best (1978)
  for (;;) {
    const double u = unirnd(), v = unirnd();
    const double w = u * (1.0 - u);
    const double y = std::sqrt(c / w) * (u - 0.5);
    const double x = b + y;
    if (x < 0.0) continue;
    const double z = 64.0 * w * w * w * v * v;
    if (z <= 1.0 - 2.0 * y * y / x) return x;
    // b log(x/b) - y with x = b + y: log1p keeps the O(1) difference of two terms of size
    // sqrt(a), which the rounding of x/b would swamp at huge shapes.
    if (std::log(z) <= 2.0 * (b * std::log1p(y / b) - y)) return x;
  }
}

double cumulative_normal(double x) {
  const double z = std::fabs(x * 0.7071067811865);
  const double t = 2.0 / (2.0 + z);
  const double e =
      t * std::exp(-z * z - 1.26551223 +
                   t * (1.00002368 +
                        t * (0.37409196 +
                             t * (0.09678418 +
                                  t * (-0.18628806 +
                                       t * (0.27886807 +
                                            t * (-1.13520398 +
                                                 t * (1.48851587 + t * (-0.82215223 + t * 0.17087277)))))))));
  return x <= 0.0 ? 0.5 * e : 1.0 - 0.5 * e;
}

//---------------------------------------------------------------- vendor-layer wrappers

void InitializeGlobleSeed(int seednumber) {
  imsls_random_option(7);
  imsls_random_seed_set(seednumber);
}

int GetSeedTableGFSR_IMSL(int **ads_itable) {
  const int seed = imsls_random_seed_get();
  imsls_random_GFSR_table_get(ads_itable, 0);
  return seed;
}

void SetSeedTableGFSR_IMSL(int iseed, int *itable) {
  imsls_random_seed_set(iseed);
  imsls_random_GFSR_table_set(itable);
}

double UniformDouble(void) {
  double x;
  imsls_d_random_uniform(1, IMSLS_RETURN_USER, &x, 0);
  return x;
}

double StandardNormalDouble(void) {
  double x;
  imsls_d_random_normal(1, IMSLS_RETURN_USER, &x, 0);
  return x;
}

double LogNormalDouble(const double mean, const double std) {
  double x;
  imsls_d_random_lognormal(1, mean, std, IMSLS_RETURN_USER, &x, 0);
  return x;
}

double GammaDouble(const double a, const double b) {
  double x;
  imsls_d_random_gamma(1, a, IMSLS_RETURN_USER, &x, 0);
  return b == 1.0 ? x : b * x;
}

double ChisquareDouble(const double v) {
  double x;
  imsls_d_random_chi_squared(1, v, IMSLS_RETURN_USER, &x, 0);
  return x;
}

void UniformVector(TSdvector *x_dv) {
  require(x_dv != nullptr, kMsgUniformVector);
  imsls_d_random_uniform(x_dv->n, IMSLS_RETURN_USER, x_dv->v, 0);
  x_dv->flag = V_SET;
}

void StandardNormalVector(TSdvector *x_dv) {
  require(x_dv != nullptr, kMsgNormalVector);
  imsls_d_random_normal(x_dv->n, IMSLS_RETURN_USER, x_dv->v, 0);
  x_dv->flag = V_SET;
}

void StandardNormalMatrix(TSdmatrix *X_dm) {
  require(X_dm != nullptr, kMsgNormalMatrix);
  imsls_d_random_normal(count_of(X_dm, kMsgNormalMatrix), IMSLS_RETURN_USER, X_dm->M, 0);
  X_dm->flag = M_GE;
}

void GammaMatrix(TSdmatrix *X_dm, TSdmatrix *A_dm, TSdmatrix *B_dm) {
  require(X_dm && A_dm && B_dm, kMsgGammaNull);
  require(A_dm->flag && B_dm->flag, kMsgGammaValues);
  require(X_dm->nrows == A_dm->nrows && X_dm->ncols == A_dm->ncols && X_dm->nrows == B_dm->nrows &&
              X_dm->ncols == B_dm->ncols,
          kMsgGammaSizes);
  const int n = count_of(X_dm, kMsgGammaSizes);
  double *x = X_dm->M;
  const double *a = A_dm->M, *b = B_dm->M;
  if (n > 0 && (A_dm->flag & M_CO)) {
    imsls_d_random_gamma(n, a[0], IMSLS_RETURN_USER, x, 0);  // shape 0 gives zeros
    if (B_dm->flag & M_CO) {
      if (b[0] != 1.0) cblas_dscal(n, b[0], x, 1);
    } else {
      for (int i = n - 1; i >= 0; i--) x[i] *= b[i];
    }
  } else {
    for (int i = n - 1; i >= 0; i--) {
      if (a[i] == 0.0) {
        x[i] = 0.0;
        continue;
      }
      imsls_d_random_gamma(1, a[i], IMSLS_RETURN_USER, x + i, 0);
      x[i] *= b[i];
    }
  }
  X_dm->flag = M_GE;
}

int hx_DrawState(TSdvector *qs_dv) {
  require(qs_dv && qs_dv->v && qs_dv->n >= 1, kMsgDrawState);
  const double u = UniformDouble();
  const double *p = qs_dv->v;
  double sum = p[0];
  if (u <= sum) return 0;
  for (int k = 1; k < qs_dv->n; k++) {
    sum += p[k];
    if (sum >= u) return k;
  }
  return 0;
}
