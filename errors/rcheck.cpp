#include "errors/errors.h"

void __quil_rcheck_00(const char* source, int line) {
  errors::Set_Check_Message(errors::CONSTRAINT_ERROR, source, line, "access check failed");
  errors::Raise_Current();
}
