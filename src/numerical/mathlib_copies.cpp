// Whole copies of vectors, matrices and cells, and block copies between matrices and
// vectors. Every range is checked in full (origins and counts not negative, the block
// inside both containers) before anything is copied.
#include "numerical/mathlib.h"
#include "numerical/mathlib_internal.h"

using namespace mathlib_detail;

namespace {

// Each text starts with "():" because the function name is joined in front of it when the message
// is built, giving for example ".../mathlib/CopyMatrix0(): All input matrices ...".
const char kMatricesCreated[] = "(): All input matrices must be created (memory-allocated)";
const char kPointersCreated[] = "():  All input pointers must be created (memory-allocated)";
const char kMatrixValues[] = "(): R input matrix must be given values";
const char kUtLtX2[] = "(): Haven't got time to deal with the M_UT and M_LT cases for x2_dm";

// [start, start + count) lies inside [0, limit).
bool span_in(long long start, long long count, long long limit) {
  // The long long parameters keep start + count from overflowing when int arguments near the top
  // of their range are passed. An empty span may sit at the very end: with limit 5, (3, 2) and (5,
  // 0) pass, while (4, 2) and (-1, 1) fail.
  return start >= 0 && count >= 0 && start + count <= limit;
}
// Stricter than span_in at the upper end: i == limit is rejected, so the row or column tested here
// really exists even when the copy itself is empty.
bool index_in(int i, int limit) { return i >= 0 && i < limit; }

// Block arguments shared by the matrix-to-matrix copies.
struct Block {
  // The suffix 1 marks the origin in the destination and 2 the origin in the source. The counts
  // nrs and ncs describe the block as it lies in the source, also when the destination receives
  // its transpose.
  int br1, bc1, br2, bc2, nrs, ncs;
};

// Checks of the matrix-to-matrix block copies: null, source values, then the ranges.
// transposed: the destination receives the block's transpose.
void check_block(const char *name, const TSdmatrix *x1, const TSdmatrix *x2, const Block &b,
                 bool transposed, const char *range_text) {
  // The null test has to come first, because the range test below reads the dimensions of both
  // matrices.
  require(x1 && x2, name, kMatricesCreated);
  require(has_values(x2), name, kMatrixValues);
  // A transposed block swaps its extents in the destination: a source block of 2 rows and 3
  // columns needs 3 rows and 2 columns of x1.
  const int r1 = transposed ? b.ncs : b.nrs, c1 = transposed ? b.nrs : b.ncs;
  require(span_in(b.bc2, b.ncs, x2->ncols) && span_in(b.br2, b.nrs, x2->nrows) &&
              span_in(b.bc1, c1, x1->ncols) && span_in(b.br1, r1, x1->nrows),
          name, range_text);
}

// Storage is column by column, so with 4 rows element (1, 2) lies at offset 1 + 2 * 4 = 9. The
// cast makes the product a size_t, which avoids int overflow on large matrices. Nothing is checked
// here; callers validate their ranges first.
double *at(TSdmatrix *x, int i, int j) { return x->M + i + (size_t)j * x->nrows; }

// The source of a block copy, read from a private copy when it shares the destination's
// storage, so that overlapping blocks are not overwritten before they are read.
class Source {
 public:
  // view_ begins as a copy of x2's header, so its dimensions and flag match the source and only M
  // may be redirected. The overlap test compares the whole storage of both matrices, not the two
  // blocks, so even disjoint blocks of one matrix go through the private copy.
  Source(const TSdmatrix *x1, TSdmatrix *x2) : view_(*x2) {
    if (overlaps(x1->M, elements(x1), x2->M, elements(x2))) {
      // The whole matrix is taken rather than the block alone, so that the same row and column
      // offsets and the same nrows stride apply to either storage.
      view_.M = keep_.take(x2->M, elements(x2));
    }
  }
  // The pointer refers to a member of this object, so it must not be used after the Source has
  // gone out of scope.
  TSdmatrix *get() { return &view_; }

 private:
  TSdmatrix view_;
  PrivateCopy keep_;
};

}  // namespace

void CopyVector0(TSdvector *x1_dv, const TSdvector *x2_dv) {
  const char *name = ".../mathlib/CopyVector0";
  require(x1_dv && x2_dv && x1_dv->n == x2_dv->n, name,
          "(): (1) all input pointers must be created (memory-allocated) and (2) dimensions of "
          "x1_dv and x2_dv must be compatible");
  require(has_values(x2_dv), name, "(): R input vector must be given values");
  // With shared storage there is nothing to move, but the flag is still set below. memmove also
  // copes with vectors that overlap only partly.
  if (x1_dv->v != x2_dv->v) std::memmove(x1_dv->v, x2_dv->v, (size_t)x2_dv->n * sizeof(double));
  x1_dv->flag = V_SET;
}

// The destination takes over the source's flag instead of becoming M_GE, so a triangular matrix
// stays marked as triangular. Its whole storage is copied, including whatever lies in the other
// triangle.
void CopyMatrix0(TSdmatrix *x1_dm, TSdmatrix *x2_dm) {
  const char *name = ".../mathlib/CopyMatrix0";
  require(x1_dm && x2_dm, name, kMatricesCreated);
  require(has_values(x2_dm), name, kMatrixValues);
  require(same_size(x1_dm, x2_dm), name,
          "(): Copying matrix (x2_m) and copied matrix (x1_dm) must have the same size");
  // A symmetric source with one stored triangle is filled in place, so x2_dm itself may change,
  // which is why it is not const. This must precede both the copy and the flag assignment, since
  // both read the completed source.
  if (!(x2_dm->flag & M_GE) && (x2_dm->flag & (M_SU | M_SL))) complete(x2_dm);
  if (x1_dm->M != x2_dm->M) std::memmove(x1_dm->M, x2_dm->M, elements(x2_dm) * sizeof(double));
  x1_dm->flag = x2_dm->flag;
}

// Only the number of cells is compared here. The length and values of each pair are checked by
// CopyVector0 when its turn comes, from the last cell to the first.
void CopyCellvec0(TSdcellvec *x1_dcv, TSdcellvec *x2_dcv) {
  const char *name = ".../mathlib/CopyCellvec0";
  require(x1_dcv && x2_dcv, name, "(): Both input cellvectors must be created (memory-allocated)");
  require(x1_dcv->ncells == x2_dcv->ncells, name, "(): Both input cellvectors must have exactly the same size");
  for (int c = x2_dcv->ncells - 1; c >= 0; --c) CopyVector0(x1_dcv->C[c], x2_dcv->C[c]);
}

// The cells of x2_dc may be altered, because CopyMatrix0 completes symmetric sources in place.
// Matrix sizes may differ from cell to cell as long as each pair matches.
void CopyCell0(TSdcell *x1_dc, TSdcell *x2_dc) {
  const char *name = ".../mathlib/CopyCell0";
  require(x1_dc && x2_dc, name, "(): Both input cells must be created (memory-allocated)");
  require(x1_dc->ncells == x2_dc->ncells, name, "(): Both input cells must have exactly the same size");
  for (int c = x2_dc->ncells - 1; c >= 0; --c) CopyMatrix0(x1_dc->C[c], x2_dc->C[c]);
}

// The block always lands in the upper left corner of x1_dm. Elements of x1_dm outside the first
// nrs rows and ncs columns keep their content.
void CopySubmatrix0(TSdmatrix *x1_dm, TSdmatrix *x2_dm, const int br, const int bc, const int nrs,
                    const int ncs) {
  const char *name = ".../mathlib/CopySubmatrix0";
  require(x1_dm && x2_dm, name, kMatricesCreated);
  require(has_values(x2_dm), name, kMatrixValues);
  // Completion has to happen before Source is built, otherwise a private copy would be taken
  // without the mirrored triangle.
  complete_or_refuse(x2_dm, name, kUtLtX2);
  require(span_in(bc, ncs, x2_dm->ncols) && span_in(br, nrs, x2_dm->nrows) &&
              span_in(0, ncs, x1_dm->ncols) && span_in(0, nrs, x1_dm->nrows),
          name, "(): the submatrix of x2_dm must be within the ranges of both x1_dm and x2_dm");
  Source src(x1_dm, x2_dm);
  for (int j = 0; j < ncs; ++j) cblas_dcopy(nrs, at(src.get(), br, bc + j), 1, at(x1_dm, 0, j), 1);
  x1_dm->flag = M_GE;
}

// Unlike CopySubmatrix0, this does not complete a symmetric source: the elements are taken from
// storage as they stand, so a caller who needs mirrored elements must complete x2_dm beforehand.
void CopySubmatrix(TSdmatrix *x1_dm, const int br1, const int bc1, TSdmatrix *x2_dm, const int br2,
                   const int bc2, const int nrs, const int ncs) {
  const Block b{br1, bc1, br2, bc2, nrs, ncs};
  check_block(".../mathlib/CopySubmatrix", x1_dm, x2_dm, b, false,
              "(): the submatrix of x2_dm must be within the ranges of both x1_dm and x2_dm");
  Source src(x1_dm, x2_dm);
  // memcpy requires storage that does not overlap, which holds here only because Source has
  // already moved a shared source elsewhere.
  for (int j = 0; j < ncs; ++j)
    std::memcpy(at(x1_dm, br1, bc1 + j), at(src.get(), br2, bc2 + j), (size_t)nrs * sizeof(double));
  x1_dm->flag = M_GE;
}

// Places the same elements as CopySubmatrix but walks along rows, and it leaves x1_dm->flag as the
// caller set it.
void CopySubrowmatrix(TSdmatrix *x1_dm, const int br1, const int bc1, TSdmatrix *x2_dm,
                      const int br2, const int bc2, const int nrs, const int ncs) {
  const Block b{br1, bc1, br2, bc2, nrs, ncs};
  check_block(".../mathlib/CopySubrowmatrix", x1_dm, x2_dm, b, false,
              "(): the submatrix of x2_dm must be within the range of itself as well as x1_dm");
  Source src(x1_dm, x2_dm);
  // Neighbours in a row are nrows elements apart, so each side uses its own matrix's row count as
  // stride. The private copy keeps the layout of x2_dm, so x2_dm->nrows is right for it too.
  for (int i = 0; i < nrs; ++i)
    cblas_dcopy(ncs, at(src.get(), br2 + i, bc2), x2_dm->nrows, at(x1_dm, br1 + i, bc1), x1_dm->nrows);
}

void CopySubmatrix2rowmatrix(TSdmatrix *x1_dm, const int br1, const int bc1, TSdmatrix *x2_dm,
                             const int br2, const int bc2, const int nrs, const int ncs) {
  const Block b{br1, bc1, br2, bc2, nrs, ncs};
  check_block(".../mathlib/CopySubmatrix2rowmatrix", x1_dm, x2_dm, b, true,
              "(): the submatrix of x2_dm must be within the range of x2_dm and its transpose must "
              "be within the range of x1_dm");
  // Column j of the source block becomes row j of the destination block.
  Source src(x1_dm, x2_dm);
  // Source element (br2 + i, bc2 + j) goes to (br1 + j, bc1 + i). For a 2 by 3 block, three passes
  // each read 2 adjacent elements and write them nrows apart along one destination row.
  for (int j = 0; j < ncs; ++j)
    cblas_dcopy(nrs, at(src.get(), br2, bc2 + j), 1, at(x1_dm, br1 + j, bc1), x1_dm->nrows);
}

void CopySubrowmatrix2matrix(TSdmatrix *x1_dm, const int br1, const int bc1, TSdmatrix *x2_dm,
                             const int br2, const int bc2, const int nrs, const int ncs) {
  const Block b{br1, bc1, br2, bc2, nrs, ncs};
  check_block(".../mathlib/CopySubrowmatrix2matrix", x1_dm, x2_dm, b, true,
              "(): the submatrix of x2_dm must be within the range of itself as well as x1_dm");
  // Row i of the source block becomes column i of the destination block.
  Source src(x1_dm, x2_dm);
  // Produces the same transpose as CopySubmatrix2rowmatrix with the strides exchanged: the reads
  // jump along a source row and the writes are contiguous. A 2 by 3 block takes two passes of 3
  // elements.
  for (int i = 0; i < nrs; ++i)
    cblas_dcopy(ncs, at(src.get(), br2 + i, bc2), x2_dm->nrows, at(x1_dm, br1, bc1 + i), 1);
}

void CopySubvector(TSdvector *x1_dv, const int ptrloc1, const TSdvector *x2_dv, const int ptrloc2,
                   const int nels) {
  const char *name = ".../mathlib/CopySubvector";
  require(x1_dv && x2_dv, name, "(): All input vectors must be created (memory-allocated)");
  require(has_values(x2_dv), name, "(): R input vector must be given values");
  require(span_in(ptrloc2, nels, x2_dv->n) && span_in(ptrloc1, nels, x1_dv->n), name,
          "(): Copying (copied) elements are outside the dimension of the copying vector x2_dv (the "
          "copied vector x1_dv)");
  // Both ranges may lie in the same vector and overlap, since memmove behaves as if the source
  // were read completely first.
  std::memmove(x1_dv->v + ptrloc1, x2_dv->v + ptrloc2, (size_t)nels * sizeof(double));
  x1_dv->flag = V_SET;
}

void CopySubvector_int(TSivector *x1_iv, const int ptrloc1, const TSivector *x2_iv,
                       const int ptrloc2, const int nels) {
  const char *name = ".../mathlib/CopySubvector_int";
  require(x1_iv && x2_iv, name, "(): All input vectors must be created (memory-allocated)");
  require(has_values(x2_iv), name, "(): R input vector must be given values");
  require(span_in(ptrloc2, nels, x2_iv->n) && span_in(ptrloc1, nels, x1_iv->n), name,
          "(): Copying (copied) elements are outside the dimension of the copying vector x2_iv (the "
          "copied vector x1_iv)");
  std::memmove(x1_iv->v + ptrloc1, x2_iv->v + ptrloc2, (size_t)nels * sizeof(int));
  x1_iv->flag = V_SET;
}

// Takes nels consecutive elements in storage order from (br, bc) on, so the run may continue into
// the next column: with 3 rows, br = 2, bc = 0 and nels = 2 it copies (2, 0) and (0, 1).
void CopySubmatrix2vector(TSdvector *x1_dv, const int ptrloc1, TSdmatrix *x2_dm, const int br,
                          const int bc, const int nels) {
  const char *name = ".../mathlib/CopySubmatrix2vector";
  require(x1_dv && x2_dm, name, kPointersCreated);
  require(has_values(x2_dm), name, kMatrixValues);
  complete_or_refuse(x2_dm, name, kUtLtX2);
  const long long start = (long long)bc * x2_dm->nrows + br;
  // br and bc are tested separately because a negative row can hide in the sum: with 3 rows, bc =
  // 1 and br = -1 give start = 2, which looks valid. There is no upper limit on br alone; only the
  // end of the run counts.
  require(br >= 0 && bc >= 0 && span_in(start, nels, (long long)elements(x2_dm)) &&
              span_in(ptrloc1, nels, x1_dv->n),
          name, "(): Copying (copied) elements are outside the dimension of the copying matrix x2_dm "
                "(the copied vector x1_dv)");
  std::memmove(x1_dv->v + ptrloc1, x2_dm->M + start, (size_t)nels * sizeof(double));
  x1_dv->flag = V_SET;
}

// Integer counterpart of CopySubmatrix2vector with the same run across column ends. No symmetric
// completion takes place, so the stored elements are read as they are.
void CopySubmatrix2vector_int(TSivector *x1_iv, const int ptrloc1, const TSimatrix *x2_im,
                              const int br, const int bc, const int nels) {
  const char *name = ".../mathlib/CopySubmatrix2vector_int";
  require(x1_iv && x2_im, name, kPointersCreated);
  const long long start = (long long)bc * x2_im->nrows + br;
  require(br >= 0 && bc >= 0 &&
              span_in(start, nels, (long long)x2_im->nrows * x2_im->ncols) &&
              span_in(ptrloc1, nels, x1_iv->n),
          name, "(): Copying (copied) elements are outside the dimension of the copying matrix x2_im "
                "(the copied vector x1_iv)");
  std::memmove(x1_iv->v + ptrloc1, x2_im->M + start, (size_t)nels * sizeof(int));
  x1_iv->flag = V_SET;
}

void CopySubmatrix2vector_row(TSdvector *x1_dv, const int ptrloc1, TSdmatrix *x2_dm, const int br,
                              const int bc, const int nels) {
  const char *name = ".../mathlib/CopySubmatrix2vector_row";
  require(x1_dv && x2_dm, name, kPointersCreated);
  require(has_values(x2_dm), name, kMatrixValues);
  complete_or_refuse(x2_dm, name, kUtLtX2);
  require(index_in(br, x2_dm->nrows) && span_in(bc, nels, x2_dm->ncols) &&
              span_in(ptrloc1, nels, x1_dv->n),
          name, "(): Copying (copied) elements are outside the dimension of the copying matrix x2_dm "
                "(the copied vector x1_dv)");
  // The stride of nrows steps from column to column within row br. Unlike the memmove copies, this
  // call relies on the vector and the matrix having separate storage.
  cblas_dcopy(nels, at(x2_dm, br, bc), x2_dm->nrows, x1_dv->v + ptrloc1, 1);
  x1_dv->flag = V_SET;
}

void CopySubmatrix2vector_sub(TSdvector *x1_dv, const int ptrloc1, TSdmatrix *x2_dm, const int br,
                              const int bc, const int nrs, const int ncs) {
  const char *name = ".../mathlib/CopySubmatrix2vector_sub";
  require(x1_dv && x2_dm, name, kPointersCreated);
  require(has_values(x2_dm), name, kMatrixValues);
  complete_or_refuse(x2_dm, name, kUtLtX2);
  // The product nrs * ncs is formed in long long to avoid int overflow. The two matrix spans also
  // reject negative counts one by one, which matters because -1 * -1 would pass as a length of 1.
  require(span_in(bc, ncs, x2_dm->ncols) && span_in(br, nrs, x2_dm->nrows) &&
              span_in(ptrloc1, (long long)nrs * ncs, x1_dv->n),
          name, "(): the submatrix of x2_dm must be within the ranges of both x1_dv and x2_dm");
  // Columns are packed without gaps, so the vector offset advances by nrs and not by the matrix's
  // row count. A 2 by 3 block with ptrloc1 = 4 fills elements 4 to 9.
  for (int j = 0; j < ncs; ++j)
    std::memmove(x1_dv->v + ptrloc1 + (size_t)j * nrs, at(x2_dm, br, bc + j), (size_t)nrs * sizeof(double));
  x1_dv->flag = V_SET;
}

namespace {

const char kVectorIntoMatrixRange[] =
    "(): Copying (copied) elements are outside the (row) dimension of the copying vector x2_dv (the "
    "copied matrix x1_dm)";

// Shared checks of the vector-to-matrix copies: null, source values (two-space text).
void check_vector_source(const char *name, const TSdmatrix *x1_dm, const TSdvector *x2_dv,
                         const char *values_text) {
  require(x1_dm && x2_dv, name, kPointersCreated);
  require(has_values(x2_dv), name, values_text);
}

}  // namespace

void CopySubvector2matrix(TSdmatrix *x1_dm, const int br, const int bc, const TSdvector *x2_dv,
                          const int ptrloc2, const int nels) {
  const char *name = ".../mathlib/CopySubvector2matrix";
  check_vector_source(name, x1_dm, x2_dv, "():  R input vector must be given values");
  // The whole run must fit within column bc; CopySubvector2matrix_unr is the variant that may run
  // on into following columns.
  require(span_in(ptrloc2, nels, x2_dv->n) && span_in(br, nels, x1_dm->nrows) &&
              index_in(bc, x1_dm->ncols),
          name, kVectorIntoMatrixRange);
  std::memmove(at(x1_dm, br, bc), x2_dv->v + ptrloc2, (size_t)nels * sizeof(double));
  x1_dm->flag = M_GE;
}

void CopySubvector2rowmatrix(TSdmatrix *x1_dm, const int br, const int bc, const TSdvector *x2_dv,
                             const int ptrloc2, const int nels) {
  const char *name = ".../mathlib/CopySubvector2rowmatrix";
  check_vector_source(name, x1_dm, x2_dv, "():  R input vector must be given values");
  require(span_in(ptrloc2, nels, x2_dv->n) && span_in(bc, nels, x1_dm->ncols) &&
              index_in(br, x1_dm->nrows),
          name, kVectorIntoMatrixRange);
  cblas_dcopy(nels, x2_dv->v + ptrloc2, 1, at(x1_dm, br, bc), x1_dm->nrows);
  x1_dm->flag = M_GE;
}

// Reverse of CopySubmatrix2vector_sub: the vector holds the block column after column, so element
// (i, j) of the block is read from ptrloc2 + i + j * nrs.
void CopySubvector2matrix_sub(TSdmatrix *x1_dm, const int br, const int bc, const int nrs,
                              const int ncs, const TSdvector *x2_dv, const int ptrloc2) {
  const char *name = ".../mathlib/CopySubvector2matrix_sub";
  check_vector_source(name, x1_dm, x2_dv, "(): R input vector must be given values");
  require(span_in(bc, ncs, x1_dm->ncols) && span_in(br, nrs, x1_dm->nrows) &&
              span_in(ptrloc2, (long long)nrs * ncs, x2_dv->n),
          name, "(): the submatrix of x1_dm must be within the ranges of both x1_dm and x2_dv");
  for (int j = 0; j < ncs; ++j)
    std::memmove(at(x1_dm, br, bc + j), x2_dv->v + ptrloc2 + (size_t)j * nrs, (size_t)nrs * sizeof(double));
  x1_dm->flag = M_GE;
}

// Reverse of CopySubmatrix2vector: the elements fill the matrix in storage order from (br, bc).
// With 3 rows, br = 1, bc = 0 and nels = 4 they reach (1, 0), (2, 0), (0, 1) and (1, 1).
void CopySubvector2matrix_unr(TSdmatrix *x1_dm, const int br, const int bc,
                              const TSdvector *x2_dv, const int ptrloc2, const int nels) {
  const char *name = ".../mathlib/CopySubvector2matrix_unr";
  check_vector_source(name, x1_dm, x2_dv, "():  R input vector must be given values");
  const long long start = (long long)bc * x1_dm->nrows + br;
  require(span_in(ptrloc2, nels, x2_dv->n) && br >= 0 && bc >= 0 &&
              span_in(start, nels, (long long)elements(x1_dm)),
          name, "(): Copying (copied) elements are outside the dimension of the copying vector x2_dv "
                "(the copied matrix x1_dm)");
  std::memmove(x1_dm->M + start, x2_dv->v + ptrloc2, (size_t)nels * sizeof(double));
  x1_dm->flag = M_GE;
}
