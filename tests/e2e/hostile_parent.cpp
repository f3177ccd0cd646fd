// Starts a program as a hostile parent would, where what the parent does must
// happen in the program's own process and a tracer stands between (strace
// forks before it executes the program, and a fork drops pending signals):
//
//   hostile_parent [pending=SIGNAL:CODE]... [refuse_signal_actions] PROGRAM [ARGUMENT]...
#include "tests/e2e/parent_conditions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
  int at = 1;
  for (; at < argc; ++at) {
    if (std::strncmp(argv[at], "pending=", 8) == 0) {
      char* end = nullptr;
      const long signal = std::strtol(argv[at] + 8, &end, 10);
      if (*end != ':') return 125;
      const long code = std::strtol(end + 1, &end, 10);
      if (*end != '\0' || !e2e::Leave_Pending(static_cast<int>(signal), static_cast<int>(code)))
        return 125;
    } else if (std::strcmp(argv[at], "refuse_signal_actions") == 0) {
      if (!e2e::Refuse_Signal_Actions()) return 125;
    } else {
      break;
    }
  }
  if (at == argc) return 125;
  execv(argv[at], argv + at);
  std::perror(argv[at]);
  return 127;
}
