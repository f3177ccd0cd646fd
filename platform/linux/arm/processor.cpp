// What 32-bit Arm gives the Linux layer: its registers in a fault's context,
// the fault entry, the switch of stacks, and the division helpers' answer to
// a divisor of 0. It raises an instruction that only the system may execute
// as an undefined one, and no division traps.
#include "platform/linux/processor.h"

#include <ucontext.h>

namespace platform {

uintptr_t Stack_Pointer(const void* context) {
  return static_cast<const ucontext_t*>(context)->uc_mcontext.arm_sp;
}

uintptr_t Instruction_Pointer(const void* context) {
  return static_cast<const ucontext_t*>(context)->uc_mcontext.arm_pc;
}

// blx, not bl: body may be Thumb or Arm code, and the bit 0 of its address
// says which state to call it in.
void Call_On_Stack(uintptr_t top, void (*body)()) {
  asm volatile("mov sp, %0\n\t"
               "blx %1\n\t"
               "udf #0"
               :
               : "r"(top), "r"(body)
               : "memory");
  __builtin_unreachable();
}

// Linux reports an instruction that only the system may execute (a
// coprocessor register of the system's, say) as an undefined one (SIGILL,
// ILL_ILLOPC), never as an access fault.
Answer Is_Privileged_Instruction(const void*) {
  return Answer::No;
}

// No division traps: a division by 0 reaches Divided_By_Zero through the
// helpers below instead of a signal, and one that overflows wraps.
Answer Is_Division_Overflow(const void*) {
  return Answer::No;
}

} // namespace platform

namespace {

[[gnu::always_inline]] inline uintptr_t Stack_Pointer_Here() {
  uintptr_t stack_pointer;
  asm volatile("mov %0, sp" : "=r"(stack_pointer));
  return stack_pointer;
}

// A return address holds the caller's state in its bit 0 (1: Thumb), which is
// no part of the instruction's address.
uintptr_t Caller(void* return_address) {
  return reinterpret_cast<uintptr_t>(return_address) & ~uintptr_t{1};
}

} // namespace

// Debian's armhf builds for armv7-a, which has no divide instruction: the
// compiler calls the run-time ABI's helpers to divide (libgcc's __aeabi_idiv
// and the others), and they call these with the quotient they will return
// when the divisor is 0. The ABI lets a program supply them. libgcc's own
// send the process SIGFPE, which no processor raised and the fault handler
// therefore leaves to end the run with no report; these make the division
// the fault table's division by zero, as a divide instruction that traps
// makes it elsewhere. The helpers branch to them in place of returning, so
// their return address is the one that the division's call left.
extern "C" int __aeabi_idiv0(int quotient) {
  platform::Divided_By_Zero(Caller(__builtin_return_address(0)), Stack_Pointer_Here());
  return quotient;
}

extern "C" long long __aeabi_ldiv0(long long quotient) {
  platform::Divided_By_Zero(Caller(__builtin_return_address(0)), Stack_Pointer_Here());
  return quotient;
}

// Nothing a program can set makes compiled code fault: the kernel enters a
// handler with the data accesses little-endian and with no Thumb conditional
// block open, whatever the interrupted code had. The entry is Thumb code, as
// the compiler builds the rest: .thumb_func marks its address so that the
// kernel enters it in that state, and the branch keeps it.
asm(".text\n"
    ".syntax unified\n"
    ".thumb\n"
    ".p2align 1\n"
    ".globl quil_fault_entry\n"
    ".type quil_fault_entry, %function\n"
    ".thumb_func\n"
    "quil_fault_entry:\n\t"
    "b.w quil_on_fault\n"
    ".size quil_fault_entry, . - quil_fault_entry\n");
