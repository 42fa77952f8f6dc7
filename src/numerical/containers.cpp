// Typed containers: allocation, fatal errors, constructors, destructors, initialisers.
#include "numerical/containers.h"

#include <cstdint>
#include <cstdlib>
#include <exception>

#include "error/messages.h"

namespace {

// Texts that more than one routine reports.
const char kMsgOutOfMemory[] = "Out of Memory!";
const char kMsgCellLengths_lf[] =
    ".../CreateCell_lf( ): the lengths of row_iv and col_iv (i.e., numbers of cells) must be the same";
const char kMsgCellLengths_int[] =
    ".../CreateCell_int( ): the lengths of row_iv and col_iv (i.e., numbers of cells) must be the same";
const char kMsgCellSizes_lf[] =
    ".../CreateCell_lf( ): Dimension vectors row_iv and col_iv must (1) created and (2) assigned legal values";
const char kMsgCellSizes_int[] =
    ".../CreateCell_int( ): Dimension vectors row_iv and col_iv must (1) created and (2) assigned legal values";
const char kMsgCellvecSizes_lf[] =
    ".../CreateCellvec_lf( ): Dimension vector n_iv must (1) created and (2) assigned legal values";
const char kMsgCellvecSizes_int[] =
    ".../CreateCellvec_int( ): Dimension vector n_iv must (1) created and (2) assigned legal values";
const char kMsgInitMatrix[] =
    ".../hxmathlab/InitializeConstantMatrix_int(): Input matrix must be created (memory-allocated)";
const char kMsgColumnMatrix[] =
    ".../hxmathlab/NegateColumnofMatrix_lf(): (1) input matrix must be created (memory-allocated); (2) legal values must be given";
const char kMsgColumnIndex[] =
    ".../hxmathlab/NegateColumnofMatrix_lf(): The jx_th column specified exceeds the column dimension of the input matrix";
const char kMsgColumnOutput[] =
    ".../hxmathlab/NegateColofMatrix_lf(): the output vector y_dv must have as many elements as the input matrix has rows";

// count elements of type T, or "Out of Memory!" when count * sizeof(T) overflows.
template <typename T>
T *alloc_array(size_t count) {
  if (count > SIZE_MAX / sizeof(T)) fn_DisplayError(kMsgOutOfMemory);
  return static_cast<T *>(m_alloc(count * sizeof(T)));
}

template <typename T>
T *alloc_record() {
  return static_cast<T *>(m_alloc(sizeof(T)));
}

size_t element_count(int nrows, int ncols) {
  return static_cast<size_t>(nrows) * static_cast<size_t>(ncols);
}

template <typename T>
void fill(T *p, size_t count, T value) {
  for (size_t i = 0; i < count; i++) p[i] = value;
}

// A size vector must exist and have a length of at least 0; the integer constructors
// (require_values) also want its values marked as set.
void require_size_vector(const TSivector *iv, bool require_values, const char *msg) {
  if (!iv || iv->n < 0 || (iv->n > 0 && !iv->v) || (require_values && !iv->flag)) fn_DisplayError(msg);
}

void require_count(int count, const char *msg) {
  if (count < 0) fn_DisplayError(msg);
}

int square_flag(int nrows, int ncols, int square, int other) {
  return nrows == ncols ? square : other;
}

// Checks shared by the two column routines.
void require_column(const TSdmatrix *X_dm, int jx) {
  if (!X_dm || !X_dm->flag) fn_DisplayError(kMsgColumnMatrix);
  if (jx < 0 || jx >= X_dm->ncols) fn_DisplayError(kMsgColumnIndex);
}

}  // namespace

//---------------------------------------------------------------- allocation and errors

void fn_DisplayError(const char *msg_s) {
  printf("\nFatal Error:\n\t %s!\n", msg_s);
  fflush(stdout);
  exit(1);
}

void *m_alloc(size_t size) {
  // malloc(0) may return null, which is not running out of memory.
  void *p = malloc(size ? size : 1);
  if (!p) fn_DisplayError(kMsgOutOfMemory);
  return p;
}

void *c_alloc(size_t elt_count, size_t elt_size) {
  if (elt_size && elt_count > SIZE_MAX / elt_size) fn_DisplayError(kMsgOutOfMemory);
  void *p = (elt_count && elt_size) ? calloc(elt_count, elt_size) : calloc(1, 1);
  if (!p) fn_DisplayError(kMsgOutOfMemory);
  return p;
}

void fn_SetName(std::string *name, const char *text) {
  try {
    name->assign(text);
  } catch (const std::exception &) {  // bad_alloc, or length_error past max_size
    fn_DisplayError(kMsgOutOfMemory);
  }
}

FILE *FPTR_DEBUG = nullptr;

FILE *hxFopen(const char *filename, const char *mode) {
  if (!filename) fn_DisplayError(".../hxmatlab/hxFopen(): the input filename must exit");
  FILE *fptr = mode ? fopen(filename, mode) : nullptr;
  if (!fptr) {
    printf("\n\n...hxmatlab/hxFopen(): Fatal Error -- unable to write, read, or append the file %s!\n", filename);
    fflush(stdout);
    exit(1);
  }
  return fptr;
}

void fn_RestartFileFailed(const char *filename, const char *minimiser) {
  msv_messages::StopAfterKey("\n\nUnable to create the starting point data file %s in %s!\n", filename, minimiser);
}

//---------------------------------------------------------------- vectors and matrices

TSdvector *CreateVector_lf(int _n) {
  if (_n <= 0) fn_DisplayError(".../hxmatlab/CreateVector_lf(): dimension input _n must be a positive integers");
  TSdvector *x_dv = alloc_record<TSdvector>();
  x_dv->v = alloc_array<double>(static_cast<size_t>(_n));
  x_dv->n = _n;
  x_dv->flag = 0;
  return x_dv;
}

TSdvector *DestroyVector_lf(TSdvector *x_dv) {
  if (x_dv) {
    free(x_dv->v);
    free(x_dv);
  }
  return nullptr;
}

TSivector *CreateVector_int(int _n) {
  if (_n <= 0) fn_DisplayError(".../hxmatlab/CreateVector_int(): dimension input _n must be a positive integer");
  TSivector *x_iv = alloc_record<TSivector>();
  x_iv->v = alloc_array<int>(static_cast<size_t>(_n));
  x_iv->n = _n;
  x_iv->flag = 0;
  return x_iv;
}

TSivector *DestroyVector_int(TSivector *x_iv) {
  if (x_iv) {
    free(x_iv->v);
    free(x_iv);
  }
  return nullptr;
}

TScvector *CreateVector_c(int _n) {
  if (_n <= 0) fn_DisplayError(".../hxmatlab/CreateVector_c(): dimension input _n must be a positive integer");
  TScvector *x_cv = alloc_record<TScvector>();
  x_cv->v = alloc_array<char>(static_cast<size_t>(_n));
  x_cv->n = _n;
  x_cv->flag = 0;
  return x_cv;
}

TScvector *DestroyVector_c(TScvector *x_cv) {
  if (x_cv) {
    free(x_cv->v);
    free(x_cv);
  }
  return nullptr;
}

TSdmatrix *CreateMatrix_lf(int nrows, int ncols) {
  if (nrows <= 0 || ncols <= 0)
    fn_DisplayError(".../hxmatlab/CreateMatrix_lf(): dimension inputs nrows and ncols must both be positive integers");
  TSdmatrix *x_dm = alloc_record<TSdmatrix>();
  x_dm->M = alloc_array<double>(element_count(nrows, ncols));
  x_dm->nrows = nrows;
  x_dm->ncols = ncols;
  x_dm->flag = 0;
  return x_dm;
}

TSdmatrix *DestroyMatrix_lf(TSdmatrix *x_dm) {
  if (x_dm) {
    free(x_dm->M);
    free(x_dm);
  }
  return nullptr;
}

TSimatrix *CreateMatrix_int(int nrows, int ncols) {
  if (nrows <= 0 || ncols <= 0)
    fn_DisplayError(".../hxmatlab/CreateMatrix_int(): dimension inputs nrows and ncols must both be positive integers");
  TSimatrix *x_im = alloc_record<TSimatrix>();
  x_im->M = alloc_array<int>(element_count(nrows, ncols));
  x_im->nrows = nrows;
  x_im->ncols = ncols;
  x_im->flag = 0;
  return x_im;
}

TSimatrix *DestroyMatrix_int(TSimatrix *x_im) {
  if (x_im) {
    free(x_im->M);
    free(x_im);
  }
  return nullptr;
}

//---------------------------------------------------------------- cells and fourths

TSdcell *CreateCell_lf(TSivector *row_iv, TSivector *col_iv) {
  require_size_vector(row_iv, false, kMsgCellSizes_lf);
  require_size_vector(col_iv, false, kMsgCellSizes_lf);
  if (row_iv->n != col_iv->n) fn_DisplayError(kMsgCellLengths_lf);
  TSdcell *x_dc = alloc_record<TSdcell>();
  x_dc->ncells = row_iv->n;
  x_dc->C = alloc_array<TSdmatrix *>(static_cast<size_t>(row_iv->n));
  for (int i = 0; i < x_dc->ncells; i++) x_dc->C[i] = CreateMatrix_lf(row_iv->v[i], col_iv->v[i]);
  return x_dc;
}

TSdcell *DestroyCell_lf(TSdcell *x_dc) {
  if (x_dc) {
    for (int i = x_dc->ncells - 1; i >= 0; i--) DestroyMatrix_lf(x_dc->C[i]);
    free(x_dc->C);
    free(x_dc);
  }
  return nullptr;
}

TSicell *CreateCell_int(TSivector *row_iv, TSivector *col_iv) {
  require_size_vector(row_iv, true, kMsgCellSizes_int);
  require_size_vector(col_iv, true, kMsgCellSizes_int);
  if (row_iv->n != col_iv->n) fn_DisplayError(kMsgCellLengths_int);
  TSicell *x_ic = alloc_record<TSicell>();
  x_ic->ncells = row_iv->n;
  x_ic->C = alloc_array<TSimatrix *>(static_cast<size_t>(row_iv->n));
  for (int i = 0; i < x_ic->ncells; i++) x_ic->C[i] = CreateMatrix_int(row_iv->v[i], col_iv->v[i]);
  return x_ic;
}

TSicell *DestroyCell_int(TSicell *x_ic) {
  if (x_ic) {
    for (int i = x_ic->ncells - 1; i >= 0; i--) DestroyMatrix_int(x_ic->C[i]);
    free(x_ic->C);
    free(x_ic);
  }
  return nullptr;
}

TSdcellvec *CreateCellvec_lf(TSivector *n_iv) {
  require_size_vector(n_iv, false, kMsgCellvecSizes_lf);
  TSdcellvec *x_dcv = alloc_record<TSdcellvec>();
  x_dcv->ncells = n_iv->n;
  x_dcv->C = alloc_array<TSdvector *>(static_cast<size_t>(n_iv->n));
  for (int i = 0; i < x_dcv->ncells; i++) x_dcv->C[i] = CreateVector_lf(n_iv->v[i]);
  return x_dcv;
}

TSdcellvec *DestroyCellvec_lf(TSdcellvec *x_dcv) {
  if (x_dcv) {
    for (int i = x_dcv->ncells - 1; i >= 0; i--) DestroyVector_lf(x_dcv->C[i]);
    free(x_dcv->C);
    free(x_dcv);
  }
  return nullptr;
}

TSicellvec *CreateCellvec_int(TSivector *n_iv) {
  require_size_vector(n_iv, true, kMsgCellvecSizes_int);
  TSicellvec *x_icv = alloc_record<TSicellvec>();
  x_icv->ncells = n_iv->n;
  x_icv->C = alloc_array<TSivector *>(static_cast<size_t>(n_iv->n));
  for (int i = 0; i < x_icv->ncells; i++) x_icv->C[i] = CreateVector_int(n_iv->v[i]);
  return x_icv;
}

TSicellvec *DestroyCellvec_int(TSicellvec *x_icv) {
  if (x_icv) {
    for (int i = x_icv->ncells - 1; i >= 0; i--) DestroyVector_int(x_icv->C[i]);
    free(x_icv->C);
    free(x_icv);
  }
  return nullptr;
}

TSdfourth *CreateFourth_lf(int ndims, TSivector *row_iv, TSivector *col_iv) {
  require_count(ndims, ".../hxmatlab/CreateFourth_lf(): dimension input ndims must be a non-negative integer");
  TSdfourth *x_d4 = alloc_record<TSdfourth>();
  x_d4->ndims = ndims;
  x_d4->F = alloc_array<TSdcell *>(static_cast<size_t>(ndims));
  for (int i = 0; i < ndims; i++) x_d4->F[i] = CreateCell_lf(row_iv, col_iv);
  return x_d4;
}

TSdfourth *DestroyFourth_lf(TSdfourth *x_d4) {
  if (x_d4) {
    for (int i = x_d4->ndims - 1; i >= 0; i--) DestroyCell_lf(x_d4->F[i]);
    free(x_d4->F);
    free(x_d4);
  }
  return nullptr;
}

TSdfourthvec *CreateFourthvec_lf(int ndims, TSivector *n_iv) {
  require_count(ndims, ".../hxmatlab/CreateFourthvec_lf(): dimension input ndims must be a non-negative integer");
  TSdfourthvec *x_d4v = alloc_record<TSdfourthvec>();
  x_d4v->ndims = ndims;
  x_d4v->F = alloc_array<TSdcellvec *>(static_cast<size_t>(ndims));
  for (int i = 0; i < ndims; i++) x_d4v->F[i] = CreateCellvec_lf(n_iv);
  return x_d4v;
}

TSdfourthvec *DestroyFourthvec_lf(TSdfourthvec *x_d4v) {
  if (x_d4v) {
    for (int i = x_d4v->ndims - 1; i >= 0; i--) DestroyCellvec_lf(x_d4v->F[i]);
    free(x_d4v->F);
    free(x_d4v);
  }
  return nullptr;
}

//---------------------------------------------------------------- complex pairs

TSdzvector *CreateVector_dz(int _n) {
  TSdzvector *x_dzv = alloc_record<TSdzvector>();
  x_dzv->real = CreateVector_lf(_n);
  x_dzv->imag = CreateVector_lf(_n);
  return x_dzv;
}

TSdzvector *DestroyVector_dz(TSdzvector *x_dzv) {
  if (x_dzv) {
    DestroyVector_lf(x_dzv->real);
    DestroyVector_lf(x_dzv->imag);
    free(x_dzv);
  }
  return nullptr;
}

TSdzmatrix *CreateMatrix_dz(int nrows, int ncols) {
  TSdzmatrix *x_dzm = alloc_record<TSdzmatrix>();
  x_dzm->real = CreateMatrix_lf(nrows, ncols);
  x_dzm->imag = CreateMatrix_lf(nrows, ncols);
  return x_dzm;
}

TSdzmatrix *DestroyMatrix_dz(TSdzmatrix *x_dzm) {
  if (x_dzm) {
    DestroyMatrix_lf(x_dzm->real);
    DestroyMatrix_lf(x_dzm->imag);
    free(x_dzm);
  }
  return nullptr;
}

//---------------------------------------------------------------- constructors with values

TSdmatrix *CreateZeroMatrix_lf(int nrows, int ncols) {
  TSdmatrix *x_dm = CreateMatrix_lf(nrows, ncols);
  fill(x_dm->M, element_count(nrows, ncols), 0.0);
  x_dm->flag = M_GE;
  return x_dm;
}

TSdmatrix *CreateIdentityMatrix_lf(int nrows, int ncols) {
  TSdmatrix *x_dm = CreateMatrix_lf(nrows, ncols);
  InitializeDiagonalMatrix_lf(x_dm, 1.0);
  return x_dm;
}

TSdvector *CreateConstantVector_lf(int _n, double _alpha) {
  TSdvector *x_dv = CreateVector_lf(_n);
  InitializeConstantVector_lf(x_dv, _alpha);
  return x_dv;
}

TSivector *CreateConstantVector_int(int _n, int _k) {
  TSivector *x_iv = CreateVector_int(_n);
  InitializeConstantVector_int(x_iv, _k);
  return x_iv;
}

TSdmatrix *CreateConstantMatrix_lf(int nrows, int ncols, double _alpha) {
  TSdmatrix *x_dm = CreateMatrix_lf(nrows, ncols);
  fill(x_dm->M, element_count(nrows, ncols), _alpha);
  x_dm->flag = square_flag(nrows, ncols, M_CO | M_SL | M_SU | M_GE, M_CO | M_GE);
  return x_dm;
}

TSimatrix *CreateConstantMatrix_int(int nrows, int ncols, int _n) {
  TSimatrix *x_im = CreateMatrix_int(nrows, ncols);
  fill(x_im->M, element_count(nrows, ncols), _n);
  x_im->flag = square_flag(nrows, ncols, M_CO | M_SL | M_SU | M_GE, M_CO | M_GE);
  return x_im;
}

TSdcellvec *CreateConstantCellvec_lf(TSivector *n_iv, double _alpha) {
  TSdcellvec *x_dcv = CreateCellvec_lf(n_iv);
  InitializeConstantCellvec_lf(x_dcv, _alpha);
  return x_dcv;
}

TSicellvec *CreateConstantCellvec_int(TSivector *n_iv, int _n) {
  TSicellvec *x_icv = CreateCellvec_int(n_iv);
  for (int i = 0; i < x_icv->ncells; i++) InitializeConstantVector_int(x_icv->C[i], _n);
  return x_icv;
}

TSdcell *CreateConstantCell_lf(TSivector *row_iv, TSivector *col_iv, double _alpha) {
  TSdcell *x_dc = CreateCell_lf(row_iv, col_iv);
  InitializeConstantCell_lf(x_dc, _alpha);
  return x_dc;
}

TSicell *CreateConstantCell_int(TSivector *row_iv, TSivector *col_iv, int _n) {
  const char *msg =
      ".../CreateConstantCell_int( ): Dimension vectors row_iv and col_iv must (1) created and (2) assigned legal values";
  require_size_vector(row_iv, true, msg);
  require_size_vector(col_iv, true, msg);
  TSicell *x_ic = CreateCell_int(row_iv, col_iv);
  for (int i = 0; i < x_ic->ncells; i++) {
    TSimatrix *m = x_ic->C[i];
    fill(m->M, element_count(m->nrows, m->ncols), _n);
    m->flag = M_CO | M_GE;  // a constant fill of an existing matrix
  }
  return x_ic;
}

//---------------------------------------------------------------- initialisers

void InitializeConstantVector_lf(TSdvector *x_dv, double _alpha) {
  if (!x_dv) fn_DisplayError(".../hxmatlab/InitializeConstantVector_lf():  Input vector must be created (memory-allocated)");
  fill(x_dv->v, static_cast<size_t>(x_dv->n > 0 ? x_dv->n : 0), _alpha);
  x_dv->flag = V_SET;
}

void InitializeConstantVector_int(TSivector *x_iv, int _k) {
  if (!x_iv) fn_DisplayError(".../hxmatlab/InitializeConstantVector_int():  Input vector must be created (memory-allocated)");
  fill(x_iv->v, static_cast<size_t>(x_iv->n > 0 ? x_iv->n : 0), _k);
  x_iv->flag = V_SET;
}

static size_t matrix_size(int nrows, int ncols) {
  return (nrows > 0 && ncols > 0) ? element_count(nrows, ncols) : 0;
}

void InitializeConstantMatrix_lf(TSdmatrix *x_dm, double _alpha) {
  if (!x_dm) fn_DisplayError(kMsgInitMatrix);
  fill(x_dm->M, matrix_size(x_dm->nrows, x_dm->ncols), _alpha);
  x_dm->flag = M_CO | M_GE;
}

void InitializeConstantMatrix_int(TSimatrix *x_im, int _alpha) {
  if (!x_im) fn_DisplayError(kMsgInitMatrix);
  fill(x_im->M, matrix_size(x_im->nrows, x_im->ncols), _alpha);
}

void InitializeDiagonalMatrix_lf(TSdmatrix *x_dm, double _alpha) {
  if (!x_dm) fn_DisplayError(".../hxmathlab/InitializeIdentiyMatrix_lf(): (1) Input matrix must be created (memory-allocated)");
  const int nrows = x_dm->nrows, ncols = x_dm->ncols;
  fill(x_dm->M, matrix_size(nrows, ncols), 0.0);
  for (int i = (nrows < ncols ? nrows : ncols) - 1; i >= 0; i--)
    x_dm->M[static_cast<size_t>(i) * static_cast<size_t>(nrows) + static_cast<size_t>(i)] = _alpha;
  x_dm->flag = square_flag(nrows, ncols, M_LT | M_UT | M_SL | M_SU | M_GE, M_LT | M_UT | M_GE);
}

void InitializeConstantCell_lf(TSdcell *x_dc, double _alpha) {
  if (!x_dc) fn_DisplayError(".../hxmatlab/InitializeConstantCell_lf(): Input cell must be created (memory-allocated)");
  for (int i = 0; i < x_dc->ncells; i++) InitializeConstantMatrix_lf(x_dc->C[i], _alpha);
}

void InitializeConstantCellvec_lf(TSdcellvec *x_dcv, double _alpha) {
  if (!x_dcv)
    fn_DisplayError(".../hxmatlab/InitializeConstantCellvec_lf(): Input cell vector must be created (memory-allocated)");
  for (int i = 0; i < x_dcv->ncells; i++) InitializeConstantVector_lf(x_dcv->C[i], _alpha);
}

void InitializeConstantFourth_lf(TSdfourth *x_d4, double _alpha) {
  if (!x_d4) fn_DisplayError(".../hxmatlab/InitializeConstantFourth_lf(): Input fourth must be created (memory-allocated)");
  for (int i = 0; i < x_d4->ndims; i++) InitializeConstantCell_lf(x_d4->F[i], _alpha);
}

void InitializeConstantFourthvec_lf(TSdfourthvec *x_d4v, double _alpha) {
  if (!x_d4v)
    fn_DisplayError(".../hxmatlab/InitializeConstantFourthvec_lf(): Input fourth must be created (memory-allocated)");
  for (int i = 0; i < x_d4v->ndims; i++) InitializeConstantCellvec_lf(x_d4v->F[i], _alpha);
}

//---------------------------------------------------------------- column routines

void NegateColofMatrix_lf(TSdvector *y_dv, TSdmatrix *X_dm, int jx) {
  require_column(X_dm, jx);
  const int nrows = X_dm->nrows;
  double *col = X_dm->M + static_cast<size_t>(jx) * static_cast<size_t>(nrows);
  if (y_dv) {
    if (y_dv->n < nrows) fn_DisplayError(kMsgColumnOutput);
    for (int i = 0; i < nrows; i++) y_dv->v[i] = -col[i];
    y_dv->flag = V_SET;
  } else {
    for (int i = 0; i < nrows; i++) col[i] = -col[i];
  }
}

void InitializeConstantColofMatrix_lf(TSdmatrix *X_dm, int jx, double _alpha) {
  require_column(X_dm, jx);
  fill(X_dm->M + static_cast<size_t>(jx) * static_cast<size_t>(X_dm->nrows), static_cast<size_t>(X_dm->nrows), _alpha);
}
