#include "errors/errors.h"

namespace errors {

Occurrence current_error;

void Raise_With_Text(const Identity& id, std::string_view text) {
  Begin_Error(id);
  Append_To_Message(text);
  Raise_Current();
}

} // namespace errors
