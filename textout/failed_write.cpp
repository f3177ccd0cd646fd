/*
 * Pairs the file's stream with the platform's write error, for the caller to raise.
 */
#include "platform/platform.h"
#include "textout/textout.h"

namespace textout {

errors::Origin Failed_Write(const Text_File& file) {
  return {.kind = errors::Origin::Kind::Write,
          .stream = file.stream,
          .system_error = platform::Write_Error()};
}

} // namespace textout
