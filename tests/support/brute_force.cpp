/*
 * Sums path weights for one horizon h at a time, from 0 to T, and turns the totals per state into
 * probabilities. The horizons share only the shifts, which are computed first. Filtered and
 * predicted rows come from the horizon of their own date, while the smoothed rows and the log
 * likelihood need the full sample and come from h = T.
 */
#include "brute_force.h"

#include <cmath>

namespace {

// Shift of the log conditional likelihoods at date t (their largest finite value), so that
// exp() neither underflows nor overflows; it cancels in every ratio and is added back to the
// log likelihood.
double Shift(int n, int t, const std::function<double(int, int)> &log_conditional) {
  double c = -INFINITY;
  for (int s = 0; s < n; s++) {
    double u = log_conditional(s, t);
    if (std::isfinite(u) && u > c) c = u;
  }
  // If every state has minus infinity, a shift of 0 keeps the weights at exactly zero; subtracting
  // minus infinity from itself would give NaN.
  return std::isfinite(c) ? c : 0.0;
}

std::vector<double> Normalised(const std::vector<long double> &w) {
  long double total = 0.0L;
  for (long double x : w) total += x;
  std::vector<double> p(w.size(), 0.0);
  // Weights that sum to zero leave a row of zeros instead of dividing 0 by 0.
  if (total > 0.0L)
    for (size_t s = 0; s < w.size(); s++) p[s] = static_cast<double>(w[s] / total);
  return p;
}

}  // namespace

PathSums BruteForcePathSums(int n, int T, const std::vector<double> &Q, const std::vector<double> &initial,
                            const std::function<double(int, int)> &log_conditional) {
  std::vector<double> shift(T + 1, 0.0);
  for (int t = 1; t <= T; t++) shift[t] = Shift(n, t, log_conditional);

  PathSums r;
  r.filtered.assign(T + 1, std::vector<double>(n, 0.0));
  r.predicted.assign(T + 1, std::vector<double>(n, 0.0));
  r.smoothed.assign(T + 1, std::vector<double>(n, 0.0));
  r.filtered[0] = r.predicted[0] = initial;

  std::vector<int> path;
  for (int h = 0; h <= T; h++) {
    std::vector<long double> filtered(n, 0.0L), predicted(n, 0.0L);
    std::vector<std::vector<long double>> smoothed(h + 1, std::vector<long double>(n, 0.0L));
    long double total = 0.0L;
    long long npaths = 1;
    for (int t = 0; t <= h; t++) npaths *= n;
    path.assign(h + 1, 0);
    for (long long p = 0; p < npaths; p++) {
      // Reads p as h + 1 digits in base n, the last date lowest: with n = 2 and h = 2, p = 6 gives
      // the path 1, 1, 0.
      for (long long x = p, t = h; t >= 0; t--, x /= n) path[t] = static_cast<int>(x % n);
      long double w = initial[path[0]];
      for (int t = 1; t <= h && w != 0.0L; t++) {
        w *= Q[path[t] + static_cast<size_t>(path[t - 1]) * n];
        // The density at h waits until the weight has entered predicted, which may use
        // observations only up to h - 1.
        if (t < h) w *= std::exp(static_cast<long double>(log_conditional(path[t], t)) - shift[t]);
      }
      predicted[path[h]] += w;
      if (h >= 1 && w != 0.0L) w *= std::exp(static_cast<long double>(log_conditional(path[h], h)) - shift[h]);
      filtered[path[h]] += w;
      total += w;
      for (int t = 0; t <= h; t++) smoothed[t][path[t]] += w;
    }
    r.filtered[h] = Normalised(filtered);
    if (h >= 1) r.predicted[h] = Normalised(predicted);
    if (h == T) {
      // With no possible path, total is 0 and the result is minus infinity.
      long double log_likelihood = std::log(total);
      for (int t = 1; t <= T; t++) log_likelihood += shift[t];
      r.log_likelihood = static_cast<double>(log_likelihood);
      for (int t = 0; t <= T; t++) r.smoothed[t] = Normalised(smoothed[t]);
    }
  }
  return r;
}

std::vector<double> StationaryDistribution(int n, const std::vector<double> &Q) {
  std::vector<double> p(n, 1.0 / n), next(n);
  // Runs a fixed number of steps without a convergence test; columns summing to 1 keep the sum of
  // p at 1.
  for (int iteration = 0; iteration < 100000; iteration++) {
    for (int i = 0; i < n; i++) {
      next[i] = 0.0;
      for (int j = 0; j < n; j++) next[i] += Q[i + static_cast<size_t>(j) * n] * p[j];
    }
    p.swap(next);
  }
  return p;
}
