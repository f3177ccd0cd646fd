// The Windows programs under Wine, for every test binary of theirs: how the
// tests start them, in a prefix of their own (WINE_PREFIX), and what Windows
// names in words of its own.
#pragma once

#include "tests/e2e/run.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace e2e {

// The machine a Windows program was built for, from its headers.
inline bool Is_64_Bit(const std::string& program) {
  std::ifstream file(program, std::ios::binary);
  char dos_header[64] = {};
  file.read(dos_header, sizeof dos_header);
  std::uint32_t pe_header = 0;
  std::memcpy(&pe_header, dos_header + 60, sizeof pe_header);
  file.seekg(pe_header + 4); // past the "PE\0\0" signature
  std::uint16_t machine = 0;
  file.read(reinterpret_cast<char*>(&machine), sizeof machine);
  return machine == 0x8664;
}

// Whether Wine's loader for the programs runs under an emulator: the 32-bit
// one does where the kernel does not run 32-bit x86 code itself, which the
// kernel is asked (KERNEL_RUNS_X86, the script that tests/windows_e2e.sh
// asks too), not the programs. The 64-bit loader is this machine's own kind.
inline bool Wine_Emulated() {
  static const bool emulated = [] {
    if (Is_64_Bit(PROGRAM)) return false;
    auto asked = Run_Program("/bin/sh", {.args = {KERNEL_RUNS_X86, WINE32_LOADER},
                                         .env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"}});
    return asked.status != 0;
  }();
  return emulated;
}

// Why a test that needs a processor fault, or the processor's own speed, is
// skipped there.
inline const std::string emulated_reason =
    "this kernel does not run 32-bit x86 code, so Wine's 32-bit loader runs under a "
    "user-mode emulator, which reports no trap number: Wine makes every processor fault an "
    "illegal instruction, a stack overflow can crash the emulator, and a run takes several times "
    "as long";

// The binfmt_misc entry of the emulator (tests/windows_e2e.sh).
inline const char* const emulator_entry = "/proc/sys/fs/binfmt_misc/qemu-i386";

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

// A run under Wine, which neither Wine nor an emulator beneath it may crash or
// hang, whatever the program does: the emulator would speak for itself on the
// standard error.
inline Outcome Run_Under_Wine(const std::string& program, const Conditions& conditions = {}) {
  auto run = Run_Wine(program, conditions);
  EXPECT_FALSE(run.hung) << program;
  EXPECT_EQ(run.signal, 0) << program << " ended by a signal";
  EXPECT_EQ(run.err.find("qemu:"), std::string::npos) << run.err;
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
    if (Wine_Emulated() && !std::filesystem::exists(emulator_entry)) {
      std::fputs("this kernel does not run 32-bit x86 code, and no emulator is registered for "
                 "Wine's 32-bit loader: run QUIL_ARCH=x86 tests/windows_e2e.sh\n",
                 stderr);
      std::exit(1);
    }
    // Where the kernel runs it, the 32-bit loader may not run under an
    // emulator, whose skips would stand in for the faults it cannot deliver.
    if (!Is_64_Bit(PROGRAM) && !Wine_Emulated() && std::filesystem::exists(emulator_entry)) {
      std::fputs("this kernel runs 32-bit x86 code, yet an emulator is registered for it: the "
                 "tests would not run the programs natively\n",
                 stderr);
      std::exit(1);
    }
    // Seconds on either route (doc/windows.md).
    if (!std::filesystem::exists(WINE_PREFIX "/system.reg"))
      Run_Wine("wineboot", {.timeout_seconds = 600});
  }
};
inline const auto* const wine_prefix = testing::AddGlobalTestEnvironment(new Wine_Prefix);

} // namespace e2e
