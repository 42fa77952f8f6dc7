// Small builders for tests of the Markov-switching framework: matrices, generic int arrays and
// state variables from literal values, released automatically (with the record helpers of
// records.h).
#ifndef MSV_TESTS_SUPPORT_STATE_FIXTURES_H
#define MSV_TESTS_SUPPORT_STATE_FIXTURES_H

#include <functional>
#include <memory>
#include <vector>

#include "child_process.h"
#include "records.h"
#include "switch/state_model.h"
#include "switch/state_variable.h"

struct ArrayDeleter {
  void operator()(void *a) const;
};
struct StateVariableDeleter {
  void operator()(TMarkovStateVariable *sv) const { FreeMarkovStateVariable(sv); }
};
using IntArrayPtr = std::unique_ptr<int, ArrayDeleter>;
using IntTablePtr = std::unique_ptr<int *, ArrayDeleter>;
using StateVariablePtr = std::unique_ptr<TMarkovStateVariable, StateVariableDeleter>;

// A rows x cols matrix from its values given row by row.
MatrixPtr MatrixFromRows(int rows, int cols, const std::vector<double> &row_major);
MatrixPtr ConstantMatrix(int rows, int cols, double value);
// A generic int array and a generic int table (rows given in order).
IntArrayPtr IntArray(const std::vector<int> &values);
IntTablePtr IntTable(const std::vector<std::vector<int>> &rows);

double Element(TMatrix X, int i, int j);

// Runs body in a child process that is expected to stop the program; the records it leaves
// allocated at the stop are not reported as leaks.
ChildResult RunStopping(const std::function<void()> &body);

// A composite node over the given children (the node takes them over).
TMarkovStateVariable *CompositeOf(int nobs, const std::vector<TMarkovStateVariable *> &children);

// Base-n digits of k, most significant first, L + 1 of them.
std::vector<int> Digits(int k, int n, int L);
// The transition matrix of the chain that encodes L lags of a base chain of n states, built
// from the lag digits: (j, k, m) moves to (i, j, k) with the base probability of i given j.
Dense LagEncodedReference(const Dense &base, int n, int L);

// A valid free-parameter vector of the model's transition matrices, different for each seed
// and away from the boundary: element k of Dirichlet vector q is proportional to
// 1 + ((7q + 3k + seed) mod 5).
std::vector<double> SomeFreeParametersQ(TStateModel *model, int seed);

#endif
