// The frame with a main procedure of its own, which writes one field and then
// does what FAULT names, to show how each fault ends the run.
#include "errors/errors.h"
#include "frame/frame.h"
#include "tests/programs/processor_faults.h"
#if !defined(PROGRAMS_WITHOUT_CXX_LIBRARY)
#include "tests/programs/caught_exception.h"
#endif
#include "textout/textout.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

volatile bool deeper = true;

// NOLINTNEXTLINE(misc-no-recursion): the overflow is the point
int Recurse(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return deeper ? Recurse(depth + 1) + frame[0] : frame[0];
}

// Each frame is larger than a page and first touched at an odd address at its
// bottom, so that the stack runs out on a byte store that is not aligned.
// NOLINTNEXTLINE(misc-no-recursion): the overflow is the point
int Recurse_Unaligned(int depth) {
  volatile char frame[4096 + 64];
  frame[1] = static_cast<char>(depth);
  frame[sizeof frame - 1] = 0;
  return deeper ? Recurse_Unaligned(depth + 1) + frame[1] : frame[1];
}

// Uses about this much of the stack, then returns.
// NOLINTNEXTLINE(misc-no-recursion): the stack it uses is the point
int Use_Stack(long bytes) {
  volatile char frame[1024];
  frame[0] = 1;
  return bytes <= 0 ? frame[0] : Use_Stack(bytes - 1024) + frame[0];
}

bool Named(const char* fault, const char* name) {
  return strcmp(fault, name) == 0;
}

// Registered for the shutdown, which then overflows the stack once more.
void Overflow_Again(frame::Final_Entry&) {
  Recurse(0);
}
constexpr frame::Type_Descriptor overflowing_type = {Overflow_Again};
frame::Final_Entry overflowing_entry = {&overflowing_type, nullptr};

#if !defined(_WIN32)
// Two pages of data that cannot be written, the second readable above the
// first.
alignas(4096) const char read_only_pages[2 * 4096] = {1};

void Write_Read_Only(int offset) {
  const char* at = read_only_pages + offset;
  asm volatile("" : "+r"(at)); // an address the compiler cannot see is read-only
  *reinterpret_cast<volatile char*>(const_cast<char*>(at)) = 1;
}

// Reads a few bytes past the top of the main stack, where nothing is mapped:
// the program's own file name is the last thing the system puts there.
void Read_Past_Stack_Top(int offset) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the system gives the address as a number
  const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  auto top = reinterpret_cast<uintptr_t>(name + strlen(name) + 1);
  top = (top + 4095) & ~uintptr_t{4095};
  // NOLINTNEXTLINE(performance-no-int-to-ptr): an address past the stack, on purpose
  textout::Put(*reinterpret_cast<const volatile char*>(top + static_cast<uintptr_t>(offset)));
}

// Reads the first page of a file mapped while it is empty: no byte of the file
// is there to read, and the access is a bus error, not an access violation.
void Read_Past_Mapped_File() {
  const int file = memfd_create("fault_program", 0);
  if (file < 0) return;
  const void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, file, 0);
  if (page == MAP_FAILED) return;
  textout::Put(*static_cast<const volatile char*>(page));
}

// The same from more than 64 KiB down the stack: the address is far above
// the stack pointer, not near it.
// NOLINTNEXTLINE(misc-no-recursion): the depth is the point
int Read_Past_Stack_Top_From(long bytes) {
  volatile char frame[1024];
  frame[0] = 1;
  if (bytes <= 0) Read_Past_Stack_Top(4);
  return bytes <= 0 ? frame[0] : Read_Past_Stack_Top_From(bytes - 1024) + frame[0];
}

// SIGTRAP with the code of a watcher's performance event, which no fault
// gives; this system's headers may predate its name.
void Trap_As_A_Watcher_Would() {
  constexpr int trap_perf = 6;
  siginfo_t info = {};
  info.si_signo = SIGTRAP;
  info.si_code = trap_perf;
  if (pid_t self = getpid(); self > 0) syscall(SYS_rt_sigqueueinfo, self, SIGTRAP, &info);
}

// Only to the number the system gave: a getpid that a parent's filter refuses
// answers -1, and a signal sent to -1 reaches every process the sender may
// signal.
void Send_Fault_Signal(int signal) {
  if (pid_t self = getpid(); self > 0) kill(self, signal);
}
#endif

// A fault after main has returned, where no error has anywhere to go.
void Fault_At_Exit() {
  // cppcheck-suppress nullPointer ; the fault is the point
  // NOLINTNEXTLINE(clang-analyzer-core.NullDereference): the fault is the point
  *static_cast<volatile int*>(nullptr) = 1;
}

#if defined(_WIN32)
// An address where nothing is mapped any more.
const void* Released_Page() {
  void* page = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  VirtualFree(page, 0, MEM_RELEASE);
  return page;
}
#endif

#if defined(_WIN32)
// A write at the start of a page that cannot be touched, with the page above
// it committed and given above, which no read may pass.
void Write_Below(DWORD above) {
  auto* pages =
      static_cast<char*>(VirtualAlloc(nullptr, 8192, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
  if (pages == nullptr) return;
  DWORD before = 0;
  if (!VirtualProtect(pages + 4096, 4096, above, &before)) return;
  *reinterpret_cast<volatile int*>(pages) = 1;
}
#endif

#if defined(_WIN32)
void Do(const char* fault);

// Takes the stack down to left bytes above its lowest address, as closely as
// the stack's 16-byte alignment allows, and does what fault names there. The
// compiler touches each page of the room it takes in turn, as the system's
// guard page needs.
[[gnu::noinline]] void Do_With_Left(ULONG_PTR left, ULONG_PTR lowest, const char* fault) {
  volatile char here = 0;
  const auto at = reinterpret_cast<ULONG_PTR>(&here);
  if (at > lowest + left) {
    auto* room = static_cast<volatile char*>(__builtin_alloca(at - lowest - left));
    room[0] = here;
  }
  Do(fault);
}

// low_stack:FAULT with 16 KiB left, room to dispatch a fault and too little
// to dispatch a second one within it; low_stack:BYTES:FAULT with that many.
void Do_On_Low_Stack(const char* what) {
  ULONG_PTR left = 16 * 1024;
  if (what[0] >= '0' && what[0] <= '9') {
    char* end = nullptr;
    left = strtoul(what, &end, 10);
    what = *end == ':' ? end + 1 : end;
  }
  ULONG_PTR lowest = 0, highest = 0;
  GetCurrentThreadStackLimits(&lowest, &highest);
  Do_With_Left(left, lowest, what);
}
#endif

// What FAULT names, where every processor does it alike.
void Cause(const char* fault) {
  if (Named(fault, "null"))
    // cppcheck-suppress nullPointer ; the fault is the point
    // NOLINTNEXTLINE(clang-analyzer-core.NullDereference): the fault is the point
    *static_cast<volatile int*>(nullptr) = 1;
  else if (Named(fault, "recursion"))
    Recurse(0);
  else if (Named(fault, "recursion_unaligned"))
    Recurse_Unaligned(0);
  else if (Named(fault, "recursion_twice")) {
    frame::Register_Final(overflowing_entry);
    Recurse(0);
  } else if (Named(fault, "at_exit"))
    // NOLINTNEXTLINE(cert-err33-c): room for 32 handlers is guaranteed; this is the first
    atexit(Fault_At_Exit);
  else if (Named(fault, "deep"))
    Use_Stack(24L * 1024 * 1024);
  else if (Named(fault, "deeper"))
    Use_Stack(40L * 1024 * 1024);
#if defined(_WIN32)
  // The image's header cannot be written, and the pages above it can be read.
  else if (Named(fault, "read_only"))
    *reinterpret_cast<volatile int*>(GetModuleHandleA(nullptr)) = 1;
  else if (Named(fault, "read_only_unaligned"))
    *(reinterpret_cast<volatile char*>(GetModuleHandleA(nullptr)) + 1) = 1;
  // The page above is committed, and yet no stack's end: it cannot be read, or
  // it is a guard page, which a read would trip.
  else if (Named(fault, "below_no_access"))
    Write_Below(PAGE_NOACCESS);
  else if (Named(fault, "below_guard_page"))
    Write_Below(PAGE_READWRITE | PAGE_GUARD);
  // Codes that no instruction of a 64-bit program raises, named in hex.
  else if (strncmp(fault, "code=", 5) == 0)
    RaiseException(static_cast<DWORD>(strtoul(fault + 5, nullptr, 16)), 0, 0, nullptr);
  else if (strncmp(fault, "low_stack:", 10) == 0)
    Do_On_Low_Stack(fault + 10);
  else if (Named(fault, "argc"))
    textout::Put(quil_argc);
  // Exceptions that the called code raises and takes itself: the run goes on.
  else if (Named(fault, "debug_string"))
    OutputDebugStringA("fault_program\n");
  else if (Named(fault, "bad_read_ptr"))
    textout::Put(IsBadReadPtr(Released_Page(), 4));
#else
  else if (Named(fault, "sent"))
    Send_Fault_Signal(SIGSEGV);
  else if (Named(fault, "sent_fpe"))
    Send_Fault_Signal(SIGFPE);
  else if (Named(fault, "read_only"))
    Write_Read_Only(0);
  else if (Named(fault, "read_only_unaligned"))
    Write_Read_Only(1);
  else if (Named(fault, "past_stack_top"))
    Read_Past_Stack_Top(4);
  else if (Named(fault, "past_stack_top_unaligned"))
    Read_Past_Stack_Top(3);
  else if (Named(fault, "mapped_file_past_end"))
    Read_Past_Mapped_File();
  else if (Named(fault, "past_stack_top_deep"))
    Read_Past_Stack_Top_From(128L * 1024);
  else if (Named(fault, "trap_perf"))
    Trap_As_A_Watcher_Would();
#endif
#if !defined(PROGRAMS_WITHOUT_CXX_LIBRARY)
  else if (Named(fault, "caught_exception"))
    textout::Put(programs::Thrown_And_Caught(3));
#endif
  else if (Named(fault, "empty"))
    errors::Raise_With_Text(errors::PROGRAM_ERROR, "",
                            {.kind = errors::Origin::Kind::Check, .source = "fault_program"});
}

// What FAULT names, with the processor's own instructions where they cause it.
void Do(const char* fault) {
  if (!programs::Processor_Fault(fault)) Cause(fault);
}

} // namespace

void quendorpelmavistrok() {
  textout::Put(1);
  if (const char* fault = getenv("FAULT")) Do(fault);
  textout::Put(2);
}
