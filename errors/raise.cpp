#include "errors/errors.h"

namespace errors {

Occurrence current_error;

void Raise_With_Text(const Identity& id, Text text) {
  current_error.id = &id;
  current_error.num_tracebacks = 0;
  int length = 0;
  for (char c : text) {
    if (length == Max_Message_Length) break;
    current_error.msg[length++] = c;
  }
  current_error.msg_length = length;
  Raise_Current();
}

} // namespace errors
