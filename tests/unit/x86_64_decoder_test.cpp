// The x86-64 decoding of the instruction at a fault, against a table of
// encodings: what the Linux layer asks of a general protection fault (is it a
// privileged instruction?) and of a divide error (did the division overflow?),
// with the registers of a fault's context made up for each case, and the
// instruction's bytes placed where the handler can read them, or not.
#include "platform/linux/processor.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

namespace platform {
void Resume_Probe();
}

// The Linux layer's own handler, as far as the probe of an address needs it:
// a fault that the probe takes goes back into it; any other is the test's
// failure, and ends it by its signal.
extern "C" void quil_on_fault(int signal, siginfo_t*, void*) {
  platform::Resume_Probe();
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
}

namespace {

using platform::Answer;

const char* Name(Answer answer) {
  switch (answer) {
  case Answer::Yes:
    return "Yes";
  case Answer::No:
    return "No";
  case Answer::Instruction_Unreadable:
    return "Instruction_Unreadable";
  case Answer::Operand_Unreadable:
    return "Operand_Unreadable";
  }
  return "?";
}

constexpr std::size_t page = 4096;

// Pages below 4 GiB, so that an address fits a 32-bit displacement and an
// address-size prefix: the first two readable, the third not. The code goes at
// the second page's end, with its last byte the page's last; a divisor of -1 and one of 0 lie at
// the first page's start.
struct Pages {
  unsigned char* start;
  Pages() {
    void* mapped = mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (mapped == MAP_FAILED) throw std::runtime_error("no pages below 4 GiB");
    start = static_cast<unsigned char*>(mapped);
    const int32_t divisors[2] = {-1, 0};
    std::memcpy(start, divisors, sizeof divisors);
    if (mprotect(start + 2 * page, page, PROT_NONE) != 0) throw std::runtime_error("mprotect");
  }
  uintptr_t Minus_One() const { return reinterpret_cast<uintptr_t>(start); }
  uintptr_t Zero() const { return reinterpret_cast<uintptr_t>(start) + 4; }
  uintptr_t Unreadable() const { return reinterpret_cast<uintptr_t>(start) + 2 * page; }
  unsigned char* Code_End() const { return start + 2 * page; }
};

const Pages& The_Pages() {
  static const Pages pages;
  return pages;
}

thread_local int32_t thread_minus_one = -1;

uint64_t Fs_Base() {
  uint64_t base = 0;
  constexpr long arch_get_fs = 0x1003;
  if (syscall(SYS_arch_prctl, arch_get_fs, &base) != 0) throw std::runtime_error("arch_prctl");
  return base;
}

// The displacement, in an instruction's little-endian bytes.
std::vector<unsigned char> Bytes_Of(uint32_t value) {
  return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
          static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
}

std::vector<unsigned char> operator+(std::vector<unsigned char> left,
                                     const std::vector<unsigned char>& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

std::vector<unsigned char> Prefixes(std::size_t count) {
  return std::vector<unsigned char>(count, 0x66);
}

// The context's number of the register that an encoding names by 0 to 15.
int Context_Register(unsigned encoded) {
  static const int registers[16] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP,
                                    REG_RSI, REG_RDI, REG_R8,  REG_R9,  REG_R10, REG_R11,
                                    REG_R12, REG_R13, REG_R14, REG_R15};
  return registers[encoded];
}

struct Case {
  std::string what;
  std::vector<unsigned char> code;
  std::map<int, uint64_t> registers = {}; // by the context's REG_ numbers
  Answer privileged = Answer::No;
  Answer overflow = Answer::No;
};

void PrintTo(const Case& row, std::ostream* out) {
  *out << row.what;
}

std::vector<Case> Cases() {
  const Pages& pages = The_Pages();
  const uint64_t minus_one = pages.Minus_One(), zero = pages.Zero();
  const uint32_t minus_one_32 = static_cast<uint32_t>(minus_one);
  const uint64_t thread_offset = reinterpret_cast<uintptr_t>(&thread_minus_one) - Fs_Base();
  std::vector<Case> cases = {
      // The privileged instructions, whole in their opcode or told by their
      // ModRM byte, and others that share their opcodes.
      {"hlt", {0xF4}, {}, Answer::Yes},
      {"cli", {0xFA}, {}, Answer::Yes},
      {"sti", {0xFB}, {}, Answer::Yes},
      {"in al, 0x60", {0xE4, 0x60}, {}, Answer::Yes},
      {"out dx, al", {0xEE}, {}, Answer::Yes},
      {"insb", {0x6C}, {}, Answer::Yes},
      {"rep outsb", {0xF3, 0x6E}, {}, Answer::Yes},
      {"lgdt [rax]", {0x0F, 0x01, 0x10}, {}, Answer::Yes},
      {"lidt [rax+rcx*4+0x10]", {0x0F, 0x01, 0x5C, 0x88, 0x10}, {}, Answer::Yes},
      {"invlpg [rip+0]", {0x0F, 0x01, 0x3D, 0, 0, 0, 0}, {}, Answer::Yes},
      {"sgdt [rax]", {0x0F, 0x01, 0x00}, {}, Answer::No},
      {"sidt [rax]", {0x0F, 0x01, 0x08}, {}, Answer::No},
      {"smsw [rax]", {0x0F, 0x01, 0x20}, {}, Answer::No},
      {"lmsw [rax]", {0x0F, 0x01, 0x30}, {}, Answer::Yes},
      {"lmsw ax", {0x0F, 0x01, 0xF0}, {}, Answer::Yes},
      {"xsetbv", {0x0F, 0x01, 0xD1}, {}, Answer::Yes},
      {"swapgs", {0x0F, 0x01, 0xF8}, {}, Answer::Yes},
      {"rdtscp", {0x0F, 0x01, 0xF9}, {}, Answer::No},
      {"ltr ax", {0x0F, 0x00, 0xD8}, {}, Answer::Yes},
      {"lldt [rax]", {0x0F, 0x00, 0x10}, {}, Answer::Yes},
      {"str ax", {0x0F, 0x00, 0xC8}, {}, Answer::No},
      {"mov cr0, rax", {0x0F, 0x22, 0xC0}, {}, Answer::Yes},
      {"mov rax, dr7", {0x0F, 0x21, 0xF8}, {}, Answer::Yes},
      {"wrmsr", {0x0F, 0x30}, {}, Answer::Yes},
      {"rdpmc", {0x0F, 0x33}, {}, Answer::Yes},
      {"ud2", {0x0F, 0x0B}, {}, Answer::No},
      // The rest that the decoder names, each at the bounds of its range,
      // and the opcodes beside them that it must not name.
      {"out 0x80, al", {0xE6, 0x80}, {}, Answer::Yes},
      {"out 0x80, eax", {0xE7, 0x80}, {}, Answer::Yes},
      {"in al, dx", {0xEC}, {}, Answer::Yes},
      {"outsd", {0x6F}, {}, Answer::Yes},
      {"call rel32, beside out", {0xE8, 0, 0, 0, 0}, {}, Answer::No},
      {"jrcxz, beside in", {0xE3, 0x00}, {}, Answer::No},
      {"int1, beside hlt", {0xF1}, {}, Answer::No},
      {"cmc, beside hlt", {0xF5}, {}, Answer::No},
      {"stc, beside cli", {0xF9}, {}, Answer::No},
      {"cld, beside sti", {0xFC}, {}, Answer::No},
      {"push imm8, beside ins", {0x6A, 0x01}, {}, Answer::No},
      {"jo, beside outs", {0x70, 0x00}, {}, Answer::No},
      {"clts", {0x0F, 0x06}, {}, Answer::Yes},
      {"sysret", {0x0F, 0x07}, {}, Answer::Yes},
      {"invd", {0x0F, 0x08}, {}, Answer::Yes},
      {"wbinvd", {0x0F, 0x09}, {}, Answer::Yes},
      {"syscall, beside clts", {0x0F, 0x05}, {}, Answer::No},
      {"mov rax, cr0", {0x0F, 0x20, 0xC0}, {}, Answer::Yes},
      {"mov dr7, rax", {0x0F, 0x23, 0xF8}, {}, Answer::Yes},
      {"rdmsr", {0x0F, 0x32}, {}, Answer::Yes},
      {"rdtsc, beside wrmsr", {0x0F, 0x31}, {}, Answer::No},
      {"sysenter, beside sysexit", {0x0F, 0x34}, {}, Answer::No},
      {"sysexit", {0x0F, 0x35}, {}, Answer::Yes},
      {"nop", {0x90}, {}, Answer::No},
      {"a store", {0x89, 0x08}, {}, Answer::No},
      // Prefixes, to the longest instruction and past it.
      {"rex.w hlt", {0x48, 0xF4}, {}, Answer::Yes},
      {"lock, repne, rep, and the CS, SS, DS and ES overrides, hlt",
       {0xF0, 0xF2, 0xF3, 0x2E, 0x36, 0x3E, 0x26, 0xF4},
       {},
       Answer::Yes},
      {"the same prefixes the other way round, hlt",
       {0x26, 0x3E, 0x36, 0x2E, 0xF3, 0xF2, 0xF0, 0xF4},
       {},
       Answer::Yes},
      {"an ES override, then lgdt [rax]", {0x26, 0x0F, 0x01, 0x10}, {}, Answer::Yes},
      {"14 prefixes, hlt: 15 bytes",
       Prefixes(14) + std::vector<unsigned char>{0xF4},
       {},
       Answer::Yes},
      {"15 prefixes, hlt: too long",
       Prefixes(15) + std::vector<unsigned char>{0xF4},
       {},
       Answer::No},
      {"13 prefixes, lgdt [rax]: too long",
       Prefixes(13) + std::vector<unsigned char>{0x0F, 0x01, 0x10},
       {},
       Answer::No},
      {"12 prefixes, lgdt [rax]: 15 bytes",
       Prefixes(12) + std::vector<unsigned char>{0x0F, 0x01, 0x10},
       {},
       Answer::Yes},
      {"11 prefixes, lgdt [rip+0]: too long",
       Prefixes(11) + std::vector<unsigned char>{0x0F, 0x01, 0x15, 0, 0, 0, 0},
       {},
       Answer::No},
      // Where the bytes run into the page that cannot be read.
      {"15 prefixes at the page's end", Prefixes(15), {}, Answer::No, Answer::No},
      {"14 prefixes at the page's end",
       Prefixes(14),
       {},
       Answer::Instruction_Unreadable,
       Answer::Instruction_Unreadable},
      {"0F at the page's end", {0x0F}, {}, Answer::Instruction_Unreadable},
      {"lgdt with its SIB byte past the page's end",
       {0x0F, 0x01, 0x14},
       {},
       Answer::Instruction_Unreadable},
      {"idiv at the page's end", {0xF7}, {}, Answer::No, Answer::Instruction_Unreadable},
      {"no byte readable", {}, {}, Answer::Instruction_Unreadable, Answer::Instruction_Unreadable},

      // The divisor in a register, of each size.
      {"idiv ecx by -1", {0xF7, 0xF9}, {{REG_RCX, 0xFFFFFFFF}}, Answer::No, Answer::Yes},
      {"idiv ecx by 0", {0xF7, 0xF9}, {{REG_RCX, 0}}, Answer::No, Answer::No},
      {"idiv ecx, 0 in its low half",
       {0xF7, 0xF9},
       {{REG_RCX, 0x100000000}},
       Answer::No,
       Answer::No},
      {"idiv rcx", {0x48, 0xF7, 0xF9}, {{REG_RCX, 0x100000000}}, Answer::No, Answer::Yes},
      {"idiv cx, 0 in its low 16 bits",
       {0x66, 0xF7, 0xF9},
       {{REG_RCX, 0x10000}},
       Answer::No,
       Answer::No},
      {"div r9d", {0x41, 0xF7, 0xF1}, {{REG_R9, 3}}, Answer::No, Answer::Yes},
      {"idiv ah", {0xF6, 0xFC}, {{REG_RAX, 0x0100}, {REG_RSP, 0}}, Answer::No, Answer::Yes},
      {"idiv cl", {0xF6, 0xF9}, {{REG_RCX, 0x0103}}, Answer::No, Answer::Yes},
      {"idiv cl by 0, the register's second byte not",
       {0xF6, 0xF9},
       {{REG_RCX, 0x0100}},
       Answer::No,
       Answer::No},
      {"idiv spl, not ah",
       {0x40, 0xF6, 0xFC},
       {{REG_RAX, 0x0100}, {REG_RSP, 0}},
       Answer::No,
       Answer::No},
      {"a REX prefix before another prefix counts for nothing",
       {0x48, 0x66, 0xF7, 0xF9},
       {{REG_RCX, 0x10000}},
       Answer::No,
       Answer::No},
      {"not a division", {0xF7, 0xD9}, {{REG_RCX, 5}}, Answer::No, Answer::No}, // neg ecx
      // The divisor in memory, by each form of address.
      {"idiv [rax]", {0xF7, 0x38}, {{REG_RAX, minus_one}}, Answer::No, Answer::Yes},
      {"idiv [rax] by 0", {0xF7, 0x38}, {{REG_RAX, zero}}, Answer::No, Answer::No},
      {"idiv [r8]", {0x41, 0xF7, 0x38}, {{REG_R8, minus_one}}, Answer::No, Answer::Yes},
      {"idiv [rax+rcx*4]",
       {0xF7, 0x3C, 0x88},
       {{REG_RAX, minus_one - 8}, {REG_RCX, 2}},
       Answer::No,
       Answer::Yes},
      {"idiv [rax+r9*2]",
       {0x42, 0xF7, 0x3C, 0x48},
       {{REG_RAX, zero - 8}, {REG_R9, 4}},
       Answer::No,
       Answer::No},
      {"idiv [rax-4]", {0xF7, 0x78, 0xFC}, {{REG_RAX, zero}}, Answer::No, Answer::Yes},
      {"idiv [rax+disp32]",
       {0xF7, 0xB8, 0x00, 0x01, 0x00, 0x00},
       {{REG_RAX, minus_one - 0x100}},
       Answer::No,
       Answer::Yes},
      {"idiv [rbp+disp8], by a SIB byte without an index",
       {0xF7, 0x7C, 0x25, 0x04},
       {{REG_RBP, minus_one - 4}},
       Answer::No,
       Answer::Yes},
      {"idiv [rbp+disp8], without a SIB byte",
       {0xF7, 0x7D, 0x04},
       {{REG_RBP, zero - 4}},
       Answer::No,
       Answer::No},
      {"idiv [rip+disp32], the address from the instruction's end",
       std::vector<unsigned char>{0xF7, 0x3D} +
           Bytes_Of(
               static_cast<uint32_t>(minus_one - reinterpret_cast<uintptr_t>(pages.Code_End()))),
       {},
       Answer::No,
       Answer::Yes},
      {"idiv [disp32]",
       std::vector<unsigned char>{0xF7, 0x3C, 0x25} + Bytes_Of(minus_one_32),
       {},
       Answer::No,
       Answer::Yes},
      {"idiv [eax], the address's high half dropped",
       {0x67, 0xF7, 0x38},
       {{REG_RAX, minus_one | 0x1234567800000000}},
       Answer::No,
       Answer::Yes},
      {"idiv through FS",
       std::vector<unsigned char>{0x64, 0xF7, 0x3C, 0x25} +
           Bytes_Of(static_cast<uint32_t>(thread_offset)),
       {},
       Answer::No,
       Answer::Yes},
      {"idiv through FS, and a register",
       {0x64, 0xF7, 0x38},
       {{REG_RAX, thread_offset}},
       Answer::No,
       Answer::Yes},
      {"idiv through GS, at its base of 0",
       std::vector<unsigned char>{0x65, 0xF7, 0x3C, 0x25} + Bytes_Of(minus_one_32),
       {},
       Answer::No,
       Answer::Yes},
      {"idiv [rax] that cannot be read",
       {0xF7, 0x38},
       {{REG_RAX, pages.Unreadable()}},
       Answer::No,
       Answer::Operand_Unreadable},
      {"idiv [rax] that runs into a page that cannot be read",
       {0xF7, 0x38},
       {{REG_RAX, pages.Unreadable() - 2}},
       Answer::No,
       Answer::Operand_Unreadable},
      {"idiv [rax] at the address space's end",
       {0xF7, 0x38},
       {{REG_RAX, UINT64_MAX - 1}},
       Answer::No,
       Answer::Operand_Unreadable},
      {"idiv with its SIB byte past the page's end",
       {0xF7, 0x3C},
       {},
       Answer::No,
       Answer::Instruction_Unreadable},
  };
  // A divisor at base + index, by a SIB byte, for every base and index
  // register, REX.B and REX.X naming the upper eight: the register that the
  // encoding names must be the one read. Index 4 without REX.X is no index;
  // base 5 (rbp, r13) takes a displacement, here a byte of 0, where mod 0
  // would mean no base at all.
  for (unsigned base = 0; base < 16; ++base) {
    for (unsigned index = 0; index < 16; ++index) {
      const bool no_index = index == 4;
      const unsigned char mod = (base & 7) == 5 ? 1 : 0;
      std::vector<unsigned char> code = {
          static_cast<unsigned char>(0x40 | (index >> 3) << 1 | base >> 3), 0xF7,
          static_cast<unsigned char>(mod << 6 | 7 << 3 | 4),
          static_cast<unsigned char>((index & 7) << 3 | (base & 7))};
      if (mod == 1) code.push_back(0);
      std::map<int, uint64_t> registers;
      if (no_index) {
        registers[Context_Register(base)] = minus_one;
      } else if (base == index) {
        registers[Context_Register(base)] = minus_one / 2;
      } else {
        registers[Context_Register(base)] = minus_one - 0x100;
        registers[Context_Register(index)] = 0x100;
      }
      cases.push_back({"idiv by SIB [r" + std::to_string(base) +
                           (no_index ? "" : "+r" + std::to_string(index)) + "]",
                       code, registers, Answer::No, Answer::Yes});
    }
  }
  return cases;
}

// The context of a fault at the case's code, with its registers.
ucontext_t Context_For(const Case& row, uintptr_t code) {
  ucontext_t context = {};
  for (const auto& [reg, value] : row.registers)
    context.uc_mcontext.gregs[reg] = static_cast<greg_t>(value);
  context.uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(code);
  return context;
}

// The code placed so that it ends where the readable pages end: a decoding
// that took a byte past the instruction would find it unreadable.
uintptr_t Place(const Case& row) {
  unsigned char* at = The_Pages().Code_End() - row.code.size();
  if (!row.code.empty()) std::memcpy(at, row.code.data(), row.code.size());
  return reinterpret_cast<uintptr_t>(at);
}

class Decoder : public testing::TestWithParam<Case> {
protected:
  // The probe of an address takes its fault through the Linux layer's entry,
  // on the signal's own stack, as in a fault.
  void SetUp() override {
    struct sigaction action = {};
    action.sa_sigaction = quil_fault_entry;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGSEGV, &action, &saved_), 0);
  }
  void TearDown() override { sigaction(SIGSEGV, &saved_, nullptr); }

private:
  struct sigaction saved_ = {};
};

TEST_P(Decoder, TellsWhatTheInstructionAtTheFaultIs) {
  const Case& row = GetParam();
  const ucontext_t context = Context_For(row, Place(row));
  EXPECT_STREQ(Name(platform::Is_Privileged_Instruction(&context)), Name(row.privileged));
  EXPECT_STREQ(Name(platform::Is_Division_Overflow(&context)), Name(row.overflow));
}

INSTANTIATE_TEST_SUITE_P(X86_64, Decoder, testing::ValuesIn(Cases()), [](const auto& info) {
  std::string name = info.param.what;
  for (char& character : name)
    if (std::isalnum(static_cast<unsigned char>(character)) == 0) character = '_';
  return name;
});

} // namespace
