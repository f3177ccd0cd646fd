// Built with exceptions, unlike the run-time: a throw here goes through the
// system's own exception dispatch where the system has one.
#include "tests/programs/caught_exception.h"

namespace programs {

namespace {
[[gnu::noinline]] void Throw(int value) {
  throw value;
}
} // namespace

int Thrown_And_Caught(int value) {
  try {
    Throw(value);
  } catch (int caught) {
    return caught;
  }
  return 0;
}

} // namespace programs
