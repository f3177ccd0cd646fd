#include "platform/platform.h"

#include <errno.h>

namespace platform {

namespace {

// The errors that a write or the calls around it give, by the names a
// developer looks them up by.
const char* Name(int number) {
  switch (number) {
  case EPERM:
    return "EPERM";
  case EINTR:
    return "EINTR";
  case EIO:
    return "EIO";
  case ENXIO:
    return "ENXIO";
  case EBADF:
    return "EBADF";
  case EAGAIN:
    return "EAGAIN";
  case ENOMEM:
    return "ENOMEM";
  case EACCES:
    return "EACCES";
  case EFAULT:
    return "EFAULT";
  case EINVAL:
    return "EINVAL";
  case EFBIG:
    return "EFBIG";
  case ENOSPC:
    return "ENOSPC";
  case EROFS:
    return "EROFS";
  case EPIPE:
    return "EPIPE";
  case ENOSYS:
    return "ENOSYS";
  case ECONNRESET:
    return "ECONNRESET";
  case EDQUOT:
    return "EDQUOT";
  default:
    return nullptr;
  }
}

} // namespace

System_Error Last_System_Error() {
  return {errno, Name(errno)};
}

} // namespace platform
