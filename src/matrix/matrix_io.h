// Vectors and matrices in text streams and in a small binary format.
//
// Text: a vector is one line, a matrix one line per row; each entry is written with the
// caller's printf format for one double (null means MATRIX_DEFAULT_FORMAT), which carries
// its own separator. Readers take white-space separated numbers (" %lf "), a matrix row
// by row, and record no error: 0 means the object was null or a number did not read.
//
// Binary (host byte order): an int32 tag, the int32 dimensions, then the values in
// storage order as floats or doubles. The readers accept either value size, record only
// ERR_OUT_OF_MEMORY and creation errors, and on any failure restore the stream position
// and leave a given destination untouched.
#ifndef MSV_MATRIX_MATRIX_IO_H
#define MSV_MATRIX_MATRIX_IO_H

#include <cstdio>

#include "matrix/records.h"

#define MATRIX_DEFAULT_FORMAT "%7.3lf\t"
#define MATRIX_FILE_FORMAT "%22.14le "

enum {
  BINARY_VECTOR_FLOAT = 0x1004,   // 4100
  BINARY_VECTOR_DOUBLE = 0x1008,  // 4104
  BINARY_MATRIX_FLOAT = 0x2004,   // 8196
  BINARY_MATRIX_DOUBLE = 0x2008   // 8200
};

int kb_PrintVector(FILE *f, TVector x, const char *format);
int kb_PrintMatrix(FILE *f, TMatrix X, const char *format);
int kb_ReadVector(FILE *f, TVector x);
int kb_ReadMatrix(FILE *f, TMatrix X);

// 1 when every write succeeded; 0 when the object is null or a write fails.
int OutVectorFloat(FILE *f, TVector x);
int OutVectorDouble(FILE *f, TVector x);
int OutMatrixFloat(FILE *f, TMatrix X);
int OutMatrixDouble(FILE *f, TMatrix X);

// A null destination is created with the stored size; a given one must have it.
TVector InVector(FILE *f, TVector x);
TMatrix InMatrix(FILE *f, TMatrix X);

#endif
