// What x86-64 gives the Linux layer: its registers in a fault's context, the
// fault entry, the switch of stacks, and the decoding of the instructions
// whose faults the kernel reports as another's: a privileged instruction, and
// a division that overflows.
#include "platform/linux/processor.h"

#include <string.h>
#include <ucontext.h>

namespace platform {

namespace {
// A value in the instruction's bytes, which need not be aligned.
template <class T> T Read(const unsigned char* at) {
  T value;
  memcpy(&value, at, sizeof value);
  return value;
}
} // namespace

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

// An instruction at the fault, read as far as the processor read it: the
// prefixes, the opcode and, after it, the ModRM byte where there is one.
struct Instruction {
  const unsigned char* opcode;
  unsigned char rex;           // 0 without one
  bool operand_16, address_32; // the 0x66 and 0x67 prefixes
  bool other_segment;          // an FS or GS override
};

Instruction Decode(const void* context) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the kernel saves the address as a register
  const auto* code = reinterpret_cast<const unsigned char*>(Instruction_Pointer(context));
  Instruction instruction = {};
  for (int prefixes = 0; prefixes < 15; ++prefixes, ++code) {
    const unsigned char byte = *code;
    if (byte >= 0x40 && byte <= 0x4F) {
      instruction.rex = byte;
      continue;
    }
    if (byte == 0x66) {
      instruction.operand_16 = true;
    } else if (byte == 0x67) {
      instruction.address_32 = true;
    } else if (byte == 0x64 || byte == 0x65) {
      instruction.other_segment = true;
    } else if (byte != 0xF0 && byte != 0xF2 && byte != 0xF3 && byte != 0x2E && byte != 0x36 &&
               byte != 0x3E && byte != 0x26) {
      break;
    }
    instruction.rex = 0; // a REX prefix counts only right before the opcode
  }
  instruction.opcode = code;
  return instruction;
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
uint64_t Displacement(const unsigned char*& at, unsigned bytes) {
  const int64_t value = bytes == 1 ? static_cast<signed char>(*at) : Read<int32_t>(at);
  at += bytes;
  return static_cast<uint64_t>(value);
}

// The address of the memory operand that a ModRM byte (mod not 3) names. at
// is just past the ModRM byte.
uint64_t Memory_Address(const void* context, const Instruction& instruction,
                        const unsigned char* at) {
  const unsigned mod = instruction.opcode[1] >> 6, rm = instruction.opcode[1] & 7;
  const unsigned rex_b = (instruction.rex & 1) << 3, rex_x = (instruction.rex & 2) << 2;
  uint64_t address = 0;
  if (rm == 4) {
    const unsigned sib = *at++, index = (sib >> 3 & 7) | rex_x, base = sib & 7;
    if (index != 4) address += Register(context, index) << (sib >> 6);
    address += base == 5 && mod == 0 ? Displacement(at, 4) : Register(context, base | rex_b);
  } else if (rm == 5 && mod == 0) {
    // Relative to the next instruction; a division has no immediate operand.
    address = Displacement(at, 4);
    address += reinterpret_cast<uintptr_t>(at);
  } else {
    address = Register(context, rm | rex_b);
  }
  if (mod == 1) address += Displacement(at, 1);
  if (mod == 2) address += Displacement(at, 4);
  return instruction.address_32 ? address & 0xFFFFFFFF : address;
}

// The value of the operand that a ModRM byte names, of size bytes, or false
// where it cannot be told (an address through FS or GS, whose bases the
// context does not hold).
bool Operand(const void* context, const Instruction& instruction, unsigned size, uint64_t& value) {
  const unsigned modrm = instruction.opcode[1], rm = modrm & 7;
  if (modrm >> 6 == 3) {
    // Without a REX prefix, byte registers 4 to 7 are ah, ch, dh and bh.
    if (size == 1 && instruction.rex == 0 && rm >= 4) {
      value = Register(context, rm - 4) >> 8;
    } else {
      value = Register(context, rm | (instruction.rex & 1) << 3);
    }
  } else {
    if (instruction.other_segment) return false;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the address the processor read
    const auto* operand = reinterpret_cast<const unsigned char*>(
        Memory_Address(context, instruction, instruction.opcode + 2));
    value = 0;
    for (unsigned i = 0; i < size; ++i)
      value |= uint64_t{operand[i]} << (8 * i);
  }
  if (size < 8) value &= (uint64_t{1} << (8 * size)) - 1;
  return true;
}

} // namespace

// x86 reports a privileged instruction as it does an access outside the
// canonical address range, a general protection fault; the instruction at the
// fault tells them apart. Only what the processor defines as privileged at
// every level but the system's is taken for one: an instruction that some
// setting of the system makes fault (sgdt with user-mode instruction
// prevention, say) stays an access fault.
bool Is_Privileged_Instruction(const void* context) {
  const unsigned char* code = Decode(context).opcode;
  unsigned char op = code[0];
  if (op == 0xF4 || op == 0xFA || op == 0xFB) // hlt, cli, sti
    return true;
  if ((op >= 0xE4 && op <= 0xE7) || (op >= 0xEC && op <= 0xEF) || (op >= 0x6C && op <= 0x6F))
    return true; // in, out, ins, outs
  if (op != 0x0F) return false;
  const unsigned char op2 = code[1], modrm = code[2];
  const unsigned reg = modrm >> 3 & 7;
  switch (op2) {
  case 0x00: // lldt, ltr
    return reg == 2 || reg == 3;
  case 0x01: // lgdt, lidt, lmsw, invlpg; xsetbv and swapgs among the register forms
    if (modrm >> 6 != 3) return reg == 2 || reg == 3 || reg == 6 || reg == 7;
    return reg == 6 || modrm == 0xD1 || modrm == 0xF8;
  case 0x06: // clts
  case 0x07: // sysret
  case 0x08: // invd
  case 0x09: // wbinvd
  case 0x20: // mov from and to control and debug registers
  case 0x21:
  case 0x22:
  case 0x23:
  case 0x30: // wrmsr
  case 0x32: // rdmsr
  case 0x33: // rdpmc, where the system does not allow it
  case 0x35: // sysexit
    return true;
  default:
    return false;
  }
}

// x86 raises one divide error both for a divisor of 0 and for a quotient too
// large for its register (the most negative number divided by -1), and the
// kernel reports both alike; the divisor tells them apart.
bool Is_Division_Overflow(const void* context) {
  const Instruction instruction = Decode(context);
  const unsigned char op = instruction.opcode[0];
  const unsigned reg = instruction.opcode[1] >> 3 & 7;
  if ((op != 0xF6 && op != 0xF7) || (reg != 6 && reg != 7)) return false; // div, idiv
  unsigned size = 1;
  if (op == 0xF7) size = (instruction.rex & 8) != 0 ? 8 : instruction.operand_16 ? 2 : 4;
  uint64_t divisor = 0;
  return Operand(context, instruction, size, divisor) && divisor != 0;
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
