// Plain-text form of the toolkit's containers: a finder that positions a file after an
// identifier line, a line reader, readers that fill existing containers with white-space
// separated numbers, writers in fixed layouts, printers on standard output, a copier of an
// input file under a banner, and a reader of single-letter options of the form /x.
//
// Writers put every number between two blanks (" %d "), so each line starts and ends with a
// blank. Matrices go out row after row, one line per row. Closed layouts end a matrix with
// two empty lines and a vector with one; open layouts end with the last line end only.
// Writers and printers of doubles that take a format use " %10.5f " when it is null.
//
// Every routine refuses a null file or container through fn_DisplayError (status 1).
// Readers return 1 when every number was read and 0 at the first one that does not read,
// keeping what was read before it; a count of 0 or less reads nothing and returns 1.
#ifndef MSV_NUMERICAL_CONTAINER_IO_H
#define MSV_NUMERICAL_CONTAINER_IO_H

#include <cstdio>

#include "numerical/containers.h"

// ---------------------------------------------------------------------------------------
// Options of the form /x (args[0] is the program name)
// ---------------------------------------------------------------------------------------
// Index of the first argument from 1 on that starts with '/' followed by ch, else 0.
int fn_ParseCommandLine(int n_arg, char **args, char ch);
// The option's value: the text after "/x" when there is any, else the next argument when it
// does not start with '/', else default_return. Points into args; nothing is copied.
char *fn_ParseCommandLine_String(int n_arg, char **args, char ch, char *default_return);
// The value text as an integer (leading digits after optional blanks and sign; 0 when there
// are none or the number is outside int); default_return when there is no value text.
int fn_ParseCommandLine_Integer(int n_arg, char **args, char ch, int default_return);

// ---------------------------------------------------------------------------------------
// Finder and line reader
// ---------------------------------------------------------------------------------------
// From the start of the file: 1 with f at the start of the line after the first line whose
// first min(strlen(id), 1023) bytes equal id's; 0 at the end of the file otherwise.
int fn_SetFilePosition(FILE *f, const char *id);
// One line, without its line end, into x_cv->v (at most x_cv->n - 1 characters; the rest of
// a longer line stays in the stream). 1, or 0 at the end of the file. The flag is untouched.
int ReadNullTerminatedString(FILE *fptr, TScvector *x_cv);

// Copies fptr_in from its start into fptr_out, then the "Output Data Begin Here" banner.
void ReprintInputData(FILE *fptr_in, FILE *fptr_out);

// ---------------------------------------------------------------------------------------
// Readers (row after row for matrices)
// ---------------------------------------------------------------------------------------
int ReadVector_lf(FILE *fptr, TSdvector *x_dv);   // flag V_SET on success
int ReadVector_int(FILE *fptr, TSivector *x_iv);  // flag untouched
int ReadMatrix_lf(FILE *fptr, TSdmatrix *x_dm);   // flag M_GE on success
int ReadMatrix_int(FILE *fptr, TSimatrix *X_im);  // flag untouched
int ReadCellvec_lf(FILE *fptr, TSdcellvec *x_dcv);
int ReadCell_lf(FILE *fptr, TSdcell *x_dc);
int fn_ReadVector_lf(FILE *fptr, double *x_v, const int d_x_v);
int fn_ReadVector_int(FILE *fptr, int *x_v, const int d_x_v);
int fn_ReadMatrix_lf(FILE *fptr, double *x_m, const int r_x_m, const int c_x_m);  // column-major
int fn_ReadMatrix_int(FILE *fptr, int *x_m, const int r_x_m, const int c_x_m);

// ---------------------------------------------------------------------------------------
// Writers
// ---------------------------------------------------------------------------------------
void WriteMatrix_lf(FILE *fptr_debug, const TSdmatrix *x_dm);                    // closed, " %.16e "
void WriteMatrix_f(FILE *fptr_debug, const TSdmatrix *x_dm);                     // closed, " %10.5f "
void WriteMatrix(FILE *fptr_debug, const TSdmatrix *x_dm, const char *format);   // open
void WriteMatrix_int(FILE *fptr_debug, const TSimatrix *x_im);                   // closed, " %d "
void fn_WriteMatrix_lf(FILE *fptr_debug, const double *x_m, const int r_x_m, const int c_x_m);
void fn_WriteMatrix_f(FILE *fptr_debug, const double *x_m, const int r_x_m, const int c_x_m);
void fn_WriteMatrix_int(FILE *fptr_debug, const int *x_m, const int r_x_m, const int c_x_m);

void WriteVector_lf(FILE *fptr_debug, const TSdvector *x_dv);                    // closed, " %20.16f "
void fn_WriteVector_lf(FILE *fptr_debug, const double *x_v, const int d_x_v);
void WriteVector_int(FILE *fptr_debug, const TSivector *x_iv);                   // closed, " %d "
void WriteVector_f(FILE *fptr_debug, const TSdvector *x_dv);                     // open, " %10.5f "
void fn_WriteVector_f(FILE *fptr_debug, const double *x_v, const int d_x_v);     // open, " %f "
void WriteVector(FILE *fptr_debug, const TSdvector *x_dv, const char *format);   // open

void WriteCell_lf(FILE *fptr_debug, const TSdcell *x_dc);
void WriteCell_f(FILE *fptr_debug, const TSdcell *x_dc);
void WriteCell(FILE *fptr_debug, const TSdcell *x_dc, const char *format);
void WriteCellvec_lf(FILE *fptr_debug, const TSdcellvec *x_dcv);
void WriteCellvec_f(FILE *fptr_debug, const TSdcellvec *x_dcv);
void WriteCellvec(FILE *fptr_debug, const TSdcellvec *x_dcv, const char *format);
void WriteCellvec_int(FILE *fptr_debug, const TSicellvec *x_icv);
void WriteFourth_f(FILE *fptr_debug, const TSdfourth *x_d4);
void WriteFourth(FILE *fptr_debug, const TSdfourth *x_d4, const char *format);

// ---------------------------------------------------------------------------------------
// Printers (standard output)
// ---------------------------------------------------------------------------------------
void PrintVector_int(const TSivector *x_iv);
void PrintVector_f(const TSdvector *x_dv);
void PrintVector(const TSdvector *x_dv, const char *format);  // format required
void PrintVector_dz(const TSdzvector *x_dzv);
void PrintMatrix_int(const TSimatrix *X_im);
void PrintMatrix_f(const TSdmatrix *x_dm);
void PrintMatrix(const TSdmatrix *x_dm, const char *format);
void PrintMatrix_dz(const TSdzmatrix *x_dzm);
void PrintCellvec_f(const TSdcellvec *x_dcv);
void PrintCell_f(const TSdcell *x_dc);
void PrintCell(const TSdcell *x_dc, const char *format);
void PrintFourthvec_f(const TSdfourthvec *x_d4v);

#endif
