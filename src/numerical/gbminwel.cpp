// Quasi-Newton minimiser with BFGS updates of the inverse Hessian.
#include "numerical/gbminwel.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "ascii/files.h"
#include "numerical/containers.h"
#include "numerical/unusable.h"

// Minimises a function by repeated line searches along minus the inverse Hessian times the
// gradient. Each pass of gbminwel calls gbminit for a step and peakwall for the gradient at its
// end; if that gradient is bad, it tries a perturbed direction and then a line through the two
// results. The chosen point feeds bfgsi, which updates H in place, and is written to the restart
// file before the stopping tests. The restart file name and the scale used to reset H are
// file-level state shared by all runs. Without a gradient function, numgrad takes differences,
// moving x for a while and putting it back.
double GRADSTPS_GBMINWEL = 1e-4;

namespace {

std::string filename_sp2vecs;  // the restart file; any name the file system takes
// Diagonal value used when H is reset. gbminwel takes it from H[0] on entry, so a reset restores
// the caller's starting matrix only if that was a multiple of the identity.
double GLB_sclForHess = 0.0;

// Largest magnitude numgrad accepts for a component; a larger one is replaced by 0 and marks the
// whole gradient bad.
constexpr double kMaxGradient = 1e15;
// Number of iterations ending with a code other than 0 or 1 that triggers a reset of H. Good
// iterations in between do not clear the count.
constexpr int kMaxBadCases = 3;
// Marks a search that was not run. Its value is set to f[0], and since no search returns more than
// f[0], such an entry is not chosen as the result.
constexpr int kRetcodeCliff = 101;

// Work array of doubles from m_alloc, released on every return.
struct FreeDeleter {
  void operator()(double *p) const { free(p); }
};
using Work = std::unique_ptr<double[], FreeDeleter>;

Work work_array(size_t count) {
  // Without this test a huge count would wrap around in the multiplication and yield an array that
  // is too small.
  if (count > SIZE_MAX / sizeof(double)) fn_DisplayError("Out of Memory!");
  return Work(static_cast<double *>(m_alloc(count * sizeof(double))));
}

// Multiplies in size_t because n * n overflows a 32-bit int from n = 46341 on; a negative order
// counts as 0.
size_t square(int n) { return n > 0 ? static_cast<size_t>(n) * static_cast<size_t>(n) : 0; }
size_t count_of(int n) { return n > 0 ? static_cast<size_t>(n) : 0; }

void copy(double *dst, const double *src, size_t count) {
  if (count) memcpy(dst, src, count * sizeof(double));
}

void copy(double *dst, const double *src, int n) { copy(dst, src, count_of(n)); }

void zero(double *x, int n) {
  for (int i = 0; i < n; i++) x[i] = 0.0;
}

// Sum of x[i]*y[i] from i = 0 upward.
double times(const double *x, const double *y, int n) {
  double s = 0.0;
  for (int i = 0; i < n; i++) s += x[i] * y[i];
  return s;
}

double norm(const double *x, int n) { return sqrt(times(x, x, n)); }

// y = H*v with element i the sum over j of H[i*n + j]*v[j] (either storage order for a
// symmetric H).
void product(double *y, const double *H, const double *v, int n) {
  for (int i = 0; i < n; i++) {
    const double *row = H + static_cast<size_t>(i) * static_cast<size_t>(n);
    double s = 0.0;
    for (int j = 0; j < n; j++) s += row[j] * v[j];
    y[i] = s;
  }
}

// H becomes GLB_sclForHess times the identity.
void reset_hessian(double *H, int n) {
  // The header only borrows H, so the initialiser writes straight into the caller's array.
  TSdmatrix header = {H, n, n, 0};
  InitializeDiagonalMatrix_lf(&header, GLB_sclForHess);
}

// Gradient at x from gfcn, or numerically. A component that is not finite cannot be used:
// it is set to 0 and the gradient is bad.
int gradient(double *g, double *x, int n, gbminwel_gradient gfcn, gbminwel_objective fcn, double **args,
             int *dims) {
  if (!gfcn) return numgrad(g, x, n, fcn, args, dims);
  // Any nonzero result of gfcn means a bad gradient, yet the components are still scanned so that
  // no NaN or infinity reaches the search.
  int badg = gfcn(x, n, g, args, dims) ? 1 : 0;
  for (int i = 0; i < n; i++)
    if (!std::isfinite(g[i])) {
      g[i] = 0.0;
      badg = 1;
    }
  return badg;
}

// Codes without a text, among them 0 and kRetcodeCliff, give an empty string, so the caller can
// print the result without a test.
const char *retcode_message(int retcode) {
  switch (retcode) {
    case 1: return "\nCoverged: Zero gradient.\n";
    case 2: return "\nWarning: Back adjustment of stepsize didn't finish.\n";
    case 3: return "\nWarning: Smallest stepsize still improving too slow.\n";
    case 4: return "\nWarning: Forth adjustment of stepsize didn't finish.\n";
    case 5: return "\nWarning: Largest stepsize still improving too fast.\n";
    case 6: return "\nWarning: Smallest step still improving too slow, reversed gradient.\n";
    case 7: return "\nWarning: Possible inaccuracy in Hessian matrix.\n";
    default: return "";
  }
}

void print_iteration_report(int itct, double fh, double f0, time_t start) {
  time_t now = time(nullptr);
  printf("========================================\n");
  printf(" (1) New value of the obj. func. on iteration %d: %.9f\n (2) Old value: %.9f\n (3) Downhill improvement: %.9f\n",
         itct, fh, f0, f0 - fh);
  printf(" (4) Seconds to complete one iteration: %0.4f\n (5) Current time of day: %s\n\n", difftime(now, start),
         ctime(&now));
  fflush(stdout);
}

void write_vector(FILE *f, const double *x, int n) {
  // Sixteen decimals in exponent form are 17 significant digits, enough to read the same double
  // back.
  for (int i = 0; i < n; i++) fprintf(f, " %0.16e ", x[i]);
}

// The restart file: the latest gradient and point, replacing the file whole after every
// iteration.
void write_restart_file(const double *gh, const double *xh, int n) {
  kb_ReplacementFile restart;
  FILE *f = restart.Open(filename_sp2vecs.c_str());
  if (!f) fn_RestartFileFailed(filename_sp2vecs.c_str(), "gbminwel");
  fprintf(f, "--------Numerical gradient---------\n");
  write_vector(f, gh, n);
  fprintf(f, "\n--------Restarting point---------\n");
  write_vector(f, xh, n);
  fprintf(f, "\n\n");
  if (!restart.Commit()) fn_RestartFileFailed(filename_sp2vecs.c_str(), "gbminwel");
}

}  // namespace

void gbminwel_SetPrintFile(const char *filename) {
  if (!filename) filename = "outdata5gbminwel.prn";
  fn_SetName(&filename_sp2vecs, filename);
}

// Central differences, costing two evaluations per component and a third when one side is
// unusable. Returns 1 if a component had to be replaced by 0. x is changed during the calls but
// holds its original values on return.
int numgrad(double *g, double *x, int n, gbminwel_objective fcn, double **args, int *dims) {
  int badg = 0;
  for (int i = 0; i < n; i++) {
    const double xi = x[i];
    // The step is relative for large components and absolute for small ones: with the default
    // 1e-4, x = 5 moves by 5e-4 and x = 0.2 by 1e-4. For x = -5 the step is negative, which the
    // signed divisions below allow for.
    double dh = fabs(xi) > 1.0 ? GRADSTPS_GBMINWEL * xi : GRADSTPS_GBMINWEL;
    // The step actually taken, which rounding makes differ from dh; volatile keeps the
    // difference from being simplified away.
    volatile double stepped = xi + dh;
    dh = stepped - xi;
    x[i] = stepped;
    const double fp = fcn(x, n, args, dims);
    x[i] = xi - dh;
    const double fm = fcn(x, n, args, dims);
    // With no usable value ahead, the slope comes from x and the point behind it, so the divisor
    // is dh rather than 2 * dh.
    if (IsUnusableValue(fp)) {
      x[i] = xi;
      g[i] = (fcn(x, n, args, dims) - fm) / dh;
    } else if (IsUnusableValue(fm)) {
      x[i] = xi;
      g[i] = (fp - fcn(x, n, args, dims)) / dh;
    } else {
      g[i] = (fp - fm) / (2.0 * dh);
      x[i] = xi;
    }
    if (!(fabs(g[i]) <= kMaxGradient)) {  // also a component that is not a number
      printf("Bad gradient.\n");
      g[i] = 0.0;
      badg = 1;
    }
  }
  return badg;
}

// Updates the symmetric inverse Hessian in place so that H * dg equals dx afterwards. In one
// dimension with H = 1, dg = 2 and dx = 1, scale is 3, the change is (3 - 2 - 2) * 0.5 = -0.5, and
// the new H of 0.5 maps 2 to 1.
void bfgsi(double *H, const double *dg, const double *dx, int n, int nn) {
  (void)nn;
  Work Hdg = work_array(count_of(n));
  product(Hdg.get(), H, dg, n);
  // Despite its name, dgdx holds the reciprocal of the inner product.
  const double dgdx = 1.0 / times(dg, dx, n);
  // The update divides by dg'*dx, so it is refused when that product is within about 1e-12 of
  // zero. A zero product gives infinity and a NaN fails the comparison, and both lead to the
  // reset.
  if (fabs(dgdx) < 1e12) {
    const double scale = 1.0 + times(dg, Hdg.get(), n) * dgdx;
    for (int i = 0; i < n; i++) {
      double *row = H + static_cast<size_t>(i) * static_cast<size_t>(n);
      const double dxi = dx[i], hdgi = Hdg[i];  // hoisted: the compiler must assume H aliases them
      for (int j = 0; j < n; j++) row[j] += (scale * (dx[j] * dxi) - dx[j] * hdgi - Hdg[j] * dxi) * dgdx;
    }
  } else {
    reset_hessian(H, n);
    printf("BFGS update failed.\n");
    printf("|dg| = %f  |dx| = %f\n", norm(dg, n), norm(dx, n));
    printf("dg'*dx = %f\n", times(dg, dx, n));
    // Hdg was formed before the reset, so this norm belongs to the discarded H.
    printf("|H*dg| = %f\n", norm(Hdg.get(), n));
  }
}

// Returns nonzero when the gradient at x cannot be used. For codes 2 and 4 it returns without
// evaluating anything and leaves g as it was.
int peakwall(double *g, int retcode, double *x, int n, gbminwel_gradient gfcn, gbminwel_objective fcn,
             double **args, int *dims) {
  if (retcode == 2 || retcode == 4) return 1;  // the search ended at a wall
  return gradient(g, x, n, gfcn, fcn, args, dims);
}

// Line search from x0 along -H0 * g. It starts with lambda = 1, multiplies or divides it by
// factor, and pulls factor towards 1 each time the direction of change turns. xhat and fhat keep
// the best usable point seen, so fhat never exceeds f0, and both stay at the start when nothing
// improves.
void gbminit(double *fhat, double *xhat, int *fcount, int *retcode, const double *x0, double f0, const double *g,
             int badg, const double *H0, int n, gbminwel_objective fcn, double **args, int *dims) {
  copy(xhat, x0, n);
  *fhat = f0;
  *fcount = 0;
  *retcode = 0;
  // lambdaPeak is the lower end of the bracket: the step with the lowest value recorded while
  // growing, with fPeak as its value.
  double lambda = 1.0, factor = 3.0, lambdaPeak = 0.0, fPeak = f0, dxnorm = 0.0;
  int shrink = 1, done = 0;

  const double gnorm = norm(g, n);
  // A norm that is not a number never counts as zero: its gradient is bad already.
  if (gnorm < 1e-12 && !badg) {
    *retcode = 1;
  } else {
    Work dx = work_array(count_of(n)), dxtest = work_array(count_of(n));
    product(dx.get(), H0, g, n);
    for (int i = 0; i < n; i++) dx[i] = -dx[i];
    dxnorm = norm(dx.get(), n);
    // An enormous step is cut to length 1000 with its direction kept.
    if (dxnorm > 1e12) {
      printf("Near-singular H problem.\n");
      for (int i = 0; i < n; i++) dx[i] *= 1000.0 / dxnorm;
    }
    // Slope of the function along dx, negative for a descent direction; every improvement below is
    // judged against it.
    double dfhat = times(dx.get(), g, n);
    if (!badg) {
      // The cosine of the angle between dx and the downhill direction. Below 0.01 the step is
      // tilted towards -g until the slope is -0.01 * gnorm * dxnorm: with both norms 1 and a slope
      // of 0, c is 0.01 and the new slope is -0.01. A bad gradient skips this, since its norm may
      // be zero.
      const double a = -dfhat / (gnorm * dxnorm);
      if (a < 0.01) {
        const double c = (dfhat / gnorm + 0.01 * dxnorm) / gnorm;
        for (int i = 0; i < n; i++) dx[i] = dx[i] - c * g[i];
        dfhat = times(dx.get(), g, n);
        dxnorm = norm(dx.get(), n);
        printf("Correct for low angle: %g\n", a);
      }
    }
    // Half the slope is what a quadratic with inverse Hessian H0 would gain from the full step.
    printf("Predicted improvement: %18.9f, Norm of gradient: %18.9f\n", -dfhat * 0.5, gnorm);

    while (!done) {
      for (int i = 0; i < n; i++) dxtest[i] = x0[i] + lambda * dx[i];
      const double f = fcn(dxtest.get(), n, args, dims);
      printf("lambda = %10.5g; f = %20.7e\n", lambda, f);
      // The best point is recorded apart from the accept rules, so a value that ends up rejected
      // as a step can still be the result.
      if (f < *fhat && !IsUnusableValue(f)) {
        *fhat = f;
        copy(xhat, dxtest.get(), n);
      }
      *fcount += 1;

      // An unusable value is never the best one and makes the step shrink, whatever its sign.
      double allowed = -.4 * dfhat * lambda;
      // After a reversal lambda is negative and the product would be too; the floor of 0 makes a
      // reversed step that gains nothing still count as a failure.
      if (allowed < 0.0) allowed = 0.0;
      // With a slope of -2 and lambda = 1, a gain of 0.8 or less asks for a shorter step and 1.2
      // or more for a longer one; anything between is accepted. With a bad gradient only a rise in
      // the function shrinks the step, and growth is off.
      const int shrinkSignal = IsUnusableValue(f) || (!badg ? (f0 - f <= allowed) : (f0 - f < 0.0));
      const int growSignal = !badg && lambda > 0.0 && (f0 - f >= -.6 * dfhat * lambda);

      if (shrinkSignal && (lambda > lambdaPeak || lambda < 0.0)) {
        if (lambda > 0.0 && (!shrink || lambda / factor <= lambdaPeak)) {
          shrink = 1;
          // The shorter step must stay above lambdaPeak, so factor is reduced until it does. If
          // growth took lambda from 1 to 1.933 and then failed, factor goes from 1.933 to 1.485
          // and the next step is 1.302.
          do {
            factor = pow(factor, .6);
          } while (lambda / factor <= lambdaPeak);
          // Once factor is within 0.01 of 1 the bracket cannot be narrowed usefully. Starting from
          // 3, this takes ten reductions.
          if (fabs(factor - 1.0) < 0.01) {
            *retcode = fabs(lambda) < 4.0 ? 2 : 7;
            done = 1;
          }
        }
        lambda = lambda / factor;
        if (fabs(lambda) < 1e-9) {
          if (lambda > 0.0 && f0 <= *fhat) {
            // With factor 3 the step falls to about 8.6e-10 and is turned into about -6.3e-7,
            // leaving room to shrink again on the other side. If that side fails too, the search
            // ends with code 6.
            lambda = -lambda * pow(factor, 6);  // no improvement yet: reverse the direction
          } else {
            *retcode = lambda < 0.0 ? 6 : 3;
            done = 1;
          }
        }
      } else if ((growSignal && lambda > 0.0) || (shrinkSignal && lambda <= lambdaPeak && lambda > 0.0)) {
        // Only a change from shrinking to growing reduces factor; repeated growth keeps its pace.
        if (shrink) {
          shrink = 0;
          factor = pow(factor, .6);
          if (fabs(factor - 1.0) < 0.01) {
            *retcode = fabs(lambda) < 4.0 ? 4 : 7;
            done = 1;
          }
        }
        if (f < fPeak) {
          fPeak = f;
          lambdaPeak = lambda;
        }
        lambda = lambda * factor;
        if (fabs(lambda) > 1e20) {
          *retcode = 5;
          done = 1;
        }
      } else {
        // Neither signal holds, so the step is accepted. A factor below 1.2 means at least four
        // reductions were needed, which is reported as code 7.
        done = 1;
        *retcode = factor < 1.2 ? 7 : 0;
      }
    }
  }
  printf("Norm of dx %10.5g\n", dxnorm);
}

// xh, H and gh are updated in place, and H must hold a symmetric starting matrix on entry. fcount
// adds up the evaluations made by the line searches, not those spent on gradients or on the first
// value.
void gbminwel(gbminwel_objective fcn, double *xh, int n, double *H, double *gh, gbminwel_gradient gfcn,
              double *fh, double crit, int *itct, int nit, int *fcount, int *retcodeh, double **args, int *dims) {
  GLB_sclForHess = n > 0 ? H[0] : 0.0;
  *itct = -1;
  *fcount = -1;

  // Points, gradients, values, search codes and bad flags of the current point (0), the
  // ordinary search (1), the perturbed search (2) and the traverse (3).
  const size_t nv = count_of(n);
  Work xs = work_array(4 * nv), gs = work_array(4 * nv);
  double *x[4], *g[4];
  for (int k = 0; k < 4; k++) {
    x[k] = xs.get() + k * nv;
    g[k] = gs.get() + k * nv;
  }
  double f[4];
  int retcode[4] = {0, 0, 0, kRetcodeCliff};
  int badg[4] = {1, 1, 1, 1};
  copy(x[0], xh, n);

  f[0] = fcn(x[0], n, args, dims);
  // On this return fh, gh and retcodeh have not been written and itct is still -1.
  if (IsUnusableValue(f[0])) {
    printf("Bad initial parameter. Minimization is terminated without any returned value!\n");
    return;
  }
  badg[0] = gradient(g[0], x[0], n, gfcn, fcn, args, dims);
  int nogh = 1, cnt_n_badcases = 0, done = 0;

  Work Hcliff = work_array(square(n)), identity, xx = work_array(nv), gcliff = work_array(nv);
  while (!done) {
    const time_t start = time(nullptr);
    for (int k = 1; k < 4; k++) {
      // peakwall may leave a gradient uncomputed, and these zeros are then what it holds.
      zero(g[k], n);
      copy(x[k], x[0], n);  // a point no search reaches stays the current one
      badg[k] = 1;
    }
    *itct += 1;

    int count = 0;
    gbminit(&f[1], x[1], &count, &retcode[1], x[0], f[0], g[0], badg[0], H, n, fcn, args, dims);
    *fcount += count;
    if (retcode[1] == 1) {
      f[2] = f[3] = f[0];
      retcode[2] = retcode[3] = 1;
    } else if ((badg[1] = peakwall(g[1], retcode[1], x[1], n, gfcn, fcn, args, dims)) == 0) {
      f[2] = f[3] = f[0];
      retcode[2] = retcode[3] = kRetcodeCliff;
      badg[2] = badg[3] = 1;
    } else {
      // Cliff: search again with a perturbed inverse Hessian.
      copy(Hcliff.get(), H, square(n));
      // Raising only the diagonal turns the search direction instead of merely lengthening it.
      for (int i = 0; i < n; i++) Hcliff[static_cast<size_t>(i) * nv + i] *= 1.5;
      printf("Cliff.  Perturbing search direction.\n");
      gbminit(&f[2], x[2], &count, &retcode[2], x[0], f[0], g[0], badg[0], Hcliff.get(), n, fcn, args, dims);
      *fcount += count;
      bool traverse = false;
      if (f[2] < f[0]) {
        badg[2] = peakwall(g[2], retcode[2], x[2], n, gfcn, fcn, args, dims);
        if (badg[2]) {
          printf("Cliff again.  Try traversing.\n");
          for (int i = 0; i < n; i++) xx[i] = x[2][i] - x[1][i];
          const double nx = times(xx.get(), xx.get(), n);
          // Two results that nearly coincide define no line, and the test also keeps a zero nx out
          // of the division below.
          traverse = !(sqrt(nx) < 1e-13);
          if (traverse) {
            // Search along the line through the two results, with the identity as H.
            const double slope = (f[2] - f[1]) / nx;
            // Gives the gradient along the line. In one dimension, results at 0 and 2 with values
            // 5 and 3 give nx = 4, slope = -0.5 and gcliff = -1, so the search from x[0] heads
            // towards larger x.
            for (int i = 0; i < n; i++) gcliff[i] = xx[i] * slope;
            // Built at the first traverse and reused later, which works because gbminit only reads
            // its H0.
            if (!identity) {
              identity = work_array(square(n));
              TSdmatrix header = {identity.get(), n, n, 0};
              InitializeDiagonalMatrix_lf(&header, 1.0);
            }
            gbminit(&f[3], x[3], &count, &retcode[3], x[0], f[0], gcliff.get(), 0, identity.get(), n, fcn, args,
                    dims);
            *fcount += count;
            badg[3] = peakwall(g[3], retcode[3], x[3], n, gfcn, fcn, args, dims);
          }
        }
      }
      if (!traverse) {
        f[3] = f[0];
        copy(x[3], x[0], n);
        retcode[3] = kRetcodeCliff;
        badg[3] = 1;
      }
    }

    // Choice of the point: the last search that improved with a good gradient, else the
    // lowest value (ties to the earlier search) with the gradient flagged bad.
    int ih = 0;
    // Counts down so that a later search wins even when an earlier one reached a lower value.
    for (int k = 3; k >= 1 && !ih; k--)
      if (f[k] < f[0] && !badg[k]) ih = k;
    int badgh;
    if (ih) {
      copy(gh, g[ih], n);
      badgh = badg[ih];
    } else {
      if (f[2] < f[1])
        ih = f[3] < f[2] ? 3 : 2;
      else
        ih = f[3] < f[1] ? 3 : 1;
      if (nogh) {
        gradient(gh, x[ih], n, gfcn, fcn, args, dims);
        nogh = 0;
      }
      badgh = 1;
    }
    const double fhv = f[ih];
    *fh = fhv;
    copy(xh, x[ih], n);
    *retcodeh = retcode[ih];

    const int stuck = fabs(fhv - f[0]) < crit;
    // The update needs gradient differences, so both ends must have good gradients; a step that
    // counts as convergence leaves H alone.
    if (!badg[0] && !badgh && !stuck) {
      for (int i = 0; i < n; i++) {
        g[1][i] = gh[i] - g[0][i];  // g[1] and x[1] are free again once xh is chosen
        x[1][i] = xh[i] - x[0][i];
      }
      bfgsi(H, g[1], x[1], n, static_cast<int>(square(n)));
    }

    print_iteration_report(*itct, fhv, f[0], start);
    // Written before the stopping tests, so the final point is saved as well.
    write_restart_file(gh, xh, n);

    // itct starts at 0 and the test is strict: with nit = 10 the run ends after iteration 11, the
    // twelfth pass.
    if (*itct > nit) {
      printf("\nWarning: termination as the maximum number of iterations is reached.\n");
      done = 1;
    } else if (stuck) {
      printf("\nConvergence (improvement < crit %.4e) with return code %d.\n", crit, *retcodeh);
      done = 1;
    }
    printf("%s", retcode_message(*retcodeh));
    // This comes after bfgsi, so a reset also discards the update made in the same iteration.
    if (*retcodeh != 0 && *retcodeh != 1 && ++cnt_n_badcases == kMaxBadCases) {
      reset_hessian(H, n);
      printf("Hessian is reset to the initial value because the maximum number of bad cases, %d, is reached!\n",
             kMaxBadCases);
      cnt_n_badcases = 0;
    }
    fflush(stdout);

    // The chosen point becomes the start of the next pass, together with its bad flag, which
    // decides how gbminit judges the steps.
    f[0] = fhv;
    copy(x[0], xh, n);
    copy(g[0], gh, n);
    badg[0] = badgh;
  }
}
