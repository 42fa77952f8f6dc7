// Generic arrays: an ordinary pointer to element 0 of one contiguous block, with a hidden
// header in front of it holding the element specification and the element count. The
// specification tells how elements are constructed, copied, destroyed, printed and read, so one
// set of routines serves arrays of any element type; an array of arrays is a multidimensional
// array.
//
// Block layout on this machine (offset = KB_ARRAY_OFFSET = 16 for every ready specification):
//   [ specification pointer (8) | reserved (4) | count (4) ][ element 0 ][ element 1 ] ...
// The count is the int just before element 0, the specification pointer the aligned word before
// that. Read the count only through kb_DimA.
#ifndef MSV_ARRAYS_ARRAY_H
#define MSV_ARRAYS_ARRAY_H

#include <cstddef>
#include <cstdio>

#include "matrix/records.h"

// Bits of TElementSpecification::flag.
#define ELEMENT_PLAIN_COPY 1  // plain data, copied and initialised byte by byte
#define ELEMENT_POINTER 2     // elements are object pointers; destructor/print/read get the value
#define ELEMENT_ARRAY 4       // elements are generic arrays; initialisation recurses
#define ELEMENT_SPEC_OWNED 8  // the specification belongs to its array and is freed with it

typedef struct {
  int flag;
  int size;    // bytes per element
  int offset;  // bytes in front of element 0: covers the header, keeps element 0 aligned
  void (*destructor)(void *);
  void (*default_constructor)(void *);
  void *(*pointer_copy_constructor)(void *destination, void *source);
  int (*static_copy_constructor)(void *destination, void *source);
  int (*print_routine)(FILE *f, void *element, const char *format);
  int (*read_routine)(FILE *f, void *element);
} TElementSpecification;

// The header that lies immediately in front of element 0.
typedef struct {
  TElementSpecification *specs;
  int reserved;
  int dim;
} TArrayHeader;

#define KB_ARRAY_OFFSET 16
static_assert(sizeof(TArrayHeader) <= KB_ARRAY_OFFSET, "array header must fit in the offset");
static_assert(KB_ARRAY_OFFSET % alignof(std::max_align_t) == 0, "element 0 must be aligned");

inline TArrayHeader *kb_ArrayHeader(const void *a) {
  return reinterpret_cast<TArrayHeader *>(const_cast<char *>(static_cast<const char *>(a)) -
                                          sizeof(TArrayHeader));
}
// The element count of a generic array (a must not be null).
inline int kb_DimA(const void *a) { return kb_ArrayHeader(a)->dim; }
// The element specification of a generic array (a must not be null).
inline TElementSpecification *kb_ArraySpecification(const void *a) {
  return kb_ArrayHeader(a)->specs;
}

// 1 when two specifications describe the same element type (equal contents, even when they
// are different records); copies between arrays require this.
int kb_SameSpecification(const TElementSpecification *a, const TElementSpecification *b);
// 1 when every leaf array below a (a itself when its elements are not arrays) has a
// specification equal to type; null sub-arrays are passed over. 0 for a null a.
int kb_LeavesOfType(const void *a, const TElementSpecification *type);

// Ready specifications.
extern TElementSpecification kb_IntSpecs;
extern TElementSpecification kb_DoubleSpecs;
extern TElementSpecification kb_FloatSpecs;
extern TElementSpecification kb_CharSpecs;
extern TElementSpecification kb_StringSpecs;
extern TElementSpecification kb_ArraySpecs;
extern TElementSpecification kb_VectorSpecs;
extern TElementSpecification kb_MatrixSpecs;

// Creation and destruction. An owned specification (ELEMENT_SPEC_OWNED) passed to a creator is
// handed over to the array; should it already belong to a live array, the new array receives a
// copy of its own, so that no owned specification is shared or freed twice.
void *kb_CreateArray(TElementSpecification *specs, int dim);
void kb_FreeArray(void *a);
void *kb_CreateMultidimensionalArray(TElementSpecification *specs, int depth, int *dim);
void *kb_CreateMultidimensionalArrayList(TElementSpecification *specs, int depth, ...);
void *kb_CreateMultidimensionalArrayList_int(int depth, ...);
void *kb_CreateMultidimensionalArrayList_double(int depth, ...);
void *kb_CreateMultidimensionalArrayList_float(int depth, ...);
void *kb_CreateMultidimensionalArrayList_char(int depth, ...);
void *kb_CreateMultidimensionalArrayList_string(int depth, ...);
// A new owned specification for pointer elements (flag 10) with the given destructor; its
// arrays' elements start null. Null, with nothing recorded, when it cannot be allocated.
TElementSpecification *CreateArraySpecification_pointer(void (*destructor)(void *));

// Copying and initialising.
void *kb_CopyArray(void *d, void *s);
int kb_InitializeArray(void *a, void *x);
int kb_InitializeArray_int(void *a, int x);
int kb_InitializeArray_double(void *a, double x);
int kb_InitializeArray_float(void *a, float x);
int kb_InitializeArray_char(void *a, char x);
void *kb_InitializeArray_matrix(void *X, double y);
void *kb_InitializeArray_vector(void *x, double y);

// Printing and reading.
int kb_PrintArray(FILE *f, void *a, const char *format);
int kb_ReadArray(FILE *f, void *a);

// Element routines of the ready specifications; 1 on success, 0 on failure.
int kb_PrintInt(FILE *f, void *element, const char *format);
int kb_PrintDouble(FILE *f, void *element, const char *format);
int kb_PrintFloat(FILE *f, void *element, const char *format);
int kb_PrintChar(FILE *f, void *element, const char *format);
int kb_PrintString(FILE *f, void *element, const char *format);
int kb_ReadInt(FILE *f, void *element);
int kb_ReadDouble(FILE *f, void *element);
int kb_ReadFloat(FILE *f, void *element);
int kb_ReadChar(FILE *f, void *element);
int kb_CopyString(void *d, void *s);
void DefaultPointerConstructor(void *element);

// Kronecker products over arrays: X = Y[0] (x) Y[1] (x) ... (x) Y[m-1], first factor leftmost.
TMatrix MatrixTensor(TMatrix X, TMatrix *Y);
TVector VectorTensor(TVector x, TVector *y);

#endif
