// The built programs on Linux, run as a user runs them, on the processor they
// were built for.
#include "tests/e2e/linux_faults.h"
#include "tests/e2e/system.h"

#include <csignal>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

namespace {

// Whether a page mapped to be executed only cannot be read, as where the
// processor has protection keys and the kernel makes such pages execute-only
// through one. A child reads it, since the read may end the process.
bool Execute_Only_Pages() {
  constexpr std::size_t page_size = 4096;
  void* page = mmap(nullptr, page_size, PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) throw std::runtime_error("no page can be mapped to be executed");
  const pid_t child = fork();
  if (child == 0) {
    if (std::signal(SIGSEGV, SIG_DFL) == SIG_ERR) _exit(2);
    (void)*static_cast<const volatile char*>(page);
    _exit(0);
  }
  int status = 0;
  const bool waited = child > 0 && waitpid(child, &status, 0) == child;
  munmap(page, page_size);
  if (waited && WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) return true;
  if (waited && WIFEXITED(status) && WEXITSTATUS(status) == 0) return false;
  throw std::runtime_error("the child that reads a page mapped to be executed only did not end "
                           "by its read or by its exit");
}

// Whether a process can take a protection key of its own.
bool Protection_Keys() {
  const long key = syscall(SYS_pkey_alloc, 0, 0);
  if (key < 0) return false;
  syscall(SYS_pkey_free, key);
  return true;
}

} // namespace

const System& This_System() {
  static const System linux_system = [] {
    System system = Linux_System();
    if (!Execute_Only_Pages())
      system.lacks[Need::Execute_Only_Memory] =
          "a page mapped to be executed only can be read here (the processor has no protection "
          "keys, or the kernel does not use them)";
    if (!Protection_Keys())
      system.lacks[Need::Protection_Keys] =
          "the system gives a process no protection key of its own here";
    return system;
  }();
  return linux_system;
}

Outcome Launch(const std::string& program, const Conditions& conditions) {
  return Run_Program(program, conditions);
}

} // namespace e2e
