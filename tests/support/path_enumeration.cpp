/*
 * Lists all state paths, weighs each by its joint probability with the data, normalises the
 * weights and sums them into marginals and pairs. Probabilities and paths are matched by position,
 * so the order from AllStatePaths must be kept.
 */
#include "path_enumeration.h"

#include <cmath>

std::vector<std::vector<int>> AllStatePaths(int n, int T) {
  std::vector<std::vector<int>> paths;
  std::vector<int> path(T + 1, 0);
  for (;;) {
    paths.push_back(path);
    // Counts up like an odometer with date T as the fastest digit: for n = 2, path 0 1 1 becomes 1
    // 0 0. A carry past date 0 ends the list.
    int t = T;
    while (t >= 0 && ++path[t] == n) path[t--] = 0;
    if (t < 0) return paths;
  }
}

std::vector<double> PathPosteriors(int n, int T, const std::vector<double> &Q, const std::vector<double> &initial,
                                   const std::function<double(int s, int t)> &log_conditional) {
  std::vector<std::vector<int>> paths = AllStatePaths(n, T);
  std::vector<double> joint(paths.size());
  double total = 0.0;
  for (size_t p = 0; p < paths.size(); p++) {
    const std::vector<int> &s = paths[p];
    double w = initial[s[0]];
    // A log likelihood of minus infinity gives a factor of 0, which rules the path out.
    for (int t = 1; t <= T; t++) w *= Q[s[t] + s[t - 1] * n] * std::exp(log_conditional(s[t], t));
    total += (joint[p] = w);
  }
  // At least one path must have positive weight, or this divides zero by zero.
  for (double &w : joint) w /= total;
  return joint;
}

PathMoments MomentsOfPaths(int n, int T, const std::vector<std::vector<int>> &paths,
                           const std::vector<double> &probability) {
  PathMoments m;
  m.marginal.assign(T + 1, std::vector<double>(n, 0.0));
  m.pair.assign(T, std::vector<double>(n * n, 0.0));
  for (size_t p = 0; p < paths.size(); p++) {
    for (int t = 0; t <= T; t++) m.marginal[t][paths[p][t]] += probability[p];
    for (int t = 0; t < T; t++) m.pair[t][paths[p][t] * n + paths[p][t + 1]] += probability[p];
  }
  return m;
}
