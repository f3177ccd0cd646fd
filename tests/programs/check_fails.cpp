// The demonstration with the step that links the cell to itself left out, so
// that the access check at its last step fails.
#include "demo/quendorpelmavistrok.h"
#include "errors/errors.h"
#include "textout/textout.h"

using demo::cell;
using demo::link;
using textout::Put;

void quendorpelmavistrok() {
  link mylink = nullptr;
  link anotherlink = nullptr;
  mylink = new (errors::Storage{__quil_malloc(sizeof(cell))}) cell;
  mylink->value = 0;
  Put(mylink->value);
  mylink->next = nullptr;
  mylink->value = 37;
  Put(mylink->value);
  anotherlink = mylink;
  Put(mylink->value);
  Put(anotherlink->value);
  anotherlink->value = 48;
  Put(mylink->value);
  Put(anotherlink->value);
  if (anotherlink->next == nullptr) __quil_rcheck_00("quendorpelmavistrok", 39);
  Put(anotherlink->next->value);
}
