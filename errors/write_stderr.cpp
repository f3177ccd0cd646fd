/*
 * Writes text to standard error by character, dropping carriage returns, so CR LF is passed on as
 * LF.
 */
#include "errors/errors.h"
#include "platform/platform.h"

namespace errors {

void Write_Stderr(Text text) {
  platform::Stream* stream = platform::Standard_Error();
  for (char c : text)
    if (c != '\r') platform::Write_Char(stream, c);
}

} // namespace errors
