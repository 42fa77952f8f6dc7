// Element-wise vector functions in the calling form of the vendor vector library:
// n doubles, inputs first, output last. Plain loops with IEEE results outside the domain
// (1/0 = inf, log 0 = -inf, sqrt and log of a negative number NaN). The output may be one
// of the inputs.
#ifndef MSV_NUMERICAL_VENDOR_VML_H
#define MSV_NUMERICAL_VENDOR_VML_H

void vdDiv(const int n, const double *a, const double *b, double *y);  // y_i = a_i / b_i
void vdInv(const int n, const double *a, double *y);                   // y_i = 1 / a_i
void vdLn(const int n, const double *a, double *y);                    // y_i = log a_i
void vdSqrt(const int n, const double *a, double *y);                  // y_i = sqrt a_i
void vdExp(const int n, const double *a, double *y);                   // y_i = exp a_i

#endif
