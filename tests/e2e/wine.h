// The Windows programs under Wine, for every test binary of theirs: how the
// tests start them, in a prefix of their own (WINE_PREFIX), and what Windows
// names in words of its own.
#pragma once

#include "tests/e2e/run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace e2e {

// Only what Wine needs and what the test sets reaches the program. A fault
// that the program does not take must end it, not start Wine's debugger.
inline Outcome Run_Wine(const std::string& program, Conditions conditions = {}) {
  conditions.args.insert(conditions.args.begin(), program);
  conditions.env.insert(conditions.env.end(), {"WINEPREFIX=" WINE_PREFIX, "WINEDEBUG=-all",
                                               "WINEDLLOVERRIDES=winedbg.exe=d"});
  // Wine's loader reaches its server as a program starts; a server that is
  // just then shutting down after the last run leaves it with none, and the
  // program never starts. That is Wine's own failure, which a new start
  // does not meet: the server the next start makes stays.
  auto run = Run_Program(WINE, conditions);
  for (int again = 0; again < 2 && run.err.find("wine client error:") != std::string::npos; ++again)
    run = Run_Program(WINE, conditions);
  return run;
}

// A stack overflow is named by its exception code.
inline const std::string overflow_message = "EXCEPTION_STACK_OVERFLOW";

// A path as a Windows program sees it: Wine shows the Linux root as drive Z.
inline std::string Windows_Path(const std::filesystem::path& path) {
  return "Z:" + path.string();
}

// The first start in a new prefix sets it up and says so on the standard
// error; that happens here, once, not in a run under test.
class Wine_Prefix : public testing::Environment {
  void SetUp() override {
    // Without it every test would fail or skip for that one reason.
    if (WINE_EMULATED && !std::filesystem::exists("/proc/sys/fs/binfmt_misc/qemu-i386")) {
      std::fputs("no emulator for Wine's 32-bit loader: run tests/windows_x86_e2e.sh\n", stderr);
      std::exit(1);
    }
    // Under an emulator that takes some 30 s.
    if (!std::filesystem::exists(WINE_PREFIX "/system.reg"))
      Run_Wine("wineboot", {.timeout_seconds = 600});
  }
};
inline const auto* const wine_prefix = testing::AddGlobalTestEnvironment(new Wine_Prefix);

} // namespace e2e
