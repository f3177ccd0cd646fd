// What x86-64 gives the Linux layer: its registers in a fault's context, the
// fault entry, the switch of stacks, and the decoding of the instructions
// whose faults the kernel reports as another's: a privileged instruction, and
// a division that overflows.
#include "platform/linux/processor.h"
#include "platform/linux/faults.h"

#include <stddef.h>
#include <sys/syscall.h>
#include <ucontext.h>

namespace platform {

uintptr_t Stack_Pointer(const void* context) {
  return static_cast<uintptr_t>(
      static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RSP]);
}

uintptr_t Instruction_Pointer(const void* context) {
  return static_cast<uintptr_t>(
      static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
}

void Call_On_Stack(uintptr_t top, void (*body)()) {
  asm volatile("movq %0, %%rsp\n\t"
               "callq *%1\n\t"
               "ud2"
               :
               : "r"(top), "r"(body)
               : "memory");
  __builtin_unreachable();
}

namespace {

const ucontext_t& Context(const void* context) {
  return *static_cast<const ucontext_t*>(context);
}

// x86-64's pages are 4 KiB, and a page is readable or not as a whole.
constexpr uintptr_t Page = 4096;

// The longest instruction that the processor executes. A longer one faults
// for its length alone, by the same general protection fault that a
// privileged instruction gives.
constexpr unsigned Longest_Instruction = 15;

bool Readable_At(uintptr_t address) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): an address the fault's context names
  return Readable(reinterpret_cast<const void*>(address));
}

// The byte at an address that a probe has found readable. The processor reads
// it, not a sanitizer's check: code and data of any mapping may be there.
__attribute__((no_sanitize("address"))) unsigned char Byte_At(uintptr_t address) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): an address the fault's context names
  return *reinterpret_cast<const volatile unsigned char*>(address);
}

// Whether all size bytes from address on can be read: one probe for each page
// they lie in.
bool All_Readable(uintptr_t address, size_t size) {
  if (address > UINTPTR_MAX - (size - 1)) return false;
  for (uintptr_t page = address / Page; page <= (address + size - 1) / Page; ++page)
    if (!Readable_At(page == address / Page ? address : page * Page)) return false;
  return true;
}

// The instruction at the fault, as far as the processor decoded it: its bytes
// taken one by one, the prefixes first, then the opcode. The processor may
// execute what the handler cannot read (code that the system maps
// execute-only, which x86-64 Linux does through a protection key whose rights
// the handler does not have), and the longest instruction's bytes from the
// instruction pointer on may run into a page that is not there: each page is
// probed before its bytes are read, and a byte is taken only where it was.
struct Instruction {
  uintptr_t address;
  unsigned char bytes[Longest_Instruction];
  unsigned readable = 0; // the bytes from the first on that the handler can read
  unsigned taken = 0;
  // Set by the first byte that could not be taken, for the rest of the
  // decoding: one that cannot be read, or one past the longest instruction.
  bool unreadable = false, too_long = false;
  unsigned char rex = 0;                       // 0 without one
  bool operand_16 = false, address_32 = false; // the 0x66 and 0x67 prefixes
  unsigned char segment = 0;                   // an FS (0x64) or GS (0x65) override; 0 without
  unsigned char opcode = 0;

  explicit Instruction(const void* context) : address(Instruction_Pointer(context)) {
    for (; readable < Longest_Instruction; ++readable) {
      const uintptr_t at = address + readable;
      if ((readable == 0 || at % Page == 0) && !Readable_At(at)) break;
      bytes[readable] = Byte_At(at);
    }
    for (;;) {
      const unsigned char byte = Take();
      if (!Whole()) return;
      if (byte >= 0x40 && byte <= 0x4F) {
        rex = byte;
        continue;
      }
      if (byte == 0x66) {
        operand_16 = true;
      } else if (byte == 0x67) {
        address_32 = true;
      } else if (byte == 0x64 || byte == 0x65) {
        segment = byte;
      } else if (byte != 0xF0 && byte != 0xF2 && byte != 0xF3 && byte != 0x2E && byte != 0x36 &&
                 byte != 0x3E && byte != 0x26) {
        opcode = byte;
        return;
      }
      rex = 0; // a REX prefix counts only right before the opcode
    }
  }

  // The next byte of the instruction; 0 once one could not be taken.
  unsigned char Take() {
    if (!Whole()) return 0;
    if (taken == Longest_Instruction) {
      too_long = true;
      return 0;
    }
    if (taken == readable) {
      unreadable = true;
      return 0;
    }
    return bytes[taken++];
  }

  bool Whole() const { return !unreadable && !too_long; }
};

// What the decoding of an instruction found, once it has taken every byte
// that the finding rests on: an instruction too long to execute faulted for
// its length, whatever it would have been.
Answer Found(const Instruction& instruction, bool found) {
  if (instruction.unreadable) return Answer::Instruction_Unreadable;
  if (instruction.too_long || !found) return Answer::No;
  return Answer::Yes;
}

// A general register by its number in an instruction (rax, rcx, rdx, rbx,
// rsp, rbp, rsi, rdi, r8 to r15).
uint64_t Register(const void* context, unsigned number) {
  static constexpr int saved_as[16] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP,
                                       REG_RSI, REG_RDI, REG_R8,  REG_R9,  REG_R10, REG_R11,
                                       REG_R12, REG_R13, REG_R14, REG_R15};
  return static_cast<uint64_t>(Context(context).uc_mcontext.gregs[saved_as[number & 15]]);
}

// A signed displacement of the instruction's, widened to an address.
uint64_t Displacement(Instruction& instruction, unsigned bytes) {
  uint32_t value = 0;
  for (unsigned i = 0; i < bytes; ++i)
    value |= uint32_t{instruction.Take()} << (8 * i);
  if (bytes == 1) return static_cast<uint64_t>(int64_t{static_cast<int8_t>(value)});
  return static_cast<uint64_t>(int64_t{static_cast<int32_t>(value)});
}

// The address within its segment of the memory operand that a ModRM byte
// (mod not 3) names, taking the bytes that follow the ModRM byte for it.
uint64_t Memory_Address(const void* context, Instruction& instruction, unsigned char modrm) {
  const unsigned mod = modrm >> 6, rm = modrm & 7;
  const unsigned rex_b = (instruction.rex & 1) << 3, rex_x = (instruction.rex & 2) << 2;
  uint64_t address = 0;
  if (rm == 4) {
    const unsigned sib = instruction.Take(), index = (sib >> 3 & 7) | rex_x, base = sib & 7;
    if (index != 4) address += Register(context, index) << (sib >> 6);
    address +=
        base == 5 && mod == 0 ? Displacement(instruction, 4) : Register(context, base | rex_b);
  } else if (rm == 5 && mod == 0) {
    // Relative to the next instruction; a division has no immediate operand.
    address = Displacement(instruction, 4);
    address += instruction.address + instruction.taken;
  } else {
    address = Register(context, rm | rex_b);
  }
  if (mod == 1) address += Displacement(instruction, 1);
  if (mod == 2) address += Displacement(instruction, 4);
  return instruction.address_32 ? address & 0xFFFFFFFF : address;
}

// The base of the FS or GS segment, which the context does not hold, as the
// system gives it; false where it does not. The call is made raw, so that the
// handler leaves errno as the interrupted code had it.
bool Segment_Base(unsigned char segment, uint64_t& base) {
  // The kernel's codes for them (<asm/prctl.h>, which musl does not carry).
  constexpr long get_fs = 0x1003, get_gs = 0x1004;
  long result = SYS_arch_prctl;
  asm volatile("syscall"
               : "+a"(result)
               : "D"(segment == 0x64 ? get_fs : get_gs), "S"(&base)
               : "rcx", "r11", "memory");
  return result == 0;
}

// 0F 00 and 0F 01 hold a group each, told apart by the ModRM byte; the
// others that only the system may execute are whole in their opcode, but for
// the ModRM byte of a move to or from a control or debug register.
bool Is_Privileged_Two_Byte(const void* context, Instruction& instruction) {
  const unsigned char op2 = instruction.Take();
  switch (op2) {
  case 0x00:
  case 0x01: {
    const unsigned char modrm = instruction.Take();
    const unsigned reg = modrm >> 3 & 7;
    const bool memory = modrm >> 6 != 3;
    // What the memory operand takes of the instruction counts toward its
    // length.
    if (memory) Memory_Address(context, instruction, modrm);
    if (op2 == 0x00) return reg == 2 || reg == 3; // lldt, ltr
    // lgdt, lidt, lmsw, invlpg; xsetbv and swapgs among the register forms
    if (memory) return reg == 2 || reg == 3 || reg == 6 || reg == 7;
    return reg == 6 || modrm == 0xD1 || modrm == 0xF8;
  }
  case 0x20: // mov from and to control and debug registers
  case 0x21:
  case 0x22:
  case 0x23:
    instruction.Take();
    return true;
  case 0x06: // clts
  case 0x07: // sysret
  case 0x08: // invd
  case 0x09: // wbinvd
  case 0x30: // wrmsr
  case 0x32: // rdmsr
  case 0x33: // rdpmc, where the system does not allow it
  case 0x35: // sysexit
    return true;
  default:
    return false;
  }
}

} // namespace

// x86 reports a privileged instruction as it does an access outside the
// canonical address range, a general protection fault; the instruction at the
// fault tells them apart. Only what the processor defines as privileged at
// every level but the system's is taken for one: an instruction that some
// setting of the system makes fault (sgdt with user-mode instruction
// prevention, say) stays an access fault, and so does one longer than any
// that executes.
Answer Is_Privileged_Instruction(const void* context) {
  Instruction instruction(context);
  const unsigned char op = instruction.opcode;
  if (op >= 0xE4 && op <= 0xE7) instruction.Take(); // in, out: the port in the instruction
  bool privileged = op == 0xF4 || op == 0xFA || op == 0xFB || // hlt, cli, sti
                    (op >= 0xE4 && op <= 0xE7) || (op >= 0xEC && op <= 0xEF) ||
                    (op >= 0x6C && op <= 0x6F); // in, out, ins, outs
  if (op == 0x0F) privileged = Is_Privileged_Two_Byte(context, instruction);
  return Found(instruction, privileged);
}

namespace {

// Whether a divisor of size bytes is other than 0.
Answer Not_Zero(uint64_t divisor, unsigned size) {
  if (size < 8) divisor &= (uint64_t{1} << (8 * size)) - 1;
  return divisor != 0 ? Answer::Yes : Answer::No;
}

// Whether a divisor of size bytes in memory is other than 0. It is at the
// address that the ModRM byte names within the data segment or, after an FS
// or GS override, within that one, whose base the system gives.
Answer Not_Zero_In_Memory(const void* context, Instruction& instruction, unsigned char modrm,
                          unsigned size) {
  uint64_t address = Memory_Address(context, instruction, modrm);
  if (!instruction.Whole()) return Found(instruction, false);
  if (instruction.segment != 0) {
    uint64_t base = 0;
    if (!Segment_Base(instruction.segment, base)) return Answer::Operand_Unreadable;
    address += base;
  }
  if (!All_Readable(address, size)) return Answer::Operand_Unreadable;
  uint64_t divisor = 0;
  for (unsigned i = 0; i < size; ++i)
    divisor |= uint64_t{Byte_At(address + i)} << (8 * i);
  return Not_Zero(divisor, size);
}

} // namespace

// x86 raises one divide error both for a divisor of 0 and for a quotient too
// large for its register (the most negative number divided by -1), and the
// kernel reports both alike; the divisor tells them apart. It is in a register
// that the context holds, or in memory.
Answer Is_Division_Overflow(const void* context) {
  Instruction instruction(context);
  const unsigned char op = instruction.opcode;
  if (!instruction.Whole() || (op != 0xF6 && op != 0xF7)) return Found(instruction, false);
  const unsigned char modrm = instruction.Take();
  const unsigned reg = modrm >> 3 & 7, rm = modrm & 7;
  if (!instruction.Whole() || (reg != 6 && reg != 7)) return Found(instruction, false); // div, idiv
  unsigned size = 1;
  if (op == 0xF7) size = (instruction.rex & 8) != 0 ? 8 : instruction.operand_16 ? 2 : 4;
  if (modrm >> 6 != 3) return Not_Zero_In_Memory(context, instruction, modrm, size);
  // Without a REX prefix, byte registers 4 to 7 are ah, ch, dh and bh.
  if (size == 1 && instruction.rex == 0 && rm >= 4)
    return Not_Zero(Register(context, rm - 4) >> 8, size);
  return Not_Zero(Register(context, rm | (instruction.rex & 1) << 3), size);
}

} // namespace platform

// A misaligned access faults only while the alignment-check flag is set, and
// the kernel leaves it set for the handler. It is cleared before any compiled
// code runs, since a compiler (or a sanitizer's instrumentation) may touch
// memory unaligned in a function's very first instructions.
asm(".text\n"
    ".globl quil_fault_entry\n"
    ".type quil_fault_entry, @function\n"
    "quil_fault_entry:\n\t"
    "pushfq\n\t"
    "andq $~0x40000, (%rsp)\n\t"
    "popfq\n\t"
    "jmp quil_on_fault\n"
    ".size quil_fault_entry, . - quil_fault_entry\n");
