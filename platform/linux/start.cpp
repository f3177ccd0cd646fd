// What the platform sets up before the program's own main runs.
#include "platform/platform.h"

#include <signal.h>
#include <sys/resource.h>

namespace {

constexpr rlim_t main_stack_size = rlim_t{32} * 1024 * 1024;

// The kernel lets the main stack grow up to the soft limit in force when it
// grows, so setting the limit here is enough to reserve the stack: raised
// where the hard limit allows, and lowered from anything larger (unlimited
// included), so that a runaway recursion is caught at the same depth
// whatever the parent's limit.
void Reserve_Main_Stack() {
  rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) != 0) return;
  rlim_t wanted = limit.rlim_max < main_stack_size ? limit.rlim_max : main_stack_size;
  if (limit.rlim_cur == wanted) return;
  limit.rlim_cur = wanted;
  setrlimit(RLIMIT_STACK, &limit);
}

// A write to a pipe without a reader, or past the file-size limit, must fail
// like any other write so that the failure is reported; by default these
// signals would end the process silently first. Where the system refuses to
// let them be ignored (a parent's seccomp filter, say), blocking them leaves
// the write to fail all the same.
void Keep_From_Ending_Writes(int signal) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  if (sigaction(signal, &ignore, nullptr) == 0) return;
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, signal);
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
}

} // namespace

int platform::Start(Main main, int argc, char** argv, char** envp) {
  Keep_From_Ending_Writes(SIGPIPE);
  Keep_From_Ending_Writes(SIGXFSZ);
  Reserve_Main_Stack();
  Reset_Floating_Point();
  return main(argc, argv, envp);
}
