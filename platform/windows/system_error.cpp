#include "platform/platform.h"

#include <windows.h>

namespace platform {

namespace {

// The errors that a write to a console, a file or a pipe gives, by the names
// a developer looks them up by.
const char* Name(DWORD number) {
  switch (number) {
  case ERROR_ACCESS_DENIED:
    return "ERROR_ACCESS_DENIED";
  case ERROR_INVALID_HANDLE:
    return "ERROR_INVALID_HANDLE";
  case ERROR_NOT_ENOUGH_MEMORY:
    return "ERROR_NOT_ENOUGH_MEMORY";
  case ERROR_WRITE_FAULT:
    return "ERROR_WRITE_FAULT";
  case ERROR_GEN_FAILURE:
    return "ERROR_GEN_FAILURE";
  case ERROR_HANDLE_DISK_FULL:
    return "ERROR_HANDLE_DISK_FULL";
  case ERROR_INVALID_PARAMETER:
    return "ERROR_INVALID_PARAMETER";
  case ERROR_BROKEN_PIPE:
    return "ERROR_BROKEN_PIPE";
  case ERROR_DISK_FULL:
    return "ERROR_DISK_FULL";
  case ERROR_NO_DATA:
    return "ERROR_NO_DATA";
  case ERROR_PIPE_NOT_CONNECTED:
    return "ERROR_PIPE_NOT_CONNECTED";
  case ERROR_OPERATION_ABORTED:
    return "ERROR_OPERATION_ABORTED";
  default:
    return nullptr;
  }
}

} // namespace

System_Error Last_System_Error() {
  DWORD number = GetLastError();
  return {static_cast<int>(number), Name(number)};
}

} // namespace platform
