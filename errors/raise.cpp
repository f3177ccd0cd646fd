/*
 * Holds the process's current error and raises it with a ready text.
 */
#include "errors/errors.h"

namespace errors {

Occurrence current_error;

void Raise_With_Text(const Identity& id, Text text, const Origin& origin) {
  Begin_Error(id);
  Append_To_Message(text);
  Raise_Current(origin);
}

} // namespace errors
