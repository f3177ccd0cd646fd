// The frame with a main procedure of its own, which writes one field and then
// does what FAULT names, to show how each fault ends the run.
#include "errors/errors.h"
#include "frame/frame.h"
#include "textout/textout.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace {

volatile int zero = 0;
volatile int seven = 7;
volatile bool deeper = true;

// NOLINTNEXTLINE(misc-no-recursion): the overflow is the point
int Recurse(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return deeper ? Recurse(depth + 1) + frame[0] : frame[0];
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
#endif

// A fault after main has returned, where no error has anywhere to go.
void Fault_At_Exit() {
  // cppcheck-suppress nullPointer ; the fault is the point
  // NOLINTNEXTLINE(clang-analyzer-core.NullDereference): the fault is the point
  *static_cast<volatile int*>(nullptr) = 1;
}

} // namespace

void quendorpelmavistrok() {
  textout::Put(1);
  const char* fault = getenv("FAULT");
  if (fault == nullptr) return;
  if (Named(fault, "null"))
    // cppcheck-suppress nullPointer ; the fault is the point
    // NOLINTNEXTLINE(clang-analyzer-core.NullDereference): the fault is the point
    *static_cast<volatile int*>(nullptr) = 1;
  else if (Named(fault, "noncanonical"))
    *reinterpret_cast<volatile int*>(0x8000000000000000) = 1;
  else if (Named(fault, "recursion"))
    Recurse(0);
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
  else if (Named(fault, "divide")) {
    int quotient = seven; // divided by the processor, not folded or checked by the compiler
    asm volatile("cltd\n\tidivl %1" : "+a"(quotient) : "r"(zero) : "edx", "cc");
    textout::Put(quotient);
  } else if (Named(fault, "misaligned")) {
    alignas(8) static char bytes[16];
    asm volatile("pushfq\n\torq $0x40000, (%%rsp)\n\tpopfq" ::: "memory", "cc");
    textout::Put(*reinterpret_cast<volatile int32_t*>(bytes + 1));
  } else if (Named(fault, "privileged"))
    asm volatile("hlt");
  else if (Named(fault, "single_step"))
    asm volatile("pushfq\n\torq $0x100, (%%rsp)\n\tpopfq\n\tnop" ::: "memory", "cc");
  else if (Named(fault, "illegal"))
    asm volatile("ud2");
  else if (Named(fault, "breakpoint"))
    asm volatile("int3");
#if defined(_WIN32)
  // Codes that no instruction of a 64-bit program raises, named in hex.
  else if (Named(fault, "read_only"))
    *reinterpret_cast<volatile int*>(GetModuleHandleA(nullptr)) = 1; // the image's header
  else if (strncmp(fault, "code=", 5) == 0)
    RaiseException(static_cast<DWORD>(strtoul(fault + 5, nullptr, 16)), 0, 0, nullptr);
  else if (Named(fault, "argc"))
    textout::Put(quil_argc);
#else
  else if (Named(fault, "sent"))
    kill(getpid(), SIGSEGV);
  else if (Named(fault, "read_only"))
    Write_Read_Only(0);
  else if (Named(fault, "read_only_unaligned"))
    Write_Read_Only(1);
#endif
  else if (Named(fault, "empty"))
    errors::Raise_With_Text(errors::PROGRAM_ERROR, "");
  textout::Put(2);
}
