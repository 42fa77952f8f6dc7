// Enumeration of every state path s_0, ..., s_T of a hidden Markov chain and the exact
// probabilities of each, for checking path probabilities and the distribution of state draws.
#ifndef MSV_TESTS_SUPPORT_PATH_ENUMERATION_H
#define MSV_TESTS_SUPPORT_PATH_ENUMERATION_H

#include <functional>
#include <vector>

// Every path of n states over dates 0..T, s_0 most significant (n^(T+1) of them).
std::vector<std::vector<int>> AllStatePaths(int n, int T);

// P(path | y_1..y_T) for every path of AllStatePaths, from the column-major, column-stochastic
// Q (Q[i + j*n] = P(s_t = i | s_(t-1) = j)), the distribution of s_0 and the log conditional
// likelihoods log p(y_t | s_t = s), t = 1..T (minus infinity allowed).
std::vector<double> PathPosteriors(int n, int T, const std::vector<double> &Q, const std::vector<double> &initial,
                                   const std::function<double(int s, int t)> &log_conditional);

// Posterior marginals P(s_t = a) and pairs P(s_t = a, s_(t+1) = b) from path probabilities:
// marginal[t][a] and pair[t][a * n + b].
struct PathMoments {
  std::vector<std::vector<double>> marginal, pair;
};
PathMoments MomentsOfPaths(int n, int T, const std::vector<std::vector<int>> &paths,
                           const std::vector<double> &probability);

#endif
