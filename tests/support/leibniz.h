// Determinants by the Leibniz sum over all permutations, and the cofactor cross product
// built on them: references for the factorisation-based determinants and cross products.
#ifndef MSV_TESTS_SUPPORT_LEIBNIZ_H
#define MSV_TESTS_SUPPORT_LEIBNIZ_H

#include <vector>

#include "dense_reference.h"

// sum over permutations s of sign(s) * prod_i A(i, s(i)); A square, up to about 8 by 8.
double LeibnizDeterminant(const Dense &a);
// Y without row i.
Dense WithoutRow(const Dense &y, int i);
// x_i = (-1)^(n-1+i) det(Y without row i) for Y n by n-1.
std::vector<double> CofactorCrossProduct(const Dense &y);

#endif
