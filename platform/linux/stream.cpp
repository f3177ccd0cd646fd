#include "platform/platform.h"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace platform {

struct Stream {
  int fd;
};

namespace {

Stream standard_streams[3] = {{STDIN_FILENO}, {STDOUT_FILENO}, {STDERR_FILENO}};

int write_error;
long long wait_left_ms = Wait_Budget_Ms;

// -1 where the clock cannot be read.
long long Now_Ms() {
  timespec now;
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return -1;
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits for room, out of what is left of the run's budget. A wait that the
// clock cannot measure is taken to have spent all of it. Kept out of the
// writes themselves, which a complete run makes eight times and never waits.
[[gnu::noinline]] bool Became_Writable(int fd) {
  if (wait_left_ms <= 0) return false;
  pollfd ready = {fd, POLLOUT, 0};
  const long long start = Now_Ms();
  const int answer = poll(&ready, 1, static_cast<int>(wait_left_ms));
  const long long end = Now_Ms();
  wait_left_ms = answer == 0 || start < 0 || end < 0 ? 0 : wait_left_ms - (end - start);
  return answer != 0; // an interrupted wait tries again
}

// Linux gives one number to a stream that would block, under both names.
static_assert(EAGAIN == EWOULDBLOCK);

// In each of its callers, so that no write of a complete run pays a call more.
// What the system took stays taken, and only the rest is written again.
[[gnu::always_inline]] inline bool Write_All(int fd, const char* data, size_t length) {
  int stalls = 0;
  while (length > 0) {
    ssize_t written = write(fd, data, length);
    if (written > 0) {
      data += written;
      length -= static_cast<size_t>(written);
      stalls = 0;
      continue;
    }
    write_error = written == 0 ? 0 : errno;
    if (written == 0 || ++stalls == Max_Stalls) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN || !Became_Writable(fd)) return false;
  }
  return true;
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
  return Write_All(stream->fd, data, length);
}

int Write_Char(Stream* stream, char c) {
  return Write_All(stream->fd, &c, 1) ? static_cast<unsigned char>(c) : End_Of_File;
}

int Write_Error() {
  return write_error;
}

// These streams hold no buffer, so there is nothing to switch off.
void Set_Unbuffered(Stream*) {}

} // namespace platform
