// The toolkit's random numbers. Its own generator (L'Ecuyer's combined multiplicative
// congruential generator with a 32-entry Bays-Durham shuffle table) with normal and gamma
// deviates and a fitted normal distribution function; and thin wrappers over the vendor
// statistics layer (numerical/vendor_stats.h). The two keep separate process-global states,
// both apart from the generator of matrix/random.h. One thread.
#ifndef MSV_NUMERICAL_TOOLKIT_RANDOM_H
#define MSV_NUMERICAL_TOOLKIT_RANDOM_H

#include "numerical/containers.h"

// ---------------------------------------------------------------------------------------
// Own generator
// ---------------------------------------------------------------------------------------
double unirnd(void);              // uniform in (0, 1), at most 0.99999988
double gaussrnd(void);            // standard normal, polar method, one cached deviate
double gammrnd(double a);         // shape a > 0 with 24a finite, scale 1; other shapes end the program
double cumulative_normal(double x);  // standard normal cdf, absolute error below 1.5e-7
// init > 0 seeds with init, init < 0 with -init, 0 with the clock; magnitudes beyond
// 2147483647 are reduced modulo 2147483647 (0 becoming 1). Returns the new state (negative:
// the next unirnd rebuilds the shuffle table).
long initialize_generator(long init);

// ---------------------------------------------------------------------------------------
// Vendor-layer wrappers
// ---------------------------------------------------------------------------------------
void InitializeGlobleSeed(int seednumber);
// Returns the seed; *ads_itable receives the address of the library's generator table,
// refreshed by every call and owned by the library (not freed by the caller).
int GetSeedTableGFSR_IMSL(int **ads_itable);
void SetSeedTableGFSR_IMSL(int iseed, int *itable);

double UniformDouble(void);
double StandardNormalDouble(void);
double LogNormalDouble(const double mean, const double std);
double GammaDouble(const double a, const double b);  // shape a, scale b
double ChisquareDouble(const double v);

void UniformVector(TSdvector *x_dv);           // flag V_SET
void StandardNormalVector(TSdvector *x_dv);    // flag V_SET
void StandardNormalMatrix(TSdmatrix *X_dm);    // storage order, flag M_GE
// X_ij = gamma(A_ij) deviate times B_ij; a zero shape gives 0. Flag M_GE.
void GammaMatrix(TSdmatrix *X_dm, TSdmatrix *A_dm, TSdmatrix *B_dm);
// Index k of the first partial sum p_0 + ... + p_k that reaches one uniform draw; 0 when
// none does.
int hx_DrawState(TSdvector *qs_dv);

#endif
