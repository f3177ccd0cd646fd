#include "errors/errors.h"
#include "platform/platform.h"

namespace errors {

bool Write_Stderr(std::string_view text) {
  platform::Stream* stream = platform::Standard_Error();
  for (char c : text)
    if (c != '\r' && platform::Write_Char_Waiting(stream, c) == platform::End_Of_File) return false;
  return true;
}

} // namespace errors
