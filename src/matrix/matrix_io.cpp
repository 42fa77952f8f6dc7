// Vectors and matrices as text (one line per vector or matrix row) and as tagged binary
// records.
#include "matrix/matrix_io.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "error/error.h"
#include "matrix/matrix.h"

// ---------------------------------------------------------------------------------------
// Text

namespace {

// One line: the n entries from first, step apart, each in the caller's format.
void print_line(FILE *f, const double *v, int n, size_t step, const char *format) {
  for (int j = 0; j < n; j++) std::fprintf(f, format, v[j * step]);
  std::fprintf(f, "\n");
}

bool read_number(FILE *f, double *d) { return std::fscanf(f, " %lf ", d) == 1; }

}  // namespace

int kb_PrintVector(FILE *f, TVector x, const char *format) {
  if (!f || !x) return 0;
  print_line(f, x->v, x->n, 1, format ? format : MATRIX_DEFAULT_FORMAT);
  return 1;
}

int kb_PrintMatrix(FILE *f, TMatrix X, const char *format) {
  if (!f || !X) return 0;
  for (int i = 0; i < X->nrows; i++)
    print_line(f, X->M + i, X->ncols, X->nrows, format ? format : MATRIX_DEFAULT_FORMAT);
  return 1;
}

int kb_ReadVector(FILE *f, TVector x) {
  if (!f || !x) return 0;
  for (int i = 0; i < x->n; i++)
    if (!read_number(f, x->v + i)) return 0;
  return 1;
}

int kb_ReadMatrix(FILE *f, TMatrix X) {
  if (!f || !X) return 0;
  for (int i = 0; i < X->nrows; i++)
    for (int j = 0; j < X->ncols; j++)
      if (!read_number(f, X->M + i + static_cast<size_t>(j) * X->nrows)) return 0;
  return 1;
}

// ---------------------------------------------------------------------------------------
// Binary writers: tag, each dimension as one int, then the values one at a time.

namespace {

bool put_int(FILE *f, int32_t i) { return std::fwrite(&i, sizeof i, 1, f) == 1; }

template <class Stored>
bool put_values(FILE *f, const double *v, size_t n) {
  for (size_t i = 0; i < n; i++) {
    Stored s = static_cast<Stored>(v[i]);
    if (std::fwrite(&s, sizeof s, 1, f) != 1) return false;
  }
  return true;
}

template <class Stored>
int out_vector(FILE *f, TVector x, int32_t tag) {
  if (!f || !x) return 0;
  return put_int(f, tag) && put_int(f, x->n) && put_values<Stored>(f, x->v, x->n);
}

template <class Stored>
int out_matrix(FILE *f, TMatrix X, int32_t tag) {
  if (!f || !X) return 0;
  return put_int(f, tag) && put_int(f, X->nrows) && put_int(f, X->ncols) &&
         put_values<Stored>(f, X->M, static_cast<size_t>(X->nrows) * X->ncols);
}

}  // namespace

int OutVectorFloat(FILE *f, TVector x) { return out_vector<float>(f, x, BINARY_VECTOR_FLOAT); }
int OutVectorDouble(FILE *f, TVector x) { return out_vector<double>(f, x, BINARY_VECTOR_DOUBLE); }
int OutMatrixFloat(FILE *f, TMatrix X) { return out_matrix<float>(f, X, BINARY_MATRIX_FLOAT); }
int OutMatrixDouble(FILE *f, TMatrix X) { return out_matrix<double>(f, X, BINARY_MATRIX_DOUBLE); }

// ---------------------------------------------------------------------------------------
// Binary readers. The header is read in one go and its dimensions must be positive; the
// values then go through scratch, so that a short read changes no given destination.
// Any failure puts the stream back where it was and frees what was created here.

namespace {

// Reads nints header ints; true, with the stored value size, when the tag is one of the
// pair and every stored dimension is at least 1.
bool read_header(FILE *f, int32_t *header, int nints, int32_t float_tag, int32_t double_tag,
                 size_t *value_size) {
  if (std::fread(header, sizeof(int32_t), nints, f) != static_cast<size_t>(nints)) return false;
  if (header[0] == float_tag)
    *value_size = sizeof(float);
  else if (header[0] == double_tag)
    *value_size = sizeof(double);
  else
    return false;
  for (int k = 1; k < nints; k++)
    if (header[k] < 1) return false;
  return true;
}

// Whether a seekable stream still holds the given number of bytes, so that a corrupt
// header cannot make us allocate for values that are not there. A stream that cannot
// seek is given the benefit of the doubt; its short read still fails cleanly.
bool holds(FILE *f, size_t n, size_t value_size) {
  if (n > SIZE_MAX / value_size) return false;
  long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return true;
  long end = std::ftell(f);
  std::fseek(f, here, SEEK_SET);
  return end >= here && static_cast<unsigned long>(end - here) >= n * value_size;
}

// Reads n stored values into dst, which changes only when all of them arrived.
bool read_values(FILE *f, double *dst, size_t n, size_t value_size) {
  try {
    if (value_size == sizeof(double)) {
      std::vector<double> scratch(n);
      if (std::fread(scratch.data(), sizeof(double), n, f) != n) return false;
      std::memcpy(dst, scratch.data(), n * sizeof(double));
    } else {
      std::vector<float> scratch(n);
      if (std::fread(scratch.data(), sizeof(float), n, f) != n) return false;
      for (size_t i = 0; i < n; i++) dst[i] = scratch[i];
    }
  } catch (const std::bad_alloc &) {
    kb_Error(ERR_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

// The shared body of InVector and InMatrix over a record type R with its creator,
// destructor, element pointer and dimension check.
template <class R, class Ops>
R in_record(FILE *f, R given, int nints, int32_t float_tag, int32_t double_tag) {
  if (!f) return nullptr;
  fpos_t start;
  if (std::fgetpos(f, &start) != 0) return nullptr;
  int32_t header[3];
  size_t value_size;
  R x = nullptr;
  if (read_header(f, header, nints, float_tag, double_tag, &value_size) &&
      holds(f, Ops::elements(header), value_size)) {
    if (given)
      x = Ops::matches(given, header) ? given : nullptr;
    else
      x = Ops::create(header);
    if (x && !read_values(f, Ops::values(x), Ops::elements(header), value_size)) {
      if (x != given) Ops::destroy(x);
      x = nullptr;
    }
  }
  if (!x) std::fsetpos(f, &start);
  return x;
}

struct VectorOps {
  static bool matches(TVector x, const int32_t *h) { return x->n == h[1]; }
  static TVector create(const int32_t *h) { return CreateVector(h[1]); }
  static void destroy(TVector x) { FreeVector(x); }
  static double *values(TVector x) { return x->v; }
  static size_t elements(const int32_t *h) { return static_cast<size_t>(h[1]); }
};

struct MatrixOps {
  static bool matches(TMatrix X, const int32_t *h) { return X->nrows == h[1] && X->ncols == h[2]; }
  static TMatrix create(const int32_t *h) { return CreateMatrix(h[1], h[2]); }
  static void destroy(TMatrix X) { FreeMatrix(X); }
  static double *values(TMatrix X) { return X->M; }
  static size_t elements(const int32_t *h) { return static_cast<size_t>(h[1]) * static_cast<size_t>(h[2]); }
};

}  // namespace

TVector InVector(FILE *f, TVector x) {
  return in_record<TVector, VectorOps>(f, x, 2, BINARY_VECTOR_FLOAT, BINARY_VECTOR_DOUBLE);
}

TMatrix InMatrix(FILE *f, TMatrix X) {
  return in_record<TMatrix, MatrixOps>(f, X, 3, BINARY_MATRIX_FLOAT, BINARY_MATRIX_DOUBLE);
}
