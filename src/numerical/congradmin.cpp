// Polak-Ribiere conjugate gradients with Brent's line minimisation, after the classic
// frprmn/linmin/mnbrak/brent scheme. Each iteration reports on standard output and replaces
// the restart file with the search direction, the gradient and the point.
#include "numerical/congradmin.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ascii/files.h"
#include "numerical/containers.h"

namespace {

std::string filename_sp3vecs;  // the restart file; any name the file system takes

// The line of the current line minimisation, read by f1dim.
int ncom = 0;
// Owned by linmin, which allocates both, frees them and sets them back to null, so f1dim may be
// called only while a line minimisation is running.
double *pcom = nullptr, *xicom = nullptr;
congradmin_objective nrfunc = nullptr;

const char kFrprmnLimit[] = "The maximum number of iterations in frprmn() is reached before convergence";
const char kBrentLimit[] = "The maximum number of iterations in brent() is reached before convergence";

const double kGold = 1.618034;      // golden ratio of the bracket growth
const double kGlimit = 100.0;       // largest parabolic step, in bracket widths
const double kTiny = 1.0e-20;       // keeps the parabola's denominator away from 0
const double kCgold = 0.381966;     // golden-section fraction of Brent's steps
const double kZeps = 1.0e-10;       // absolute floor of Brent's tolerance

// The magnitude of a with the sign of b; a zero b counts as positive, so sign_of(-3, 0) is 3.
double sign_of(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

double *new_array(int n) { return static_cast<double *>(m_alloc((size_t)n * sizeof(double))); }

// One digit before the point and 16 after it give 17 significant digits, enough to recover each
// double exactly from the text.
void write_vector(FILE *f, const char *title, const double *v, int n) {
  std::fputs(title, f);
  for (int i = 0; i < n; ++i) std::fprintf(f, " %0.16e ", v[i]);
}

// Brent's method on the bracket (ax, bx, cx) of f1dim; returns the value at the minimum
// and its abscissa in xmin.
double brent(double ax, double bx, double cx, double tol, int itmax, double *xmin) {
  // mnbrak may deliver its bracket in descending order, so the ends are sorted here; x is the best
  // point so far, w the second best and v the previous w.
  double a = ax < cx ? ax : cx, b = ax > cx ? ax : cx;
  double x = bx, w = bx, v = bx;
  double fx = f1dim(x), fw = fx, fv = fx;
  // d is the latest step and e the one before it; e starts at 0, which forces a golden-section
  // step first.
  double d = 0.0, e = 0.0;
  for (int iter = 0; iter < itmax; ++iter) {
    const double xm = 0.5 * (a + b);
    const double tol1 = tol * std::fabs(x) + kZeps, tol2 = 2.0 * tol1;
    // Holds once both ends of the bracket lie within tol2 of x. With a = 0.9, b = 1.1 and x = 1,
    // it needs tol2 to be at least 0.1.
    if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) {
      *xmin = x;
      return fx;
    }
    bool golden = true;
    if (std::fabs(e) > tol1) {
      // Fits a parabola through x, w and v; its lowest point is x + pp / q, with the sign moved
      // into pp so that q is not negative.
      double r = (x - w) * (fx - fv);
      double q = (x - v) * (fx - fw);
      double pp = (x - v) * q - (x - w) * r;
      q = 2.0 * (q - r);
      if (q > 0.0) pp = -pp;
      q = std::fabs(q);
      const double etemp = e;
      e = d;
      // The parabolic step is taken only if it is shorter than half the step before last and lands
      // strictly inside (a, b); otherwise a golden-section step follows.
      if (!(std::fabs(pp) >= std::fabs(0.5 * q * etemp) || pp <= q * (a - x) || pp >= q * (b - x))) {
        golden = false;
        d = pp / q;
        const double u = x + d;
        // A trial point almost on an end of the bracket is replaced by the smallest step towards
        // the midpoint.
        if (u - a < tol2 || b - u < tol2) d = sign_of(tol1, xm - x);
      }
    }
    if (golden) {
      // Steps into the longer part of the bracket: with a = 0, b = 1 and x = 0.25, e is 0.75, d
      // about 0.286 and the trial point about 0.536.
      e = (x >= xm) ? a - x : b - x;
      d = kCgold * e;
    }
    // No trial lies closer to x than tol1, since nearer values could not be told apart reliably.
    const double u = (std::fabs(d) >= tol1) ? x + d : x + sign_of(tol1, d);
    const double fu = f1dim(u);
    if (fu <= fx) {
      if (u >= x)
        a = x;
      else
        b = x;
      // The three points shift from oldest to newest; another order would overwrite a value before
      // it is passed on.
      v = w, w = x, x = u;
      fv = fw, fw = fx, fx = fu;
    } else {
      if (u < x)
        a = u;
      else
        b = u;
      // While w still coincides with x there is no real second-best point, so u takes that place
      // even if its value is higher.
      if (fu <= fw || w == x) {
        v = w, w = u;
        fv = fw, fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u;
        fv = fu;
      }
    }
  }
  // No value is returned from here, so the function relies on fn_DisplayError ending the program.
  fn_DisplayError(kBrentLimit);
}

}  // namespace

double fjn_innerproduct(const double *x, const double *y, int n) {
  double sum = 0.0;
  for (int i = n - 1; i >= 0; --i) sum += x[i] * y[i];
  return sum;
}

double fjn_norm2(const double *vnew_p, const double *vold_p, int n) {
  double sum = 0.0;
  for (int i = n - 1; i >= 0; --i) {
    const double d = vnew_p[i] - vold_p[i];
    sum += d * d;
  }
  return std::sqrt(sum);
}

void congradmin_SetPrintFile(const char *filename) {
  if (!filename) filename = "outdata5congradmin.prn";
  fn_SetName(&filename_sp3vecs, filename);
}

// Builds the trial point in a fresh array, so an objective that alters its argument cannot disturb
// the base point in pcom.
double f1dim(double x) {
  double *xt = new_array(ncom);
  for (int j = 0; j < ncom; ++j) xt[j] = pcom[j] + x * xicom[j];
  const double f = nrfunc(xt, ncom);
  std::free(xt);
  return f;
}

// On return bx lies between ax and cx, in either direction, and fb is above neither fa nor fc.
// Each pass tries the minimum of a parabola through the three points and falls back on
// golden-ratio growth.
void mnbrak(double *ax, double *bx, double *cx, double *fa, double *fb, double *fc,
            double (*)(double)) {
  *fa = f1dim(*ax);
  *fb = f1dim(*bx);
  if (*fb > *fa) {  // run downhill from a to b
    std::swap(*ax, *bx);
    std::swap(*fa, *fb);
  }
  *cx = *bx + kGold * (*bx - *ax);
  *fc = f1dim(*cx);
  while (*fb > *fc) {
    const double r = (*bx - *ax) * (*fb - *fc);
    const double q = (*bx - *cx) * (*fb - *fa);
    const double s = std::fabs(q - r) > kTiny ? std::fabs(q - r) : kTiny;
    // For (x - 2)^2 from 0 and 1, the third point is 2.618 and this gives u = 2, the exact
    // minimum, so the bracket becomes 1, 2, 2.618.
    double u = *bx - ((*bx - *cx) * q - (*bx - *ax) * r) / (2.0 * sign_of(s, q - r));
    const double ulim = *bx + kGlimit * (*cx - *bx);
    double fu;
    if ((*bx - u) * (u - *cx) > 0.0) {
      fu = f1dim(u);
      // Lower than at cx, and bx is already higher, so the minimum lies between bx and cx.
      if (fu < *fc) {
        *ax = *bx, *bx = u;
        *fa = *fb, *fb = fu;
        return;
      }
      // Higher than at bx, so the minimum lies between ax and u.
      if (fu > *fb) {
        *cx = u, *fc = fu;
        return;
      }
      u = *cx + kGold * (*cx - *bx);
      fu = f1dim(u);
    } else if ((*cx - u) * (u - ulim) > 0.0) {
      fu = f1dim(u);
      // Still falling past cx: the points move up here and once more at the end of the loop, so
      // the next u is measured from the new cx.
      if (fu < *fc) {
        *bx = *cx, *cx = u;
        u = *cx + kGold * (*cx - *bx);
        *fb = *fc, *fc = fu;
        fu = f1dim(u);
      }
    } else if ((u - ulim) * (ulim - *cx) >= 0.0) {
      u = ulim;
      fu = f1dim(u);
    } else {
      u = *cx + kGold * (*cx - *bx);
      fu = f1dim(u);
    }
    *ax = *bx, *bx = *cx, *cx = u;
    *fa = *fb, *fb = *fc, *fc = fu;
  }
}

void linmin(double p[], double xi[], int n, double *fret, double tol_brent, int itmax_brent,
            congradmin_objective func) {
  ncom = n;
  pcom = new_array(n);
  xicom = new_array(n);
  nrfunc = func;
  for (int j = 0; j < n; ++j) {
    pcom[j] = p[j];
    xicom[j] = xi[j];
  }
  double ax = 0.0, xx = 1.0, bx, fa, fx, fb, xmin;
  // The search starts from abscissas 0 and 1, that is from p itself and from p plus the whole of
  // xi.
  mnbrak(&ax, &xx, &bx, &fa, &fx, &fb, f1dim);
  *fret = brent(ax, xx, bx, tol_brent, itmax_brent, &xmin);
  for (int j = 0; j < n; ++j) {
    // The scaling comes first because p moves by the scaled step: p = 1, xi = 2 and xmin = 0.5
    // leave xi = 1 and p = 2.
    xi[j] *= xmin;
    p[j] += xi[j];
  }
  std::free(xicom);
  std::free(pcom);
  xicom = pcom = nullptr;
}

void frprmn(double p[], int n, int *iter, double *fret, congradmin_objective func,
            congradmin_gradient dfunc, double *ftol_p, int *itmax_p, double *tol_brent_p,
            int *itmax_brent_p, double *grdh_p) {
  const double ftol = ftol_p ? *ftol_p : 1.0e-4;
  const int itmax = itmax_p ? *itmax_p : 200;
  const double tol_brent = tol_brent_p ? *tol_brent_p : 2.0e-4;
  const int itmax_brent = itmax_brent_p ? *itmax_brent_p : 100;

  double *g = new_array(n), *h = new_array(n), *xi = new_array(n);
  double *numgrad = new_array(n), *pold = new_array(n), *direction = new_array(n);
  auto release = [&]() {
    for (double *a : {g, h, xi, numgrad, pold, direction}) std::free(a);
  };

  double fp = func(p, n);
  dfunc(xi, p, n, func, grdh_p, fp);
  // numgrad keeps the plain gradient for the report and the restart file, while g holds its
  // negative and h the search direction.
  for (int j = 0; j < n; ++j) {
    numgrad[j] = xi[j];
    g[j] = -xi[j];
    xi[j] = h[j] = g[j];
  }
  if (itmax <= 0) fn_DisplayError(kFrprmnLimit);

  int wrong_directions = 0;
  for (int its = 0;;) {
    const std::time_t begun = std::time(nullptr);
    std::memcpy(pold, p, (size_t)n * sizeof(double));

    // The direction is kept for the restart record, which replaces the file whole once the
    // line search is over: a minimisation stopped inside it leaves the previous record.
    std::memcpy(direction, xi, (size_t)n * sizeof(double));

    // This is the cosine of the angle between direction and gradient: -1 for steepest descent, and
    // near or above 0 when the direction hardly descends. A zero norm skips the test and its
    // division.
    const double norms = std::sqrt(fjn_innerproduct(xi, xi, n)) * std::sqrt(fjn_innerproduct(numgrad, numgrad, n));
    if (norms != 0.0 && fjn_innerproduct(xi, numgrad, n) / norms > -0.001)
      std::printf("\n----------------\nWarning: wrong numerical direction in the line search for the "
                  "miminziation (a total of %d times)!\n----------------\n",
                  ++wrong_directions);

    *iter = its;
    // linmin overwrites xi with the step taken, which is why the restart record uses the copy in
    // direction.
    linmin(p, xi, n, fret, tol_brent, itmax_brent, func);

    std::printf("\n========================================\n");
    std::printf("Intermediate results for the conjugate gradient algorithm.");
    std::printf("\n (1) Number of iterations so far (maximum number): %d (%d)\n (2) New value of "
                "objective function (old value, improvement): %0.9f (%0.9f, %0.9f)\n (3) Norm-2 of "
                "dx: %0.9f\n",
                its, itmax, *fret, fp, fp - *fret, fjn_norm2(p, pold, n));
    std::fflush(stdout);

    kb_ReplacementFile restart;
    FILE *f = restart.Open(filename_sp3vecs.c_str());
    if (!f) fn_RestartFileFailed(filename_sp3vecs.c_str(), "congradmin");
    write_vector(f, "--------Line search direction---------\n", direction, n);
    std::fputs("\n", f);
    write_vector(f, "--------Numerical graident---------\n", numgrad, n);
    std::fputs("\n", f);
    write_vector(f, "--------Restarting point---------\n", p, n);
    std::fputs("\n\n", f);
    if (!restart.Commit()) fn_RestartFileFailed(filename_sp3vecs.c_str(), "congradmin");

    // A relative test; the small constant lets two zero values pass. With ftol 1e-4, values 1 and
    // 1.00005 converge, as 0.0001 is below about 0.0002.
    if (2.0 * std::fabs(*fret - fp) <= ftol * (std::fabs(*fret) + std::fabs(fp) + 1.0e-10)) {
      std::printf("\n----- Normal convergence by the criterion of the objective function evaluation -----------\n");
      release();
      return;
    }

    fp = func(p, n);
    dfunc(xi, p, n, func, grdh_p, fp);
    std::memcpy(numgrad, xi, (size_t)n * sizeof(double));
    // g is the negative of the previous gradient, so xi + g is the change in gradient.
    double gg = 0.0, dgg = 0.0;
    for (int j = 0; j < n; ++j) {
      gg += g[j] * g[j];
      dgg += (xi[j] + g[j]) * xi[j];  // Polak-Ribiere
    }
    // The previous gradient was exactly zero, so p was already stationary and the ratio below
    // would divide by zero.
    if (gg == 0.0) {
      release();
      return;
    }
    const double gam = dgg / gg;
    // With old g = h = (2, 0) and new gradient (0, 1), gam is 1/4 and the next direction is (0.5,
    // -1).
    for (int j = 0; j < n; ++j) {
      g[j] = -xi[j];
      xi[j] = h[j] = g[j] + gam * h[j];
    }

    const std::time_t now = std::time(nullptr);
    std::printf(" (4) Seconds to complete one iteration: %0.4f\n (5) Current time of day: %s\n",
                std::difftime(now, begun), std::ctime(&now));
    std::fflush(stdout);

    // Counts finished iterations, so itmax = 1 allows one full line search before the program ends
    // unconverged.
    if (++its >= itmax) fn_DisplayError(kFrprmnLimit);
  }
}
