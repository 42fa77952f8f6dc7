// Typed containers of the numerical toolkit and the minimisers: integer and character
// vectors, integer matrices, cells of matrices or vectors, fourths (arrays of cells) and
// complex pairs, on top of the double records of matrix/records.h. Also the allocation
// routines, the guarded file opener and the fatal-error report through which every
// routine of the toolkit stops the program. Everything here prints on standard output;
// every failure ends the program with exit status 1.
#ifndef MSV_NUMERICAL_CONTAINERS_H
#define MSV_NUMERICAL_CONTAINERS_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "matrix/records.h"

// Vector flag: 0 = allocated without values.
#define V_SET 1 // every element holds a legal value

// Matrix flag bits; 0 = allocated without values.
#define M_GE 1  // general: every element holds a legal value
#define M_SU 2  // symmetric, the upper triangle holds the values
#define M_SL 4  // symmetric, the lower triangle holds the values
#define M_UT 8  // upper triangular
#define M_LT 16 // lower triangular; M_UT and M_LT together: diagonal
#define M_CO 32 // every element holds the same value

typedef struct TSivector_tag {
  int *v;
  int n;
  int flag;
} TSivector;

typedef struct TSimatrix_tag {
  int *M; // column by column: element (i, j) at i + j*nrows
  int nrows;
  int ncols;
  int flag;
} TSimatrix;

typedef struct TScvector_tag {
  char *v;
  int n;
  int flag;
} TScvector;

typedef struct TSdcell_tag {
  TSdmatrix **C;
  int ncells;
} TSdcell;

typedef struct TSdcellvec_tag {
  TSdvector **C;
  int ncells;
} TSdcellvec;

typedef struct TSicell_tag {
  TSimatrix **C;
  int ncells;
} TSicell;

typedef struct TSicellvec_tag {
  TSivector **C;
  int ncells;
} TSicellvec;

typedef struct TSdfourth_tag {
  TSdcell **F;
  int ndims;
} TSdfourth;

typedef struct TSdfourthvec_tag {
  TSdcellvec **F;
  int ndims;
} TSdfourthvec;

typedef struct TSdzvector_tag {
  TSdvector *real;
  TSdvector *imag;
} TSdzvector;

typedef struct TSdzmatrix_tag {
  TSdmatrix *real;
  TSdmatrix *imag;
} TSdzmatrix;

// Allocation and errors. m_alloc and c_alloc never return null: a failed allocation
// (or an element count times size that overflows) ends the program with "Out of Memory!".
// A request of 0 bytes returns a valid, distinct pointer that may be passed to free.
void *m_alloc(size_t size);
void *c_alloc(size_t elt_count, size_t elt_size); // zero-filled
// *name = text, of any length; "Out of Memory!" when the copy cannot be made.
void fn_SetName(std::string *name, const char *text);

// Prints "\nFatal Error:\n\t %s!\n" on standard output and exits with status 1.
[[noreturn]] void fn_DisplayError(const char *msg_s);

// fopen that ends the program when the name is null or the file does not open.
FILE *hxFopen(const char *filename, const char *mode);

// The minimisers' stop when their restart file cannot be created or written:
// "\n\nUnable to create the starting point data file %s in %s!\n" with the file and the
// minimiser's name on standard output and standard error, one character read from standard
// input when both it and standard output are a terminal, exit status 1.
[[noreturn]] void fn_RestartFileFailed(const char *filename, const char *minimiser);

// Debug stream of the toolkit, null at start; its users open and close it.
extern FILE *FPTR_DEBUG;

// Constructors (flag 0, elements unset) and destructors. Every destructor accepts null,
// frees what the record owns and the record, and returns null: x = DestroyVector_lf(x).
TSdvector *CreateVector_lf(int _n);
TSdvector *DestroyVector_lf(TSdvector *x_dv);
TSivector *CreateVector_int(int _n);
TSivector *DestroyVector_int(TSivector *x_iv);
TScvector *CreateVector_c(int _n);
TScvector *DestroyVector_c(TScvector *x_cv);
TSdmatrix *CreateMatrix_lf(int nrows, int ncols);
TSdmatrix *DestroyMatrix_lf(TSdmatrix *x_dm);
TSimatrix *CreateMatrix_int(int nrows, int ncols);
TSimatrix *DestroyMatrix_int(TSimatrix *x_im);

// Cells: member i is row_iv->v[i] by col_iv->v[i] (or of length n_iv->v[i]).
TSdcell *CreateCell_lf(TSivector *row_iv, TSivector *col_iv);
TSdcell *DestroyCell_lf(TSdcell *x_dc);
TSicell *CreateCell_int(TSivector *row_iv, TSivector *col_iv);
TSicell *DestroyCell_int(TSicell *x_ic);
TSdcellvec *CreateCellvec_lf(TSivector *n_iv);
TSdcellvec *DestroyCellvec_lf(TSdcellvec *x_dcv);
TSicellvec *CreateCellvec_int(TSivector *n_iv);
TSicellvec *DestroyCellvec_int(TSicellvec *x_icv);
TSdfourth *CreateFourth_lf(int ndims, TSivector *row_iv, TSivector *col_iv);
TSdfourth *DestroyFourth_lf(TSdfourth *x_d4);
TSdfourthvec *CreateFourthvec_lf(int ndims, TSivector *n_iv);
TSdfourthvec *DestroyFourthvec_lf(TSdfourthvec *x_d4v);

// Complex pairs: real and imaginary parts of the same size.
TSdzvector *CreateVector_dz(int _n);
TSdzvector *DestroyVector_dz(TSdzvector *x_dzv);
TSdzmatrix *CreateMatrix_dz(int nrows, int ncols);
TSdzmatrix *DestroyMatrix_dz(TSdzmatrix *x_dzm);

// Constructors with values.
TSdmatrix *CreateZeroMatrix_lf(int nrows, int ncols);                     // flag M_GE
TSdmatrix *CreateIdentityMatrix_lf(int nrows, int ncols);                 // flag 31 square, 25 not
TSdvector *CreateConstantVector_lf(int _n, double _alpha);                // flag V_SET
TSivector *CreateConstantVector_int(int _n, int _k);                      // flag V_SET
TSdmatrix *CreateConstantMatrix_lf(int nrows, int ncols, double _alpha);  // flag 39 square, 33 not
TSimatrix *CreateConstantMatrix_int(int nrows, int ncols, int _n);        // flag 39 square, 33 not
TSdcellvec *CreateConstantCellvec_lf(TSivector *n_iv, double _alpha);
TSicellvec *CreateConstantCellvec_int(TSivector *n_iv, int _n);
TSdcell *CreateConstantCell_lf(TSivector *row_iv, TSivector *col_iv, double _alpha);
TSicell *CreateConstantCell_int(TSivector *row_iv, TSivector *col_iv, int _n);

// Initialisers of existing containers; a null container is fatal.
void InitializeConstantVector_lf(TSdvector *x_dv, double _alpha);   // flag V_SET
void InitializeConstantVector_int(TSivector *x_iv, int _k);         // flag V_SET
void InitializeConstantMatrix_lf(TSdmatrix *x_dm, double _alpha);   // flag 33
void InitializeConstantMatrix_int(TSimatrix *x_im, int _alpha);     // flag unchanged
void InitializeDiagonalMatrix_lf(TSdmatrix *x_dm, double _alpha);   // flag 31 square, 25 not
void InitializeConstantCell_lf(TSdcell *x_dc, double _alpha);       // each flag 33
void InitializeConstantCellvec_lf(TSdcellvec *x_dcv, double _alpha); // each flag V_SET
void InitializeConstantFourth_lf(TSdfourth *x_d4, double _alpha);   // each flag 33
void InitializeConstantFourthvec_lf(TSdfourthvec *x_d4v, double _alpha); // each flag V_SET

// Column jx of X_dm: negated into y_dv (flag V_SET, X_dm->nrows elements), or in place
// when y_dv is null; or set to _alpha. X_dm must hold values; its flag is not changed.
void NegateColofMatrix_lf(TSdvector *y_dv, TSdmatrix *X_dm, int jx);
void InitializeConstantColofMatrix_lf(TSdmatrix *X_dm, int jx, double _alpha);

#endif
