// Creation, destruction, copying, initialisation, printing and reading of generic arrays,
// independent of the element type.
#include "arrays/array.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>

#include "error/error.h"

namespace {

// Owned specifications that currently belong to a live array. A second array created from
// one of them gets a copy of its own, so that each owned record is freed exactly once.
// Never destroyed, so that arrays freed during the program's exit still find it.
std::unordered_set<const TElementSpecification *> &OwnedInUse() {
  static auto *in_use = new std::unordered_set<const TElementSpecification *>;
  return *in_use;
}

bool IsOwned(const TElementSpecification *specs) {
  return (specs->flag & ELEMENT_SPEC_OWNED) != 0;
}

// The header must fit in front of element 0, element 0 must stay aligned for any type, and
// pointer elements must be pointers.
bool LayoutValid(const TElementSpecification *specs) {
  // The casts to int matter: sizeof yields an unsigned value, and comparing a negative offset with
  // it directly would turn the offset into a huge number that passes the test.
  if (specs->size < 1 || specs->offset < static_cast<int>(sizeof(TArrayHeader)) ||
      specs->offset % static_cast<int>(alignof(std::max_align_t)) != 0) {
    return false;
  }
  // PointerElement reads a whole void * at steps of size bytes, so any other size would make
  // neighbouring elements overlap or leave gaps between them.
  return !(specs->flag & ELEMENT_POINTER) || specs->size == static_cast<int>(sizeof(void *));
}

// Users hold the address of element 0, which lies offset bytes into the malloc block; only the
// address computed here may go to free. The offset is read through the array's specification, so
// that must still be alive.
char *Block(void *a) { return static_cast<char *>(a) - kb_ArraySpecification(a)->offset; }

char *ElementAddress(void *a, int i) {
  // The index is widened before the multiplication so that the product is not formed in int:
  // element 300000000 of size 8 lies 2400000000 bytes in, beyond the range of a 32-bit int.
  return static_cast<char *>(a) + static_cast<size_t>(i) * kb_ArraySpecification(a)->size;
}

void *&PointerElement(void *a, int i) { return *reinterpret_cast<void **>(ElementAddress(a, i)); }

// What destructors, printers and readers receive: the object pointer for pointer elements,
// the element's address otherwise.
void *ElementArgument(void *a, int i) {
  return (kb_ArraySpecification(a)->flag & ELEMENT_POINTER) ? PointerElement(a, i)
                                                             : ElementAddress(a, i);
}

// One pointer element becomes a copy of the object s: in place when the copy routine accepts
// the existing object, otherwise as a new object in place of the old one.
bool FullCopyAttempt(void **d, void *s, void *(*copy)(void *, void *),
                     void (*destructor)(void *)) {
  // A null source element makes the destination null too, after the object it held is destroyed,
  // so the copy has null entries in the same places as the source.
  if (s == nullptr) {
    if (*d != nullptr && destructor != nullptr) destructor(*d);
    *d = nullptr;
    return true;
  }
  if (*d == nullptr) {
    *d = copy(nullptr, s);
    return *d != nullptr;
  }
  if (copy(*d, s) != nullptr) return true;
  // The copy routine refused to work in place. The old object goes first, and if the fresh copy
  // then fails *d is null rather than dangling, so the array can still be freed.
  if (destructor != nullptr) destructor(*d);
  *d = copy(nullptr, s);
  return *d != nullptr;
}

// Whether kb_CopyArray can copy a, sub-arrays included, so that a copy that cannot succeed is
// refused before anything is created.
bool CanCopy(void *a) {
  const TElementSpecification *specs = kb_ArraySpecification(a);
  // The tests follow the order in which kb_CopyArray picks its method: plain bytes, then the
  // pointer copy routine, then the static one. A change to one order has to be made in the other.
  if (specs->flag & ELEMENT_PLAIN_COPY) return true;
  bool pointer_copy = (specs->flag & ELEMENT_POINTER) && specs->pointer_copy_constructor;
  if (!pointer_copy && specs->static_copy_constructor == nullptr) return false;
  if (specs->flag & ELEMENT_ARRAY) {
    for (int i = kb_DimA(a) - 1; i >= 0; i--) {
      void *sub = PointerElement(a, i);
      // Null sub-arrays are no obstacle, since a null element is copied as null.
      if (sub != nullptr && !CanCopy(sub)) return false;
    }
  }
  return true;
}

// offset + dim*size in size_t; false on overflow.
bool BlockBytes(const TElementSpecification *specs, int dim, size_t *bytes) {
  size_t size = static_cast<size_t>(specs->size);
  size_t count = static_cast<size_t>(dim);
  size_t offset = static_cast<size_t>(specs->offset);
  // Written as a division because offset + count * size could wrap around before it was compared.
  // kb_CreateArray has already checked that dim and size are at least 1 and that offset is
  // positive, so the casts keep their values and the divisor is not zero.
  if (count > (SIZE_MAX - offset) / size) return false;
  *bytes = offset + count * size;
  return true;
}

void *CreateFromList(TElementSpecification *specs, int depth, va_list ap) {
  // With depth below 1 this stays null and no arguments are read; kb_CreateMultidimensionalArray
  // tests depth before dim and reports ERR_ARGUMENT.
  int *dim = nullptr;
  if (depth >= 1) {
    dim = static_cast<int *>(std::malloc(static_cast<size_t>(depth) * sizeof(int)));
    if (dim == nullptr) return nullptr;
    // Each dimension is fetched as an int, so callers must pass ints; a size_t or long argument
    // does not match what va_arg reads.
    for (int i = 0; i < depth; i++) dim[i] = va_arg(ap, int);
  }
  void *a = kb_CreateMultidimensionalArray(specs, depth, dim);
  std::free(dim);
  return a;
}

}  // namespace

int kb_SameSpecification(const TElementSpecification *a, const TElementSpecification *b) {
  if (a == b) return 1;
  if (a == nullptr || b == nullptr) return 0;
  // Compared field by field because a second array made from an owned specification carries its
  // own copy of the record: equal types can sit at different addresses.
  return a->flag == b->flag && a->size == b->size && a->offset == b->offset &&
         a->destructor == b->destructor && a->default_constructor == b->default_constructor &&
         a->pointer_copy_constructor == b->pointer_copy_constructor &&
         a->static_copy_constructor == b->static_copy_constructor &&
         a->print_routine == b->print_routine && a->read_routine == b->read_routine;
}

int kb_LeavesOfType(const void *a, const TElementSpecification *type) {
  if (a == nullptr) return 0;
  const TElementSpecification *specs = kb_ArraySpecification(a);
  if (!(specs->flag & ELEMENT_ARRAY)) return kb_SameSpecification(specs, type);
  void *const *elements = static_cast<void *const *>(a);
  for (int i = kb_DimA(a) - 1; i >= 0; i--) {
    // Null sub-arrays are skipped, so an array of arrays whose elements are all null matches every
    // type.
    if (elements[i] != nullptr && !kb_LeavesOfType(elements[i], type)) return 0;
  }
  return 1;
}

void *kb_CreateArray(TElementSpecification *specs, int dim) {
  if (specs == nullptr) {
    kb_Error(ERR_NULL_POINTER);
    return nullptr;
  }
  if (dim < 1 || !LayoutValid(specs)) {
    kb_Error(ERR_ARGUMENT);
    return nullptr;
  }
  size_t bytes;
  if (!BlockBytes(specs, dim, &bytes)) {
    kb_Error(ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  TElementSpecification *own = specs;
  // The first live array takes the caller's owned record itself; while that array lives, each
  // further one gets a malloc'd copy, which kb_FreeArray releases with it.
  if (IsOwned(specs) && OwnedInUse().count(specs) != 0) {
    own = static_cast<TElementSpecification *>(std::malloc(sizeof(TElementSpecification)));
    if (own == nullptr) {
      kb_Error(ERR_OUT_OF_MEMORY);
      return nullptr;
    }
    *own = *specs;
  }
  char *block = static_cast<char *>(std::malloc(bytes));
  bool registered = true;
  if (block != nullptr && IsOwned(own)) {
    try {
      OwnedInUse().insert(own);
    } catch (const std::bad_alloc &) {
      registered = false;
    }
  }
  if (block == nullptr || !registered) {
    // Only a copy made above is released here. On failure the caller's own record is neither freed
    // nor registered, so it still belongs to the caller.
    std::free(block);
    if (own != specs) std::free(own);
    kb_Error(ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  void *a = block + specs->offset;
  TArrayHeader *header = kb_ArrayHeader(a);
  header->specs = own;
  header->reserved = 0;
  header->dim = dim;
  if (own->default_constructor != nullptr) {
    for (int i = dim - 1; i >= 0; i--) own->default_constructor(ElementAddress(a, i));
  } else if (own->flag & ELEMENT_POINTER) {
    // Pointer elements without a constructor start null, so that freeing an array whose
    // creator stopped half way never passes an unset pointer to the destructor.
    for (int i = dim - 1; i >= 0; i--) PointerElement(a, i) = nullptr;
  }
  return a;
}

void kb_FreeArray(void *a) {
  if (a == nullptr) return;
  TElementSpecification *specs = kb_ArraySpecification(a);
  if (specs->destructor != nullptr) {
    for (int i = kb_DimA(a) - 1; i >= 0; i--) specs->destructor(ElementArgument(a, i));
  }
  // The block address has to be worked out before the specification is freed, because Block reads
  // the offset from it.
  char *block = Block(a);
  if (IsOwned(specs)) {
    // The record leaves the set before its memory is released; a stale entry would make a later
    // specification at the same address look as if it were in use.
    OwnedInUse().erase(specs);
    std::free(specs);
  }
  std::free(block);
}

void *kb_CreateMultidimensionalArray(TElementSpecification *specs, int depth, int *dim) {
  if (depth < 1) {
    kb_Error(ERR_ARGUMENT);
    return nullptr;
  }
  if (dim == nullptr) {
    kb_Error(ERR_NULL_POINTER);
    return nullptr;
  }
  // The last dimension holds the real elements and the outer ones hold arrays. Depth 3 with
  // dimensions 2, 3, 4 gives an array of 2 arrays, each of 3 arrays, each of 4 elements of type
  // specs.
  if (depth == 1) return kb_CreateArray(specs, dim[0]);
  void *a = kb_CreateArray(&kb_ArraySpecs, dim[0]);
  if (a == nullptr) return nullptr;
  for (int i = dim[0] - 1; i >= 0; i--) {
    void *sub = kb_CreateMultidimensionalArray(specs, depth - 1, dim + 1);
    if (sub == nullptr) {
      kb_FreeArray(a);
      return nullptr;
    }
    PointerElement(a, i) = sub;
  }
  return a;
}

void *kb_CreateMultidimensionalArrayList(TElementSpecification *specs, int depth, ...) {
  va_list ap;
  va_start(ap, depth);
  void *a = CreateFromList(specs, depth, ap);
  va_end(ap);
  return a;
}

// A variadic function cannot pass its arguments on to another one as they are, so each typed form
// opens its own va_list and hands it to CreateFromList.
#define KB_LIST_CREATOR(suffix, specs)                          \
  void *kb_CreateMultidimensionalArrayList_##suffix(int depth, ...) { \
    va_list ap;                                                 \
    va_start(ap, depth);                                        \
    void *a = CreateFromList(&specs, depth, ap);                \
    va_end(ap);                                                 \
    return a;                                                   \
  }
KB_LIST_CREATOR(int, kb_IntSpecs)
KB_LIST_CREATOR(double, kb_DoubleSpecs)
KB_LIST_CREATOR(float, kb_FloatSpecs)
KB_LIST_CREATOR(char, kb_CharSpecs)
KB_LIST_CREATOR(string, kb_StringSpecs)
#undef KB_LIST_CREATOR

TElementSpecification *CreateArraySpecification_pointer(void (*destructor)(void *)) {
  // The record is owned: the array created from it frees it, and a caller that never creates one
  // must free it. Without copy, print and read routines, kb_CopyArray returns null for such an
  // array, and kb_PrintArray and kb_ReadArray return 0.
  TElementSpecification *specs =
      static_cast<TElementSpecification *>(std::malloc(sizeof(TElementSpecification)));
  if (specs == nullptr) return nullptr;
  *specs = TElementSpecification{ELEMENT_POINTER | ELEMENT_SPEC_OWNED,
                                 static_cast<int>(sizeof(void *)),
                                 KB_ARRAY_OFFSET,
                                 destructor,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return specs;
}

void *kb_CopyArray(void *d, void *s) {
  if (s == nullptr) return nullptr;
  if (d == s) return d;
  TElementSpecification *specs = kb_ArraySpecification(s);
  int dim = kb_DimA(s);
  if (!CanCopy(s)) return nullptr;
  bool created = d == nullptr;
  if (created) {
    // If s has an owned specification it is already in use by s, so kb_CreateArray gives the new
    // array a copy of the record.
    d = kb_CreateArray(specs, dim);
    if (d == nullptr) return nullptr;
  } else if (kb_DimA(d) != dim || !kb_SameSpecification(kb_ArraySpecification(d), specs)) {
    return nullptr;
  }
  bool ok = true;
  if (specs->flag & ELEMENT_PLAIN_COPY) {
    std::memcpy(d, s, static_cast<size_t>(dim) * static_cast<size_t>(specs->size));
  } else if ((specs->flag & ELEMENT_POINTER) && specs->pointer_copy_constructor) {
    void (*destructor)(void *) = kb_ArraySpecification(d)->destructor;
    for (int i = dim - 1; ok && i >= 0; i--) {
      ok = FullCopyAttempt(&PointerElement(d, i), PointerElement(s, i),
                           specs->pointer_copy_constructor, destructor);
    }
  } else {
    for (int i = dim - 1; ok && i >= 0; i--) {
      ok = specs->static_copy_constructor(ElementAddress(d, i), ElementAddress(s, i)) != 0;
    }
  }
  if (ok) return d;
  // Only an array created here is freed. A destination supplied by the caller stays the caller's,
  // and since the loops run from the last element down, its higher elements may already hold new
  // values.
  if (created) kb_FreeArray(d);
  return nullptr;
}

int kb_InitializeArray(void *a, void *x) {
  if (a == nullptr) return 0;
  TElementSpecification *specs = kb_ArraySpecification(a);
  int dim = kb_DimA(a);
  // Tested before the pointer case so that x reaches the leaves instead of replacing the
  // sub-arrays themselves. A null sub-array makes the whole call return 0.
  if (specs->flag & ELEMENT_ARRAY) {
    for (int i = dim - 1; i >= 0; i--) {
      if (!kb_InitializeArray(PointerElement(a, i), x)) return 0;
    }
  } else if (specs->flag & ELEMENT_PLAIN_COPY) {
    if (x == nullptr) return 0;
    for (int i = dim - 1; i >= 0; i--) {
      std::memcpy(ElementAddress(a, i), x, static_cast<size_t>(specs->size));
    }
  } else if ((specs->flag & ELEMENT_POINTER) && specs->pointer_copy_constructor) {
    for (int i = dim - 1; i >= 0; i--) {
      // A null x is valid here and clears every element, whereas plain elements refuse it because
      // there would be no bytes to copy.
      if (!FullCopyAttempt(&PointerElement(a, i), x, specs->pointer_copy_constructor,
                           specs->destructor)) {
        return 0;
      }
    }
  } else if (specs->static_copy_constructor) {
    for (int i = dim - 1; i >= 0; i--) {
      if (!specs->static_copy_constructor(ElementAddress(a, i), x)) return 0;
    }
  } else {
    return 0;
  }
  return 1;
}

// The typed forms take the value as an element of their own type only: an array whose leaves
// hold another type is refused with 0 and left unchanged.
#define KB_TYPED_INITIALIZER(suffix, type, specs)           \
  int kb_InitializeArray_##suffix(void *a, type x) {        \
    if (!kb_LeavesOfType(a, &specs)) return 0;              \
    return kb_InitializeArray(a, &x);                       \
  }
// The leaf check protects the copy by size: an int value given to an array of doubles would
// otherwise have 8 bytes read from a 4-byte variable.
KB_TYPED_INITIALIZER(int, int, kb_IntSpecs)
KB_TYPED_INITIALIZER(double, double, kb_DoubleSpecs)
KB_TYPED_INITIALIZER(float, float, kb_FloatSpecs)
KB_TYPED_INITIALIZER(char, char, kb_CharSpecs)
#undef KB_TYPED_INITIALIZER

int kb_PrintArray(FILE *f, void *a, const char *format) {
  if (f == nullptr || a == nullptr) return 0;
  TElementSpecification *specs = kb_ArraySpecification(a);
  if (specs->print_routine == nullptr) return 0;
  int dim = kb_DimA(a);
  // Runs upwards, unlike the loops that create, copy and free, because the order of the elements
  // in the file is visible; kb_ReadArray fills them in the same order.
  for (int i = 0; i < dim; i++) {
    if (!specs->print_routine(f, ElementArgument(a, i), format)) return 0;
  }
  return std::fputc('\n', f) != EOF;
}

int kb_ReadArray(FILE *f, void *a) {
  if (f == nullptr || a == nullptr) return 0;
  TElementSpecification *specs = kb_ArraySpecification(a);
  if (specs->read_routine == nullptr) return 0;
  int dim = kb_DimA(a);
  for (int i = 0; i < dim; i++) {
    // A failed read stops at once, and the elements before it keep the values already read.
    if (!specs->read_routine(f, ElementArgument(a, i))) return 0;
  }
  return 1;
}
