// Text files organised in sections opened by identifier lines: opening, reading whole lines of
// any length, finding identifier lines, and splitting delimited text into string arrays
// (generic arrays with kb_StringSpecs).
#ifndef MSV_ASCII_ASCII_H
#define MSV_ASCII_ASCII_H

#include <cstdio>

// Flags of the delimited-text routines.
#define PARSE_SKIP_EMPTY 1      // drop fields that are empty after stripping
#define PARSE_STRIP_LEADING 4   // skip white space at the start, before the first field
#define PARSE_STRIP_TRAILING 8  // remove white space at the end of every field

// Open a text file for reading ("rt"), writing ("wt") or appending ("at"). When the file cannot
// be opened, "Unable to open %s\n" goes to standard output and the program ends with status 1.
// Only a regular file opens for reading; a directory, FIFO or device counts as one that does not.
FILE *kb_OpenTextFile(const char *filename);
FILE *kb_CreateTextFile(const char *filename);
FILE *kb_AppendTextFile(const char *filename);

// Reads the next whole line, newline included, into buffer (of *n bytes) or into a new buffer
// when buffer is null; returns the buffer, which may have moved, with *n its size. At the end
// of the file, or when memory runs out, frees the buffer, sets *n to 0 and returns null.
char *kb_ReadLine(FILE *f, char *buffer, int *n);

// 1 when a line beginning with id is found, the file then just after that line; the search
// runs from the current position to the end and then from the start up to where it began.
// 0 otherwise: the file is at the end of the line in which the search began (at the end of the
// file when it began at the start).
int kb_SetFilePosition(FILE *f, const char *id);
// The same searching forward only, comparing at most the first 1023 bytes of a line.
int kb_SetFilePositionNoRewind(FILE *f, const char *id);
// From the start of the file, finds each of the n identifiers after the previous one.
int kb_SetFilePositionBySection(FILE *f, int n, ...);

// 1 when the file f could hold a block of a x b x c numbers: each number takes at least one
// character and a separator, so a file of s bytes holds at most (s + 1) / 2 of them. Readers
// test every count they read with it before they allocate in proportion to the count, so a
// damaged count costs no more memory than the file itself. A factor below 1 allocates
// nothing (the constructors refuse such sizes): 1. A stream whose size cannot be learned
// (one that cannot be positioned, which the identifier search needs anyway) bounds nothing:
// 1. The position of f is kept.
int kb_FileCanHold(FILE *f, long long a, long long b = 1, long long c = 1);

// The fields of buffer as a new string array; null when buffer is null or holds no field.
void *kb_ParseDelimitedString(const char *buffer, char delimiter, int flag);
// The fields of the next line; null at the end of the file or when the line holds no field.
void *kb_ReadDelimitedLine(FILE *f, char delimiter, int flag);
// An array (kb_ArraySpecs) of the string arrays of every line that holds a field, read from f
// or, when f is null, from the named file; null when none or when the file cannot be opened
// (or is not a regular file).
void *kb_ReadDelimitedFile(FILE *f, const char *filename, char delimiter, int flag);
// Writes each string of a string array followed by the delimiter, then "\n"; 1 on success.
int kb_PrintDelimitedArray(FILE *f, void *array, char delimiter);

#endif
