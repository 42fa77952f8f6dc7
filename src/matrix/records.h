// Dense vector, matrix and permutation records shared by the matrix library and the
// typed containers of the numerical toolkit. Matrices are column-major: element (i, j)
// is M[i + j*nrows].
#ifndef MSV_MATRIX_RECORDS_H
#define MSV_MATRIX_RECORDS_H

typedef struct {
  double *v;
  int n;
  int flag;
} TSdvector;
typedef TSdvector *TVector;

typedef struct {
  double *M;
  int nrows;
  int ncols;
  int flag;
} TSdmatrix;
typedef TSdmatrix *TMatrix;

// One heap block: the record followed by its dim interchange targets, which x points at.
// P = S_0 S_1 ... S_(use-1), S_k interchanging k and x[k], with x[k] >= k.
typedef struct {
  int dim;
  int use;
  int *x;
} TPermutationStructure;
typedef TPermutationStructure *TPermutation;

#endif
