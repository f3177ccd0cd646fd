// The process entry: what the platform does before and after the program's
// own main.
#include "frame/frame.h"
#include "platform/platform.h"

#include <csignal>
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

} // namespace

int main(int argc, char** argv, char** envp) {
  // A write to a pipe without a reader, or past the file-size limit, must fail
  // like any other write so that the failure is reported; by default these
  // signals would end the process silently first.
  // Neither can fail for these signals, and nothing could be done if one did.
  std::signal(SIGPIPE, SIG_IGN); // NOLINT(cert-err33-c): see above
  std::signal(SIGXFSZ, SIG_IGN); // NOLINT(cert-err33-c): see above
  Reserve_Main_Stack();
  platform::Reset_Floating_Point();
  return frame::main(argc, argv, envp);
}
