// Quasi-Newton minimiser: BFGS updates of an inverse Hessian, a step-growing and
// -shrinking line search along -H*g, cliff and traverse fallbacks, a numerical gradient
// when none is given, an iteration report on standard output and a restart file with the
// latest gradient and point rewritten after every iteration.
#ifndef MSV_NUMERICAL_GBMINWEL_H
#define MSV_NUMERICAL_GBMINWEL_H

// The objective: value at x (n doubles); args and dims are the caller's, passed through.
// A value that IsUnusableValue (numerical/unusable.h) refuses, 1e300 or more in size or NaN,
// is unusable.
typedef double (*gbminwel_objective)(double *x, int n, double **args, int *dims);
// The gradient routine: fills g (n doubles) at x; returns nonzero for a bad gradient.
typedef int (*gbminwel_gradient)(double *x, int n, double *g, double **args, int *dims);

// Base step of the numerical gradient (relative when |x[i]| > 1). Initially 1e-4.
extern double GRADSTPS_GBMINWEL;

// Minimises fcn from xh. H (n*n, symmetric) is the initial inverse Hessian, updated in
// place. On return xh is the best point, fh its value, gh its gradient, itct the number of
// the last iteration (from 0), fcount the line-search evaluations minus one, retcodeh the
// last line search's return code (0 normal, 1 zero gradient, 2..7 warnings, 101 cliff).
// gfcn null: numerical gradient. Stops when the improvement is below crit or after the
// iteration numbered nit + 1.
void gbminwel(gbminwel_objective fcn, double *xh, int n, double *H, double *gh,
              gbminwel_gradient gfcn, double *fh, double crit, int *itct, int nit,
              int *fcount, int *retcodeh, double **args, int *dims);

// Names the restart file, a name of any length (null: "outdata5gbminwel.prn"). A name the file
// system refuses is reported when the first iteration cannot create the file.
void gbminwel_SetPrintFile(const char *filename);

// Building blocks of gbminwel, usable on their own.

// Line search from x0 along -H0*g. Writes the best value and point into fhat and xhat,
// the number of evaluations into fcount and the return code into retcode.
void gbminit(double *fhat, double *xhat, int *fcount, int *retcode, const double *x0,
             double f0, const double *g, int badg, const double *H0, int n,
             gbminwel_objective fcn, double **args, int *dims);

// Central (one-sided next to an unusable value) differences at x; x is restored.
// Returns 1 when a component is bad (above 1e15 in size, or not finite), which is then 0.
int numgrad(double *g, double *x, int n, gbminwel_objective fcn, double **args, int *dims);

// BFGS update of the inverse Hessian H (n by n, nn = n*n) with the gradient change dg
// and the step dx; resets H when the curvature dg'dx is too close to 0.
void bfgsi(double *H, const double *dg, const double *dx, int n, int nn);

// Gradient after a line search: 1 (bad) without computing when retcode is 2 or 4.
int peakwall(double *g, int retcode, double *x, int n, gbminwel_gradient gfcn,
             gbminwel_objective fcn, double **args, int *dims);

#endif
