#include "platform/full_stream.h"
#include "platform/platform.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

struct Stream {
  int fd;
};

namespace {

Stream standard_streams[3] = {{STDIN_FILENO}, {STDOUT_FILENO}, {STDERR_FILENO}};

enum class When_Full { Fail, Wait };

bool Became_Writable(int fd) {
  pollfd ready = {fd, POLLOUT, 0};
  return poll(&ready, 1, full_wait_ms) != 0; // an interrupted wait tries again
}

bool Write_All(int fd, const char* data, size_t length, When_Full when_full) {
  int stalls = 0;
  while (length > 0) {
    ssize_t written = write(fd, data, length);
    if (written > 0) {
      data += written;
      length -= static_cast<size_t>(written);
      stalls = 0;
      continue;
    }
    if (written == 0 || ++stalls == max_stalls) return false;
    bool full = errno == EAGAIN || errno == EWOULDBLOCK;
    if (errno != EINTR && !(full && when_full == When_Full::Wait && Became_Writable(fd)))
      return false;
  }
  return true;
}

int Put_Char(Stream* stream, char c, When_Full when_full) {
  return Write_All(stream->fd, &c, 1, when_full) ? static_cast<unsigned char>(c) : End_Of_File;
}

} // namespace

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
  return Write_All(stream->fd, data, length, When_Full::Fail);
}

int Write_Char(Stream* stream, char c) {
  return Put_Char(stream, c, When_Full::Fail);
}

int Write_Char_Waiting(Stream* stream, char c) {
  return Put_Char(stream, c, When_Full::Wait);
}

// These streams hold no buffer, so there is nothing to switch off.
void Set_Unbuffered(Stream*) {}

} // namespace platform
