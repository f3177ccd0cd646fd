#include "errors/errors.h"

namespace errors {

void Set_Check_Message(const Identity& id, const char* source, int line, const char* check) {
  current_error.id = &id;
  current_error.num_tracebacks = 0;
  char* msg = current_error.msg;
  int length = 0;
  for (const char* p = source; *p != '\0' && length < Max_Message_Length; ++p)
    msg[length++] = *p;

  if (line > 0) {
    char digits[10];
    int count = 0;
    for (int rest = line; rest > 0; rest /= 10)
      digits[count++] = static_cast<char>('0' + rest % 10);
    if (length <= Max_Message_Length - (count + 1)) {
      msg[length++] = ':';
      while (count > 0)
        msg[length++] = digits[--count];
    }
  }

  if (check != nullptr && length <= Max_Message_Length - 2) {
    msg[length++] = ' ';
    for (const char* p = check; *p != '\0' && length < Max_Message_Length; ++p)
      msg[length++] = *p;
  }
  current_error.msg_length = length;
}

} // namespace errors
