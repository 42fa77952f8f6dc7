// Our stand-in for the vendor statistics library: exactly the calls the toolkit makes, in
// their calling form. One process-global generator (a 64-bit xorshift-family generator)
// serves every deviate routine; its whole state is an int table that can be saved and put
// back, so that restoring a saved seed and table repeats the same draws. The streams are
// our own, not the vendor's.
//
// Deviate routines take a count, their fixed parameters, IMSLS_RETURN_USER, the caller's
// array and a closing 0; they write exactly the count of deviates into the array, in order.
// A shape or a number of degrees of freedom of zero gives the degenerate deviate 0; a
// negative or not-a-number parameter, a wrong option code or a null array ends the program
// through fn_DisplayError.
//
// Distribution functions return NaN outside their domain and +-inf at their poles.
#ifndef MSV_NUMERICAL_VENDOR_STATS_H
#define MSV_NUMERICAL_VENDOR_STATS_H

#define IMSLS_RETURN_USER 14280
// Ints in a generator table (imsls_random_GFSR_table_get/_set).
#define IMSLS_GFSR_TABLE_LENGTH 8

// Generator choice and state. Only option 7 exists. Until a seed is set the generator
// starts as if seeded with 1.
void imsls_random_option(int generator_option);
void imsls_random_seed_set(int seed);
int imsls_random_seed_get(void);  // the seed last set
// Refreshes the library's own table (IMSLS_GFSR_TABLE_LENGTH ints) with the generator state
// and stores its address in *table; the library keeps the table, the caller does not free
// it, and the next call overwrites it. The argument list ends with 0.
void imsls_random_GFSR_table_get(int **table, int end);
// Puts back a state saved by imsls_random_GFSR_table_get.
void imsls_random_GFSR_table_set(const int *table);

// Deviates.
void imsls_d_random_uniform(int n_random, int option, double *x, int end);  // in (0, 1)
void imsls_d_random_normal(int n_random, int option, double *x, int end);
void imsls_d_random_lognormal(int n_random, double mean, double std, int option, double *x,
                              int end);  // log of the deviate has that mean and deviation
void imsls_d_random_gamma(int n_random, double a, int option, double *x, int end);  // scale 1
void imsls_d_random_chi_squared(int n_random, double df, int option, double *x, int end);

// Distribution functions.
double imsls_d_chi_squared_inverse_cdf(double p, double df);
double imsls_d_normal_cdf(double x);
double imsls_d_normal_inverse_cdf(double p);
double imsls_d_beta_inverse_cdf(double p, double pin, double qin);
double imsl_d_log_gamma(double x);
double imsl_d_log_beta(double x, double y);

#endif
