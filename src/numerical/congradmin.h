// Conjugate-gradient minimiser (Polak-Ribiere) with a Brent line minimisation.
// Each iteration prints a report on standard output and, once its line search is over,
// replaces the restart file whole with the search direction, the gradient and the point.
// Module state makes it single-threaded.
#ifndef MSV_NUMERICAL_CONGRADMIN_H
#define MSV_NUMERICAL_CONGRADMIN_H

typedef double (*congradmin_objective)(double x[], int n);
// Fills g (n doubles) with the gradient at x; grdh is the caller's step-size pointer,
// handed through unchanged; fx is the objective at x.
typedef void (*congradmin_gradient)(double g[], double x[], int n, congradmin_objective func,
                                    double *grdh, double fx);

// Minimises func from p (overwritten with the minimum). Null settings take their defaults:
// ftol 1e-4, itmax 200, tol_brent 2e-4, itmax_brent 100. Ends the program through
// fn_DisplayError when either iteration limit is reached.
void frprmn(double p[], int n, int *iter, double *fret, congradmin_objective func,
            congradmin_gradient dfunc, double *ftol_p, int *itmax_p, double *tol_brent_p,
            int *itmax_brent_p, double *grdh_p);

// Names the restart file, a name of any length (null: "outdata5congradmin.prn"). A name the
// file system refuses is reported when the first iteration cannot create the file.
void congradmin_SetPrintFile(const char *filename);

// Moves p to the minimum of func along xi; xi becomes the step taken, fret the value at p.
void linmin(double p[], double xi[], int n, double *fret, double tol_brent, int itmax_brent,
            congradmin_objective func);
// Brackets a minimum of f1dim; the last argument is not used.
void mnbrak(double *ax, double *bx, double *cx, double *fa, double *fb, double *fc,
            double (*func)(double));
// The objective of the current line minimisation at pcom + x*xicom.
double f1dim(double x);

double fjn_innerproduct(const double *x, const double *y, int n);  // summed from n-1 down
double fjn_norm2(const double *vnew_p, const double *vold_p, int n);

#endif
