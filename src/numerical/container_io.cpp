// Container text files: finder, line reader, readers, writers, printers, input reprint.
#include "numerical/container_io.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Element formats; every one carries a blank on each side of the number.
const char kFmtExp[] = " %.16e ";
const char kFmtFixed[] = " %10.5f ";  // also the default of the routines that take a format
// Fixed notation with 16 decimals: a value as small as 1e-20 is written as zero, where kFmtExp
// would keep its digits.
const char kFmtVecExp[] = " %20.16f ";
const char kFmtPlain[] = " %f ";
const char kFmtInt[] = " %d ";
const char kFmtShort[] = " %6.4f ";

const char kBanner[] =
    "\n\n\n\n\n//------------------------------- Output Data Begin Here -------------------------------\n";

// Refusal texts, after ".../fn_filesetup/" and the routine's name.
const char kTxtFile[] = "():  the file, *f, must be created (opened)";
const char kTxtFiles[] = "():  the files, fptr_in and fptr_out, must be created (opened)";
const char kTxtString[] = "(): File or input string must be created (memory-allocated)";
const char kTxtReadMatrix[] = "(): File or input matrix must be created (memory-allocated)";
const char kTxtReadCell[] = "(): File or input cell must be created (memory-allocated)";
const char kTxtWriteMatrix[] = "(): File or input matrix cannot be NULL (must be created)";
const char kTxtWriteVector[] = "(): File or input vector cannot be NULL (must be created)";
const char kTxtWriteCell[] = "(): File or input cell cannot be NULL (must be created)";
const char kTxtWriteFourth[] = "(): File or input fourth cannot be NULL (must be created)";
const char kTxtPrintVector[] = "(): Input vector must be created (memory-allocated)";
const char kTxtPrintComplexVector[] = "(): Input complex vector must be created (memory-allocated)";
const char kTxtPrintMatrix[] = "(): Input matrix must be created (memory-allocated)";
const char kTxtPrintComplexMatrix[] = "(): Input complex matrix must be created (memory-allocated)";
const char kTxtPrintCell[] = "(): Input cell must be created (memory-allocated)";
const char kTxtPrintFourthvec[] = "(): Input fourthvec cannot be NULL (must be created)";

// The message joins prefix, routine name and text, as in ".../fn_filesetup/ReadVector_lf(): File
// or input ...". Callers dereference their arguments straight afterwards, so they depend on
// fn_DisplayError not returning.
void require(bool ok, const char *name, const char *text) {
  if (ok) return;
  std::string message = ".../fn_filesetup/";
  message += name;
  message += text;
  fn_DisplayError(message.c_str());
}

// A collection exists and, when it has members, its member array does.
template <class C> bool cell_ok(const C *x) { return x && (x->ncells <= 0 || x->C); }
template <class C> bool fourth_ok(const C *x) { return x && (x->ndims <= 0 || x->F); }

// Column-major offset: with 3 rows, element (1, 2) is at 1 + 2*3 = 7. The operands are widened
// first, so the product is not limited to the range of int.
size_t at(int i, int j, int nrows) { return (size_t)i + (size_t)j * (size_t)nrows; }

//---------------------------------------------------------------- number readers

bool read_number(FILE *f, double *x) { return std::fscanf(f, " %lf ", x) == 1; }

// " %d " with a checked conversion: white space, an optional sign, decimal digits that fit
// in an int, white space. The character that ends the digits stays in the stream.
bool read_number(FILE *f, int *x) {
  int c;
  do c = std::getc(f);
  while (c != EOF && std::isspace(c));
  bool negative = false;
  if (c == '+' || c == '-') {
    // The sign is consumed for good: on "-x" the read fails with only the x put back.
    negative = c == '-';
    c = std::getc(f);
  }
  if (c == EOF || !std::isdigit(c)) {
    if (c != EOF) std::ungetc(c, f);
    return false;
  }
  long long value = 0;  // magnitude, capped just past the range of int
  // Digits beyond the cap are still consumed but no longer added. The value can reach at most
  // 21474836489, which long long holds and the range test then refuses.
  for (; c != EOF && std::isdigit(c); c = std::getc(f))
    if (value <= (long long)INT_MAX + 1) value = value * 10 + (c - '0');
  if (c != EOF) std::ungetc(c, f);
  // The sign is applied before the range test, so -2147483648 is accepted although its magnitude
  // exceeds INT_MAX.
  if (negative) value = -value;
  if (value < INT_MIN || value > INT_MAX) return false;
  *x = (int)value;
  // Trailing white space goes too, line ends included, so after a successful read the stream
  // stands at the next token or at the end of the file.
  do c = std::getc(f);
  while (c != EOF && std::isspace(c));
  if (c != EOF) std::ungetc(c, f);
  return true;
}

// Stops at the first element that cannot be read; those before it have already been overwritten. A
// length of 0 or less succeeds without touching the stream.
template <class T> int read_vector(FILE *f, T *v, int n) {
  for (int k = 0; k < n; k++)
    if (!read_number(f, v + k)) return 0;
  return 1;
}

// Row after row into column-major storage.
template <class T> int read_matrix(FILE *f, T *m, int nrows, int ncols) {
  if (nrows <= 0 || ncols <= 0) return 1;
  // File rows "1 2 3" and "4 5 6" are stored as 1 4 2 5 3 6. Line ends are plain white space here,
  // so the row layout of the file is not checked.
  for (int i = 0; i < nrows; i++)
    for (int j = 0; j < ncols; j++)
      if (!read_number(f, m + at(i, j, nrows))) return 0;
  return 1;
}

//---------------------------------------------------------------- layouts

// Matrix layouts: one line per row (a row without elements writes no line end); the closed
// layout adds two empty lines after the last row.
template <class T>
void write_matrix(FILE *f, const T *m, int nrows, int ncols, const char *format, bool closed) {
  // The format has to suit the element type, a %d form for int and a floating form for double,
  // since it goes to fprintf unchecked.
  for (int i = 0; i < nrows; i++) {
    for (int j = 0; j < ncols; j++) std::fprintf(f, format, m[at(i, j, nrows)]);
    if (ncols > 0) std::fputs("\n", f);
  }
  if (closed && nrows > 0) std::fputs("\n\n", f);
}

// Closed: elements, line end and one empty line, nothing for an empty vector. Open:
// elements and one line end.
template <class T> void write_vector(FILE *f, const T *v, int n, const char *format, bool closed) {
  for (int k = 0; k < n; k++) std::fprintf(f, format, v[k]);
  if (!closed)
    std::fputs("\n", f);
  else if (n > 0)
    std::fputs("\n\n", f);
}

// Printer rows: every row ends with a line end, one more follows the last.
template <class T> void print_rows(const T *m, int nrows, int ncols, const char *format) {
  for (int i = 0; i < nrows; i++) {
    for (int j = 0; j < ncols; j++) std::printf(format, m[at(i, j, nrows)]);
    std::printf("\n");
  }
  // Printed even when there are no rows, unlike the closing lines of write_matrix.
  std::printf("\n");
}

void print_elements_f(const TSdvector *x_dv) {
  for (int k = 0; k < x_dv->n; k++) std::printf("v[%d]=%6.4f\n", k, x_dv->v[k]);
}

const char *or_default(const char *format) { return format ? format : kFmtFixed; }

}  // namespace

//---------------------------------------------------------------- options of the form /x

int fn_ParseCommandLine(int n_arg, char **args, char ch) {
  // Returns the position of the first matching argument. Since the search starts at 1, a result of
  // 0 can only mean that the option was not found. Just the slash and the letter after it are
  // compared.
  if (!args) return 0;
  for (int i = 1; i < n_arg; i++)
    if (args[i] && args[i][0] == '/' && args[i][1] == ch) return i;
  return 0;
}

// The value is either attached to the option or the next argument: "/fdata" and "/f" followed by
// "data" both give "data". The result points into args or is default_return itself; nothing is
// copied, so the caller must not free it.
char *fn_ParseCommandLine_String(int n_arg, char **args, char ch, char *default_return) {
  int i = fn_ParseCommandLine(n_arg, args, ch);
  if (i == 0) return default_return;
  if (std::strlen(args[i]) > 2) return args[i] + 2;
  // A following argument that starts with a slash is taken for another option, so a value with a
  // leading slash has to be attached to its own option.
  if (i + 1 < n_arg && args[i + 1] && args[i + 1][0] != '/') return args[i + 1];
  return default_return;
}

int fn_ParseCommandLine_Integer(int n_arg, char **args, char ch, int default_return) {
  // The null default tells a missing value from a given one: only a missing value yields
  // default_return, while text that is no number or does not fit in an int yields 0.
  char *text = fn_ParseCommandLine_String(n_arg, args, ch, nullptr);
  if (!text) return default_return;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise spoil a good value.
  errno = 0;
  char *end;
  long value = std::strtol(text, &end, 10);
  // The int limits matter where long is wider than int. Characters after the digits are ignored,
  // so "12abc" gives 12.
  if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX) return 0;
  return (int)value;
}

//---------------------------------------------------------------- finder and line reader

int fn_SetFilePosition(FILE *f, const char *id) {
  require(f && id, "fn_SetFilePosition", kTxtFile);
  enum { kLine = 1024 };
  size_t n = std::strlen(id);
  // Only the first 1023 bytes of a line are kept, so a longer id is compared by its first 1023
  // bytes.
  if (n > kLine - 1) n = kLine - 1;
  // Each search starts at the top of the file, so sections can be requested in any order and the
  // first matching line wins.
  std::rewind(f);
  char line[kLine];
  for (;;) {
    // The next line, or its first kLine - 1 bytes; the rest of a longer line is dropped.
    size_t got = 0;
    int c = EOF;
    while (got < kLine - 1 && (c = std::getc(f)) != EOF) {
      line[got++] = (char)c;
      if (c == '\n') break;
    }
    // Nothing more could be read: the id was not found, and the stream is left at its end.
    if (got == 0) return 0;
    // Without this, the remainder of a long line would be taken for a new line and could match the
    // id.
    if (c != '\n' && c != EOF)
      while ((c = std::getc(f)) != EOF && c != '\n') {
      }
    // The id need only begin the line, so one id that is the start of another also matches the
    // other's line. On success the stream stands at the start of the following line, ready for the
    // readers below.
    if (got >= n && std::memcmp(line, id, n) == 0) return 1;
  }
}

int ReadNullTerminatedString(FILE *fptr, TScvector *x_cv) {
  require(fptr && x_cv && x_cv->v && x_cv->n >= 2, "ReadNullTerminatedString", kTxtString);
  // One place is kept for the terminating null: a vector of length 4 holds 3 characters.
  const int room = x_cv->n - 1;
  int c = std::getc(fptr);
  // At the end of the file the vector keeps its old contents; an empty line, in contrast, gives an
  // empty string and returns 1.
  if (c == EOF) return 0;
  int k = 0;
  while (c != EOF && c != '\n') {
    x_cv->v[k++] = (char)c;
    if (k == room) {  // full: a line end right after the last character still belongs here
      c = std::getc(fptr);
      // The character belongs to the rest of the line, which the next call returns: with room for
      // 3, "abcd" is read as "abc" and then "d".
      if (c != '\n' && c != EOF) std::ungetc(c, fptr);
      break;
    }
    c = std::getc(fptr);
  }
  x_cv->v[k] = '\0';
  return 1;
}

void ReprintInputData(FILE *fptr_in, FILE *fptr_out) {
  require(fptr_in && fptr_out, "ReprintInputData", kTxtFiles);
  enum { kBuffer = 4096 };
  char *buffer = static_cast<char *>(m_alloc(kBuffer));
  // The whole input is copied wherever the caller had read to, and its stream is left at the end;
  // later reads need fn_SetFilePosition or a rewind.
  std::rewind(fptr_in);
  size_t got;
  while ((got = std::fread(buffer, 1, kBuffer - 1, fptr_in)) > 0) std::fwrite(buffer, 1, got, fptr_out);
  std::fputs(kBanner, fptr_out);
  std::free(buffer);
}

//---------------------------------------------------------------- readers

int ReadVector_lf(FILE *fptr, TSdvector *x_dv) {
  require(fptr && x_dv, "ReadVector_lf", kTxtReadMatrix);
  if (!read_vector(fptr, x_dv->v, x_dv->n)) return 0;
  // The flag is set only after every element was read; after a failure it keeps its old value
  // although some elements may have changed.
  x_dv->flag = V_SET;
  return 1;
}

int ReadVector_int(FILE *fptr, TSivector *x_iv) {
  require(fptr && x_iv, "ReadVector_int", kTxtReadMatrix);
  return read_vector(fptr, x_iv->v, x_iv->n);
}

int ReadMatrix_lf(FILE *fptr, TSdmatrix *x_dm) {
  require(fptr && x_dm, "ReadMatrix_lf", kTxtReadMatrix);
  if (!read_matrix(fptr, x_dm->M, x_dm->nrows, x_dm->ncols)) return 0;
  // Marks the matrix as general, since the file supplied every element and no triangular or
  // symmetric form is assumed.
  x_dm->flag = M_GE;
  return 1;
}

int ReadMatrix_int(FILE *fptr, TSimatrix *X_im) {
  require(fptr && X_im, "ReadMatrix_int", kTxtReadMatrix);
  return read_matrix(fptr, X_im->M, X_im->nrows, X_im->ncols);
}

int ReadCellvec_lf(FILE *fptr, TSdcellvec *x_dcv) {
  require(fptr && cell_ok(x_dcv), "ReadCellvec_lf", kTxtReadCell);
  // The members are read one after another with no labels between them, each by its own preset
  // length. The "Cell" headings of WriteCellvec_lf would therefore stop the read. Member flags are
  // not touched.
  for (int c = 0; c < x_dcv->ncells; c++) {
    const TSdvector *x = x_dcv->C[c];
    require(x != nullptr, "ReadCellvec_lf", kTxtReadCell);
    if (!read_vector(fptr, x->v, x->n)) return 0;
  }
  return 1;
}

int ReadCell_lf(FILE *fptr, TSdcell *x_dc) {
  require(fptr && cell_ok(x_dc), "ReadCell_lf", kTxtReadCell);
  for (int c = 0; c < x_dc->ncells; c++) {
    const TSdmatrix *x = x_dc->C[c];
    // Checked as each member is reached, so the matrices before a null one have already been
    // filled.
    require(x != nullptr, "ReadCell_lf", kTxtReadCell);
    if (!read_matrix(fptr, x->M, x->nrows, x->ncols)) return 0;
  }
  return 1;
}

int fn_ReadVector_lf(FILE *fptr, double *x_v, const int d_x_v) {
  require(fptr && x_v, "fn_ReadVector_lf", kTxtReadMatrix);
  return read_vector(fptr, x_v, d_x_v);
}

int fn_ReadVector_int(FILE *fptr, int *x_v, const int d_x_v) {
  require(fptr && x_v, "fn_ReadVector_int", kTxtReadMatrix);
  return read_vector(fptr, x_v, d_x_v);
}

// The file lists the matrix by rows, but x_m receives it column by column and must have room for
// r_x_m times c_x_m values.
int fn_ReadMatrix_lf(FILE *fptr, double *x_m, const int r_x_m, const int c_x_m) {
  require(fptr && x_m, "fn_ReadMatrix_lf", kTxtReadMatrix);
  return read_matrix(fptr, x_m, r_x_m, c_x_m);
}

int fn_ReadMatrix_int(FILE *fptr, int *x_m, const int r_x_m, const int c_x_m) {
  require(fptr && x_m, "fn_ReadMatrix_int", kTxtReadMatrix);
  return read_matrix(fptr, x_m, r_x_m, c_x_m);
}

//---------------------------------------------------------------- matrix and vector writers

void WriteMatrix_lf(FILE *fptr_debug, const TSdmatrix *x_dm) {
  require(fptr_debug && x_dm, "WriteMatrix_lf", kTxtWriteMatrix);
  // 17 significant digits let ReadMatrix_lf recover finite values exactly.
  write_matrix(fptr_debug, x_dm->M, x_dm->nrows, x_dm->ncols, kFmtExp, true);
}

void WriteMatrix_f(FILE *fptr_debug, const TSdmatrix *x_dm) {
  require(fptr_debug && x_dm, "WriteMatrix_f", kTxtWriteMatrix);
  write_matrix(fptr_debug, x_dm->M, x_dm->nrows, x_dm->ncols, kFmtFixed, true);
}

void WriteMatrix(FILE *fptr_debug, const TSdmatrix *x_dm, const char *format) {
  require(fptr_debug && x_dm, "WriteMatrix", kTxtWriteMatrix);
  // The open layout adds no empty lines, so matrices written in succession run together unless the
  // caller separates them.
  write_matrix(fptr_debug, x_dm->M, x_dm->nrows, x_dm->ncols, or_default(format), false);
}

void WriteMatrix_int(FILE *fptr_debug, const TSimatrix *x_im) {
  require(fptr_debug && x_im, "WriteMatrix_int", kTxtWriteMatrix);
  write_matrix(fptr_debug, x_im->M, x_im->nrows, x_im->ncols, kFmtInt, true);
}

void fn_WriteMatrix_lf(FILE *fptr_debug, const double *x_m, const int r_x_m, const int c_x_m) {
  require(fptr_debug && x_m, "fn_WriteMatrix_lf", kTxtWriteMatrix);
  write_matrix(fptr_debug, x_m, r_x_m, c_x_m, kFmtExp, true);
}

void fn_WriteMatrix_f(FILE *fptr_debug, const double *x_m, const int r_x_m, const int c_x_m) {
  require(fptr_debug && x_m, "fn_WriteMatrix_f", kTxtWriteMatrix);
  // Uses six decimals without a minimum width, so columns may not line up as they do in
  // WriteMatrix_f.
  write_matrix(fptr_debug, x_m, r_x_m, c_x_m, kFmtPlain, true);
}

void fn_WriteMatrix_int(FILE *fptr_debug, const int *x_m, const int r_x_m, const int c_x_m) {
  require(fptr_debug && x_m, "fn_WriteMatrix_int", kTxtWriteMatrix);
  write_matrix(fptr_debug, x_m, r_x_m, c_x_m, kFmtInt, true);
}

void WriteVector_lf(FILE *fptr_debug, const TSdvector *x_dv) {
  require(fptr_debug && x_dv, "WriteVector_lf", kTxtWriteVector);
  write_vector(fptr_debug, x_dv->v, x_dv->n, kFmtVecExp, true);
}

void fn_WriteVector_lf(FILE *fptr_debug, const double *x_v, const int d_x_v) {
  require(fptr_debug && x_v, "fn_WriteVector_lf", kTxtWriteVector);
  write_vector(fptr_debug, x_v, d_x_v, kFmtVecExp, true);
}

void WriteVector_int(FILE *fptr_debug, const TSivector *x_iv) {
  require(fptr_debug && x_iv, "WriteVector_int", kTxtWriteVector);
  write_vector(fptr_debug, x_iv->v, x_iv->n, kFmtInt, true);
}

void WriteVector_f(FILE *fptr_debug, const TSdvector *x_dv) {
  require(fptr_debug && x_dv, "WriteVector_f", kTxtWriteVector);
  // The open layout puts the vector on one line, and an empty vector still yields a line end.
  write_vector(fptr_debug, x_dv->v, x_dv->n, kFmtFixed, false);
}

void fn_WriteVector_f(FILE *fptr_debug, const double *x_v, const int d_x_v) {
  require(fptr_debug && x_v, "fn_WriteVector_f", kTxtWriteVector);
  write_vector(fptr_debug, x_v, d_x_v, kFmtPlain, false);
}

void WriteVector(FILE *fptr_debug, const TSdvector *x_dv, const char *format) {
  require(fptr_debug && x_dv, "WriteVector", kTxtWriteVector);
  write_vector(fptr_debug, x_dv->v, x_dv->n, or_default(format), false);
}

//---------------------------------------------------------------- collection writers

void WriteCell_lf(FILE *fptr_debug, const TSdcell *x_dc) {
  require(fptr_debug && cell_ok(x_dc), "WriteCell_lf", kTxtWriteCell);
  for (int c = 0; c < x_dc->ncells; c++) {
    std::fprintf(fptr_debug, "Cell %d\n", c);
    // A null member is refused inside WriteMatrix_lf, so the message carries that name, and the
    // heading has already been written.
    WriteMatrix_lf(fptr_debug, x_dc->C[c]);
  }
}

void WriteCell_f(FILE *fptr_debug, const TSdcell *x_dc) {
  require(fptr_debug && cell_ok(x_dc), "WriteCell_f", kTxtWriteCell);
  for (int c = 0; c < x_dc->ncells; c++) {
    std::fprintf(fptr_debug, "Cell %d\n", c);
    WriteMatrix_f(fptr_debug, x_dc->C[c]);
  }
}

void WriteCell(FILE *fptr_debug, const TSdcell *x_dc, const char *format) {
  require(fptr_debug && cell_ok(x_dc), "WriteCell", kTxtWriteCell);
  for (int c = 0; c < x_dc->ncells; c++) {
    // There are no headings here, just an empty line after each matrix that has elements, so with
    // a format that keeps numbers apart ReadCell_lf can read the result back.
    WriteMatrix(fptr_debug, x_dc->C[c], format);
    std::fputs("\n", fptr_debug);
  }
}

void WriteCellvec_lf(FILE *fptr_debug, const TSdcellvec *x_dcv) {
  require(fptr_debug && cell_ok(x_dcv), "WriteCellvec_lf", kTxtWriteCell);
  for (int c = 0; c < x_dcv->ncells; c++) {
    std::fprintf(fptr_debug, "Cell %d\n", c);
    WriteVector_lf(fptr_debug, x_dcv->C[c]);
  }
}

void WriteCellvec_f(FILE *fptr_debug, const TSdcellvec *x_dcv) {
  require(fptr_debug && cell_ok(x_dcv), "WriteCellvec_lf", kTxtWriteCell);
  for (int c = 0; c < x_dcv->ncells; c++) {
    std::fprintf(fptr_debug, "Cell %d\n", c);
    WriteVector_f(fptr_debug, x_dcv->C[c]);
  }
}

void WriteCellvec(FILE *fptr_debug, const TSdcellvec *x_dcv, const char *format) {
  require(fptr_debug && cell_ok(x_dcv), "WriteCellvec", kTxtWriteCell);
  // One line per member with no heading, so a member is known only by its line position.
  for (int c = 0; c < x_dcv->ncells; c++) WriteVector(fptr_debug, x_dcv->C[c], format);
}

void WriteCellvec_int(FILE *fptr_debug, const TSicellvec *x_icv) {
  require(fptr_debug && cell_ok(x_icv), "WriteCellvec_int", kTxtWriteCell);
  for (int c = 0; c < x_icv->ncells; c++) WriteVector_int(fptr_debug, x_icv->C[c]);
}

void WriteFourth_f(FILE *fptr_debug, const TSdfourth *x_d4) {
  require(fptr_debug && fourth_ok(x_d4), "WriteFourth_f", kTxtWriteFourth);
  for (int i = 0; i < x_d4->ndims; i++) {
    const TSdcell *cell = x_d4->F[i];
    // Each inner collection is checked just before use, so output for the earlier ones has already
    // been written when a bad one is met.
    require(cell_ok(cell), "WriteFourth_f", kTxtWriteFourth);
    std::fprintf(fptr_debug, "Fourth %d\n", i);
    for (int c = 0; c < cell->ncells; c++) {
      std::fprintf(fptr_debug, "Cell %d\n", c);
      WriteMatrix_f(fptr_debug, cell->C[c]);
    }
  }
}

void WriteFourth(FILE *fptr_debug, const TSdfourth *x_d4, const char *format) {
  require(fptr_debug && fourth_ok(x_d4), "WriteFourth_f", kTxtWriteFourth);
  for (int i = 0; i < x_d4->ndims; i++) {
    const TSdcell *cell = x_d4->F[i];
    require(cell_ok(cell), "WriteFourth_f", kTxtWriteFourth);
    // Neither level is labelled or separated; a reader of this output has to know the dimensions
    // beforehand.
    for (int c = 0; c < cell->ncells; c++) WriteMatrix(fptr_debug, cell->C[c], format);
  }
}

//---------------------------------------------------------------- printers

void PrintVector_int(const TSivector *x_iv) {
  require(x_iv != nullptr, "PrintVector_int", kTxtPrintVector);
  for (int k = 0; k < x_iv->n; k++) std::printf("v[%d]=%d\n", k, x_iv->v[k]);
}

void PrintVector_f(const TSdvector *x_dv) {
  require(x_dv != nullptr, "PrintVector_f", kTxtPrintVector);
  print_elements_f(x_dv);
}

void PrintVector(const TSdvector *x_dv, const char *format) {
  // The format is required here, whereas PrintMatrix and PrintCell replace a null one with the
  // default. No line end is added, so the format must supply any that is wanted.
  require(x_dv && format, "PrintVector", kTxtPrintVector);
  for (int k = 0; k < x_dv->n; k++) std::printf(format, x_dv->v[k]);
}

void PrintVector_dz(const TSdzvector *x_dzv) {
  // The imaginary part may be longer than the real one; the length of the real part sets how many
  // pairs are printed.
  require(x_dzv && x_dzv->real && x_dzv->imag && x_dzv->imag->n >= x_dzv->real->n, "PrintVector_dz",
          kTxtPrintComplexVector);
  std::printf("\n\nComplex vector:\n");
  for (int k = 0; k < x_dzv->real->n; k++)
    std::printf("vreal[%d]=%6.4f;  vimag[%d]=%6.4f\n", k, x_dzv->real->v[k], k, x_dzv->imag->v[k]);
}

void PrintMatrix_int(const TSimatrix *X_im) {
  require(X_im != nullptr, "PrintMatrix_int", kTxtPrintMatrix);
  std::printf("\n\nMatrix:\n");
  print_rows(X_im->M, X_im->nrows, X_im->ncols, kFmtInt);
}

void PrintMatrix_f(const TSdmatrix *x_dm) {
  require(x_dm != nullptr, "PrintMatrix_f", kTxtPrintMatrix);
  std::printf("\n\nMatrix:\n");
  print_rows(x_dm->M, x_dm->nrows, x_dm->ncols, kFmtShort);
}

void PrintMatrix(const TSdmatrix *x_dm, const char *format) {
  require(x_dm != nullptr, "PrintMatrix_f", kTxtPrintMatrix);
  std::printf("\n\nMatrix:\n");
  print_rows(x_dm->M, x_dm->nrows, x_dm->ncols, or_default(format));
}

void PrintMatrix_dz(const TSdzmatrix *x_dzm) {
  // The parts are fetched through null tests so that one check covers a missing record, a missing
  // part and unequal sizes.
  const TSdmatrix *re = x_dzm ? x_dzm->real : nullptr, *im = x_dzm ? x_dzm->imag : nullptr;
  require(re && im && im->nrows == re->nrows && im->ncols == re->ncols, "PrintMatrix_dz",
          kTxtPrintComplexMatrix);
  std::printf("\n\nReal part of the matrix:\n");
  print_rows(re->M, re->nrows, re->ncols, kFmtShort);
  std::printf("\n\nImaginary part of the matrix:\n");
  // The row and column counts of the real part serve for both, as the check above has shown them
  // equal.
  print_rows(im->M, re->nrows, re->ncols, kFmtShort);
}

void PrintCellvec_f(const TSdcellvec *x_dcv) {
  require(cell_ok(x_dcv), "PrintCellvec_f", kTxtPrintCell);
  for (int c = 0; c < x_dcv->ncells; c++) {
    // Needed because print_elements_f reads the length without a test of its own.
    require(x_dcv->C[c] != nullptr, "PrintCellvec_f", kTxtPrintCell);
    std::printf("\nCellvec %d:\n", c);
    print_elements_f(x_dcv->C[c]);
  }
}

void PrintCell_f(const TSdcell *x_dc) { PrintCell(x_dc, kFmtShort); }

void PrintCell(const TSdcell *x_dc, const char *format) {
  require(cell_ok(x_dc), "PrintCell_f", kTxtPrintCell);
  for (int c = 0; c < x_dc->ncells; c++) {
    const TSdmatrix *x = x_dc->C[c];
    require(x != nullptr, "PrintCell_f", kTxtPrintCell);
    std::printf("\nCell %d:\n", c);
    // The default is chosen here because print_rows passes its format straight to printf.
    print_rows(x->M, x->nrows, x->ncols, or_default(format));
  }
}

void PrintFourthvec_f(const TSdfourthvec *x_d4v) {
  require(fourth_ok(x_d4v), "PrintFourthvec_f", kTxtPrintFourthvec);
  for (int i = 0; i < x_d4v->ndims; i++) {
    const TSdcellvec *cell = x_d4v->F[i];
    require(cell_ok(cell), "PrintFourthvec_f", kTxtPrintFourthvec);
    for (int c = 0; c < cell->ncells; c++) {
      require(cell->C[c] != nullptr, "PrintFourthvec_f", kTxtPrintFourthvec);
      // Both indices count from 0, and the cell index restarts for each outer member.
      std::printf("\nFourthvec %d and Cell %d:\n", i, c);
      print_elements_f(cell->C[c]);
    }
  }
}
