// Brute-force reference for hidden Markov chains: every quantity is a sum over every state
// path s_0, ..., s_h, so it shares no arithmetic with the recursions it checks. Cost n^(T+1)
// paths: meant for small n and T.
#ifndef MSV_TESTS_SUPPORT_BRUTE_FORCE_H
#define MSV_TESTS_SUPPORT_BRUTE_FORCE_H

#include <functional>
#include <vector>

struct PathSums {
  double log_likelihood = 0.0;                 // log p(y_1, ..., y_T)
  std::vector<std::vector<double>> filtered;   // [t][s] = P(s_t = s | y_1..y_t), t = 0..T
  std::vector<std::vector<double>> predicted;  // [t][s] = P(s_t = s | y_1..y_(t-1)), t = 1..T ([0] = initial)
  std::vector<std::vector<double>> smoothed;   // [t][s] = P(s_t = s | y_1..y_T), t = 0..T
};

// Q is column-stochastic and column-major, Q[i + j*n] = P(s_t = i | s_(t-1) = j); initial is
// the distribution of s_0; log_conditional(s, t) is log p(y_t | s_t = s) for t = 1..T (minus
// infinity allowed).
PathSums BruteForcePathSums(int n, int T, const std::vector<double> &Q, const std::vector<double> &initial,
                            const std::function<double(int s, int t)> &log_conditional);

// The stationary distribution of a column-stochastic Q by power iteration (for tests only).
std::vector<double> StationaryDistribution(int n, const std::vector<double> &Q);

#endif
