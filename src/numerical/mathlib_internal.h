// Shared pieces of the toolkit's linear algebra: refusal helpers, flag tests, completion of
// symmetric inputs, per-call scratch, storage-overlap tests and the LAPACK prototypes.
// Private to src/numerical.
#ifndef MSV_NUMERICAL_MATHLIB_INTERNAL_H
#define MSV_NUMERICAL_MATHLIB_INTERNAL_H

#include <cblas.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "numerical/containers.h"

namespace mathlib_detail {

// Ends the program with prefix + text through fn_DisplayError.
[[noreturn]] void refuse(const char *prefix, const char *text);
inline void require(bool ok, const char *prefix, const char *text) {
  if (!ok) refuse(prefix, text);
}
inline void require(bool ok, const char *message) {
  if (!ok) refuse(message, "");
}

// Flag tests: a value present, general, symmetric, triangular.
template <class T> inline bool has_values(const T *x) { return x && x->flag != 0; }
inline bool is_general(const TSdmatrix *x) { return x && (x->flag & M_GE); }
inline bool is_symmetric(const TSdmatrix *x) { return x && (x->flag & (M_SU | M_SL)); }
inline bool is_triangular(const TSdmatrix *x) { return x && (x->flag & (M_UT | M_LT)); }
inline bool is_upper_letter(char c) { return c == 'U' || c == 'u'; }
inline bool is_trans_letter(char c) { return c == 'T' || c == 't'; }

inline size_t elements(const TSdmatrix *x) { return (size_t)x->nrows * (size_t)x->ncols; }
inline bool same_size(const TSdmatrix *a, const TSdmatrix *b) {
  return a->nrows == b->nrows && a->ncols == b->ncols;
}

// Makes every element of x hold a value: M_GE as is, else SUtoGE or SLtoGE. False when x
// has neither symmetric bit (the caller refuses it with its own message).
bool complete(TSdmatrix *x);
inline void complete_or_refuse(TSdmatrix *x, const char *prefix, const char *text) {
  require(complete(x), prefix, text);
}

// True when [a, a+na) and [b, b+nb) share at least one double.
inline bool overlaps(const double *a, size_t na, const double *b, size_t nb) {
  if (!a || !b || na == 0 || nb == 0) return false;
  std::uintptr_t pa = reinterpret_cast<std::uintptr_t>(a), pb = reinterpret_cast<std::uintptr_t>(b);
  return pa < pb + nb * sizeof(double) && pb < pa + na * sizeof(double);
}

// Per-call scratch from m_alloc, released on scope exit (every non-fatal path).
template <class T> class Scratch {
 public:
  explicit Scratch(size_t n) : p_(static_cast<T *>(m_alloc((n ? n : 1) * sizeof(T)))) {}
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;
  ~Scratch() { std::free(p_); }
  T *get() const { return p_; }
  T &operator[](size_t i) const { return p_[i]; }

 private:
  T *p_;
};

// A private copy taken on demand from m_alloc ("Out of Memory!" when memory runs out),
// released on scope exit.
class PrivateCopy {
 public:
  PrivateCopy() = default;
  PrivateCopy(const PrivateCopy &) = delete;
  PrivateCopy &operator=(const PrivateCopy &) = delete;
  ~PrivateCopy() { std::free(p_); }
  double *take(const double *in, size_t n) {
    std::free(p_);
    p_ = static_cast<double *>(m_alloc((n ? n : 1) * sizeof(double)));
    if (n) std::memcpy(p_, in, n * sizeof(double));
    return p_;
  }

 private:
  double *p_ = nullptr;
};

// Returns in itself when it does not share storage with out, else a copy of it kept in keep.
inline const double *detach(const double *in, size_t n, const double *out, size_t nout,
                            PrivateCopy &keep) {
  if (!overlaps(in, n, out, nout)) return in;
  return keep.take(in, n);
}

// LAPACK workspace of the fixed size 128 * order; warn() prints the routine's warning when
// LAPACK reports an optimal size larger than that.
class LapackWork {
 public:
  explicit LapackWork(int order);
  double *get() const { return buf_.get(); }
  int *lwork() { return &lwork_; }
  void warn(const char *format) const;

 private:
  int lwork_;
  Scratch<double> buf_;
};

// Copy of the m x n column-major block a (leading dimension lda) transposed into t (n x m).
void transpose_into(double *t, const double *a, int m, int n, int lda);

}  // namespace mathlib_detail

extern "C" {
void dgetrf_(const int *m, const int *n, double *a, const int *lda, int *ipiv, int *info);
void dgetri_(const int *n, double *a, const int *lda, const int *ipiv, double *work,
             const int *lwork, int *info);
void dgesv_(const int *n, const int *nrhs, double *a, const int *lda, int *ipiv, double *b,
            const int *ldb, int *info);
void dtrtri_(const char *uplo, const char *diag, const int *n, double *a, const int *lda, int *info,
             size_t uplo_len, size_t diag_len);
void dpotrf_(const char *uplo, const int *n, double *a, const int *lda, int *info, size_t uplo_len);
void dpotri_(const char *uplo, const int *n, double *a, const int *lda, int *info, size_t uplo_len);
void dgeqp3_(const int *m, const int *n, double *a, const int *lda, int *jpvt, double *tau,
             double *work, const int *lwork, int *info);
void dormqr_(const char *side, const char *trans, const int *m, const int *n, const int *k,
             const double *a, const int *lda, const double *tau, double *c, const int *ldc,
             double *work, const int *lwork, int *info, size_t side_len, size_t trans_len);
}

#endif
