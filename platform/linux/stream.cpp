#include "platform/platform.h"

#include <errno.h>
#include <unistd.h>

namespace platform {

struct Stream {
  int fd;
};

namespace {
Stream standard_streams[3] = {{STDIN_FILENO}, {STDOUT_FILENO}, {STDERR_FILENO}};
}

Stream* Standard_Input() {
  return &standard_streams[0];
}
Stream* Standard_Output() {
  return &standard_streams[1];
}
Stream* Standard_Error() {
  return &standard_streams[2];
}

bool Write_Block(Stream* stream, const char* data, size_t length) {
  while (length > 0) {
    ssize_t written = write(stream->fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

int Write_Char(Stream* stream, char c) {
  return Write_Block(stream, &c, 1) ? static_cast<unsigned char>(c) : End_Of_File;
}

// These streams hold no buffer, so there is nothing to switch off.
void Set_Unbuffered(Stream*) {}

} // namespace platform
