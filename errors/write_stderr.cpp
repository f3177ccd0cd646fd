#include "errors/errors.h"
#include "platform/platform.h"

namespace errors {

bool Write_Stderr(Text text) {
  platform::Stream* stream = platform::Standard_Error();
  // NOLINTNEXTLINE(readability-use-anyofallof): the run-time links no C++ library
  for (char c : text)
    if (c != '\r' && platform::Write_Char_Waiting(stream, c) == platform::End_Of_File) return false;
  return true;
}

} // namespace errors
