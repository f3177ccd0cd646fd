/*
 * Builds the text of a failed check in current_error, piece by piece, then hands control to
 * Raise_Current, which does not return.
 */
#include "errors/errors.h"

namespace errors {

void Set_Check_Message(const Identity& id, const char* source, int line, const char* check) {
  Begin_Error(id);
  Append_To_Message(source);
  if (line > 0) {
    char digits[11] = {':'};
    int count = 1;
    for (int rest = line; rest > 0; rest /= 10)
      ++count;
    for (int rest = line, at = count - 1; rest > 0; rest /= 10)
      digits[at--] = static_cast<char>('0' + rest % 10);
    // The line goes in whole or not at all.
    if (current_error.msg_length + count <= Max_Message_Length)
      Append_To_Message({digits, static_cast<size_t>(count)});
  }
  // Two free characters are the least that holds the blank and a start of the check.
  if (check != nullptr && current_error.msg_length <= Max_Message_Length - 2) {
    Append_To_Message(" ");
    Append_To_Message(check);
  }
}

void Raise_At(const Identity& id, const char* source, int line, const char* check) {
  Set_Check_Message(id, source, line, check);
  Raise_Current({.kind = Origin::Kind::Check, .source = source, .line = line});
}

void Raise_Located(const Identity& id, const char* source, int line, const Origin& origin) {
  Set_Check_Message(id, source, line, nullptr);
  Raise_Current(origin);
}

} // namespace errors
