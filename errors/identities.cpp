/*
 * Defines the error identities and keeps a table of those registered, filled in order and read
 * back by index.
 */
#include "errors/errors.h"

namespace errors {

const Identity _ABORT_SIGNAL = {"_ABORT_SIGNAL"};
const Identity TASKING_ERROR = {"TASKING_ERROR"};
const Identity STORAGE_ERROR = {"STORAGE_ERROR"};
const Identity PROGRAM_ERROR = {"PROGRAM_ERROR"};
const Identity NUMERIC_ERROR = {"NUMERIC_ERROR"};
const Identity CONSTRAINT_ERROR = {"CONSTRAINT_ERROR"};
const Identity STATUS_ERROR = {"KEB.IO_EXCEPTIONS.STATUS_ERROR"};
const Identity MODE_ERROR = {"KEB.IO_EXCEPTIONS.MODE_ERROR"};
const Identity NAME_ERROR = {"KEB.IO_EXCEPTIONS.NAME_ERROR"};
const Identity USE_ERROR = {"KEB.IO_EXCEPTIONS.USE_ERROR"};
const Identity DEVICE_ERROR = {"KEB.IO_EXCEPTIONS.DEVICE_ERROR"};
const Identity END_ERROR = {"KEB.IO_EXCEPTIONS.END_ERROR"};
const Identity DATA_ERROR = {"KEB.IO_EXCEPTIONS.DATA_ERROR"};
const Identity LAYOUT_ERROR = {"KEB.IO_EXCEPTIONS.LAYOUT_ERROR"};
const Identity TAG_ERROR = {"KEB.TAGS.TAG_ERROR"};

namespace {
// Holds addresses, not copies, so a registered identity must outlive its entry.
const Identity* table[16];
int count;
} // namespace

void Clear_Identity_Table() {
  // Old pointers stay in their slots but now lie beyond count, so Registered_Identity no longer
  // gives them out.
  count = 0;
}

void Register_Identity(const Identity& id) {
  // Once all 16 slots are taken, a further identity is dropped silently; one registered twice
  // takes two slots.
  if (count < static_cast<int>(sizeof table / sizeof table[0])) table[count++] = &id;
}

int Registered_Identity_Count() {
  return count;
}

const Identity* Registered_Identity(int index) {
  // Valid indexes run from 0 to count - 1.
  return index >= 0 && index < count ? table[index] : nullptr;
}

} // namespace errors
