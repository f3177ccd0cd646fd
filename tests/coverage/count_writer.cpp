// Linked into each program of the coverage build, and into nothing else: it
// hands the counts of the run-time's instrumented code over to the leg. The
// tests judge every byte the programs write and every call they make, so the
// counts go where no test looks, by calls (openat, prlimit64, pwrite64,
// close) that the program makes, if at all, only before them.
//
// The counts are turned into gcda streams by count_streams.cpp and written,
// whole, to a new file in the leg's folder each time, which
// tests/coverage/merge_counts.py adds up. Windows has a writer of its own
// (windows/count_writer.cpp).
#include "tests/coverage/count_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" [[noreturn]] void __real__exit(int status);
extern "C" int __real_kill(pid_t process, int signal);
extern "C" int __real_sigaction(int signal, const struct sigaction* action, struct sigaction* old);

// A 32-bit target's libgcov is built for its glibc, with 64-bit file
// offsets, and the object that holds __gcov_info_to_gcda also holds the
// opening of gcda files, which calls glibc's name for fcntl. musl's fcntl
// takes the same commands and the same lock, as its system call does. The
// writer never opens a file that way: this only lets the programs link.
#if __SIZEOF_LONG__ == 4
extern "C" [[gnu::weak]] int fcntl64(int file, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  long argument = va_arg(arguments, long);
  va_end(arguments);
  return fcntl(file, command, argument);
}
#endif

namespace {

// A name that no other file of the run or of another run takes: the random
// bytes that the kernel gives every process, and how many files the run has
// written before. No call of its own, so that the open below is the
// writer's first, the one by which the tests know the writer's calls.
void Run_Name(char* name) {
  static const char digits[] = "0123456789abcdef";
  static unsigned char files = 0;
  const auto* random = reinterpret_cast<const unsigned char*>(getauxval(AT_RANDOM));
  for (int i = 0; i < 16; ++i) {
    unsigned char byte = random != nullptr ? random[i] : 0;
    if (i == 15) byte = static_cast<unsigned char>(byte + files++);
    name[2 * i] = digits[byte >> 4];
    name[2 * i + 1] = digits[byte & 15];
  }
  name[32] = '\0';
}

// Raises a limit that a hostile start lowered as far as the hard limit lets,
// and puts it back as it was once the counts are written, for a run that goes
// on.
struct Raised {
  int resource;
  rlimit before;
  bool raised = false;
  explicit Raised(int resource) : resource(resource) {
    if (getrlimit(resource, &before) != 0 || before.rlim_cur == before.rlim_max) return;
    rlimit limit = before;
    limit.rlim_cur = limit.rlim_max;
    raised = setrlimit(resource, &limit) == 0;
  }
  ~Raised() {
    if (raised) setrlimit(resource, &before);
  }
};

long Open(const char* path) {
  return syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

void Write_Streams(const char* streams, unsigned used) {
  char path[] = QUIL_COUNTS_FOLDER "/0123456789abcdef0123456789abcdef";
  Run_Name(path + sizeof path - 33);
  long file = Open(path);
  if (file < 0 && errno == EMFILE) {
    Raised descriptors(RLIMIT_NOFILE);
    file = Open(path);
  }
  if (file < 0) return;
  Raised file_size(RLIMIT_FSIZE);
  for (unsigned at = 0, tries = 0; at < used && tries < 100; ++tries) {
    // The C library's, which passes the offset as each processor's system
    // call takes it (two registers, aligned, on 32-bit Arm).
    long wrote = pwrite(static_cast<int>(file), streams + at, used - at, static_cast<off_t>(at));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    at += static_cast<unsigned>(wrote);
  }
  syscall(SYS_close, file);
}

} // namespace

// Leaves errno as it found it, for a run that goes on.
void coverage::Write_Counts() {
  const int error = errno;
  unsigned length = 0;
  if (const char* streams = coverage::Count_Streams(length)) Write_Streams(streams, length);
  errno = error;
}

// The coverage build's link sends these calls here first (--wrap): _exit,
// by which the programs end at once where a report has been written, and
// kill, by which a program sends itself a signal that may end it before any
// exit. A run that goes on after either writes its counts again as it ends,
// those before it twice: a count may be more than the times its code ran,
// never 0 where it ran.
extern "C" [[noreturn]] void __wrap__exit(int status) {
  coverage::Write_Counts();
  __real__exit(status);
}

extern "C" int __wrap_kill(pid_t process, int signal) {
  coverage::Write_Counts();
  return __real_kill(process, signal);
}

// And sigaction, by which a program gives a signal its usual effect back
// just before that effect may end it: a fault retried, that signal sent.
extern "C" int __wrap_sigaction(int signal, const struct sigaction* action, struct sigaction* old) {
  if (action != nullptr && (action->sa_flags & SA_SIGINFO) == 0 && action->sa_handler == SIG_DFL)
    coverage::Write_Counts();
  return __real_sigaction(signal, action, old);
}
