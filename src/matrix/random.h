// The process-wide uniform generator (minimal standard with a 32-entry Bays-Durham
// shuffle) and everything drawn from it: normal and gamma deviates, random vectors and
// matrices. Also the log-gamma function, the standard normal distribution function and
// the chi-square distribution function and its inverse.
//
// Vector and matrix fillers draw their elements from the last to the first (matrices in
// storage order) and return their argument, or record ERR_NULL_POINTER and return null.
#ifndef MSV_MATRIX_RANDOM_H
#define MSV_MATRIX_RANDOM_H

#include "matrix/records.h"

// Generator and scalar draws.
double kb_uniform_rnd(void);           // in (0, 1), never above 0.99999988
double kb_gaussian_rnd(void);          // standard normal, polar method
double kb_gamma_rnd(double a);         // shape a > 0, scale 1; NaN and ERR_ARGUMENT otherwise
int kb_initialize_generator(int init); // 0 seeds from the clock; returns the stored state
int kb_get_generator_seed(void);

// Special functions and distributions.
double kb_log_gamma(double x);         // ln Gamma(x), x > 0, six-term Lanczos form
double kb_normal_cdf(double x);
double kb_chi_square_cdf(double x, int df);
double kb_chi_square_invcdf(double p, int df);

// Random vectors and matrices.
TVector kb_UniformVector(TVector x);
TMatrix kb_UniformMatrix(TMatrix X);
TVector kb_NormalVector(TVector x);
TMatrix kb_NormalMatrix(TMatrix X);
TMatrix kb_GammaMatrix(TMatrix X, TMatrix A, TMatrix B);  // X(i,j) = gamma(A(i,j)) * B(i,j)
TMatrix kb_Wishart(TMatrix X, TMatrix S, int nu);         // (S N)(S N)', N m by nu normal
TVector kb_StudentT(TVector x, TMatrix T, int nu);        // T z sqrt(nu / chi2_nu)
TMatrix kb_UniformOrthogonal(TMatrix Q);
TVector kb_UniformUnitSphere(TVector x);
double kb_UniformUnitBall(TVector x);  // returns the radius, -1 for a null x

#endif
