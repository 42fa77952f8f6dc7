// The one definition of a value that cannot be used: an objective the minimisers and
// numerical gradients step away from, and a likelihood, prior or posterior from which no
// search starts and which no final output reports.
#ifndef MSV_NUMERICAL_UNUSABLE_H
#define MSV_NUMERICAL_UNUSABLE_H

#include <cmath>

// Values of this magnitude or more stand for infinities: the placeholders -DBL_MAX,
// -DBL_MAX/2 and +DBL_MAX that the densities return where they are not defined lie beyond it.
constexpr double kUnusableMagnitude = 1e300;

// NaN, or a magnitude of kUnusableMagnitude or more (either sign, infinities included).
inline bool IsUnusableValue(double v) { return !(std::fabs(v) < kUnusableMagnitude); }

#endif
