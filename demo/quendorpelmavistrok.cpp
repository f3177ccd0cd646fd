#include "demo/quendorpelmavistrok.h"

#include "errors/errors.h"
#include "textout/textout.h"

// Debian's valgrind package ships this header; builds without it lose only the
// mark below, which does nothing outside valgrind anyway.
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#else
#define VALGRIND_MAKE_MEM_DEFINED(address, length) ((void)(address), (void)(length))
#endif

using demo::cell;
using demo::link;
using textout::Put;

namespace {

// The first field shows whatever the new cell's storage holds. The empty
// assembly tells the compiler that the storage may have been written, so the
// value is loaded from memory as one plain 32-bit number, rather than treated
// as undefined and folded into something else.
//
// Reading the unset field is what this field is for, so memcheck is told that
// these four bytes, and nothing else of the cell, are meant to be read as they
// are.
int32_t Unset_Value(const cell& c) {
  VALGRIND_MAKE_MEM_DEFINED(&c.value, sizeof c.value);
  asm volatile("" : : "r"(&c) : "memory");
  return c.value;
}

// A failed check is named as the system's compiler names it in the code it
// compiles: by the source unit and the line of that unit's source at which the
// check stands. In the demonstration's source, in the system's own language,
// the guarded follow of anotherlink's next is at line 39, and every report of
// it says so, whichever line of this file the call stands on.
constexpr int guarded_follow_line = 39;

} // namespace

void quendorpelmavistrok() {
  link mylink = nullptr;
  link anotherlink = nullptr;

  mylink = new (errors::Storage{__quil_malloc(sizeof(cell))}) cell;
  Put(Unset_Value(*mylink));
  mylink->next = nullptr;
  mylink->value = 37;
  Put(mylink->value);
  anotherlink = mylink;
  Put(mylink->value);
  Put(anotherlink->value);
  anotherlink->value = 48;
  mylink->next = anotherlink;
  Put(mylink->value);
  Put(anotherlink->value);
  if (anotherlink->next == nullptr) __quil_rcheck_00("quendorpelmavistrok", guarded_follow_line);
  Put(anotherlink->next->value);
}
