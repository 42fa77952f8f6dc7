// Test helpers for the switching VAR: a builder of complete random models (one unrestricted
// chain, random orthonormal restrictions, random data, proper priors, random free
// parameters), conversions between generic tables and std::vector, and dense references
// (Gauss-Jordan inverse, log determinant, normal and gamma log densities) that do not use
// the library's own linear algebra.
#ifndef MSV_TESTS_SUPPORT_VAR_FIXTURES_H
#define MSV_TESTS_SUPPORT_VAR_FIXTURES_H

#include <string>
#include <vector>

#include "matrix/records.h"
#include "dense_reference.h"
#include "switch/state_model.h"
#include "var/var_parameters.h"

struct VarSpec {
  int flag = 0;  // SPEC_* bits
  int nvars = 2, nlags = 1, nexg = 1, nobs = 6, nstates = 2;
  std::vector<std::vector<int>> coef_states;  // [nvars][nstates]
  std::vector<std::vector<int>> var_states;   // [nvars][nstates]
  std::vector<int> dim_b0;                    // columns of U[j]
  std::vector<int> dim_bplus;                 // columns of V[j]: 0 none, npre full
  std::vector<int> w_given;                   // general specification: W[j] given
  double lambda_prior = 2.0;
  int npre() const { return nvars * nlags + nexg; }
};

// Two variables, one lag, a constant, two states, every equation switching in both its
// coefficients and its variance; U and V full. flag selects the specification.
VarSpec TwoStateSpec(int flag);

// A complete model: one unrestricted chain of spec.nstates states, the record with random
// orthonormal U and V, random W (general specification), random data, priors, and random
// free parameters (precision scales in [0.5, 1.5)).
TStateModel *CreateVarModel(const VarSpec &spec, unsigned seed);
inline T_VAR_Parameters *VarTheta(TStateModel *model) { return static_cast<T_VAR_Parameters *>(model->theta); }

// Generic-array tables and arrays from and to std::vector.
int **CreateIntTable(const std::vector<std::vector<int>> &rows);
TMatrix CreateMatrixFromDense(const Dense &x);
Dense DenseFromMatrix(TMatrix X);
std::vector<double> VectorValues(TVector x);

// Dense references by Gauss-Jordan elimination with partial pivoting.
Dense DenseInverse(const Dense &x);
double DenseLogAbsDeterminant(const Dense &x);
// Log density of a normal with mean mu and covariance Sigma, or with mean 0 and precision P.
double NormalLogDensityCovariance(const std::vector<double> &x, const std::vector<double> &mu, const Dense &Sigma);
double NormalLogDensityPrecision(const std::vector<double> &x, const Dense &P);
// Gamma with shape a and rate b.
double GammaLogDensity(double x, double a, double b);

// Whole files and scratch paths.
std::string ReadWholeFile(const std::string &path);
void WriteWholeFile(const std::string &path, const std::string &text);
std::string ScratchPath(const std::string &name);

#endif
