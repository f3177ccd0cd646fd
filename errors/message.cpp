/*
 * Resets and fills the one shared current_error; Begin_Error comes first, since appending
 * continues at msg_length.
 */
#include "errors/errors.h"

namespace errors {

void Begin_Error(const Identity& id) {
  current_error.id = &id;
  current_error.msg_length = 0;
  current_error.num_tracebacks = 0;
}

void Append_To_Message(std::string_view text) {
  for (char c : text) {
    if (current_error.msg_length == Max_Message_Length) return;
    current_error.msg[current_error.msg_length++] = c;
  }
}

} // namespace errors
