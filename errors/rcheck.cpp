/*
 * Turns a failed access check in compiled code into a raised CONSTRAINT_ERROR.
 */
#include "errors/errors.h"

void __quil_rcheck_00(const char* source, int line) {
  errors::Raise_At(errors::CONSTRAINT_ERROR, source, line, "access check failed");
}
