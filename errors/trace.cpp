// The trace of an error's road. Each event is put into words as it happens and
// kept in static storage, since the heap may be exhausted; the lines are
// written when the report begins, once the shutdown has ended the output's
// line, so that no trace line is glued to the fields on a terminal. EH_DEBUG
// is read there, once, and a run that ends normally never reads it.
#include "errors/errors.h"
#include "platform/platform.h"

namespace errors {

namespace {

// Each line is kept after a byte that holds the bit that selects it, and ends
// with LF. kept_length counts whole lines only; the line being composed
// follows them, up to composed. A line that does not fit is counted instead.
//
// The stack can run out at any call while a line is being composed, and the
// raise of that fault then begins a line of its own in the middle of this
// one. So each byte is stored before the count that takes it in, in the order
// written, which volatile keeps a compiler from deferring past such a call,
// and a line begun while another is half-written ends that one first.
volatile char kept[4096];
volatile size_t kept_length;
volatile size_t composed;
volatile int lines_lost;

// The pieces of a line: text as it is, text from elsewhere (a message, a
// source name, the environment), whose control characters would break the
// line and are shown by their codes, and numbers.
struct Quoted {
  Text text;
  size_t limit = Max_Message_Length;
};
struct Hex {
  uint64_t value;
};
// No number that a trace names is negative: sizes, counts, codes, a line of
// the source (named only where it is one) and the system's errors.
struct Decimal {
  uint64_t value;
};

char Hex_Digit(unsigned value) {
  return "0123456789abcdef"[value & 0xF];
}

Text Digits(uint64_t value, unsigned base, char (&digits)[20]) {
  size_t at = sizeof digits;
  do {
    digits[--at] = Hex_Digit(static_cast<unsigned>(value % base));
    value /= base;
  } while (value != 0);
  return {digits + at, sizeof digits - at};
}

void Put_One(Text text) {
  for (char c : text) {
    const size_t at = composed;
    if (at == sizeof kept) return;
    kept[at] = c;
    composed = at + 1;
  }
}

void Put_One(Quoted quoted) {
  const Text text = quoted.text;
  for (size_t i = 0; i < text.length && i < quoted.limit; ++i) {
    auto c = static_cast<unsigned char>(text.data[i]);
    const char escaped[] = {'\\', 'x', Hex_Digit(c >> 4), Hex_Digit(c)};
    Put_One(c >= 0x20 && c != 0x7F ? Text{text.data + i, 1} : Text{escaped, sizeof escaped});
  }
  if (text.length > quoted.limit) Put_One("...");
}

void Put_One(Hex number) {
  char digits[20];
  Put_One("0x");
  Put_One(Digits(number.value, 16, digits));
}

void Put_One(Decimal number) {
  char digits[20];
  Put_One(Digits(number.value, 10, digits));
}

template <class... Pieces> void Put(Pieces... pieces) {
  (Put_One(pieces), ...);
}

void End_Line() {
  const size_t end = composed;
  if (end < sizeof kept) {
    kept[end] = '\n';
    composed = end + 1;
    kept_length = end + 1;
    return;
  }
  composed = kept_length;
  lines_lost = lines_lost + 1;
}

void Begin_Line(unsigned kind) {
  const size_t end = composed;
  if (end > kept_length) {
    // Cut short where the fault came: it is kept for what it says, and says
    // that it stops there. One that had its LF already lacks only its count.
    if (kept[end - 1] != '\n') {
      Put("...; cut short by a fault");
      End_Line();
    } else {
      kept_length = end;
    }
  }
  composed = kept_length;
  const char tag = static_cast<char>(kind);
  Put(Text{&tag, 1});
}

void Put_Heap(const Origin& origin) {
  Put("; a heap request of ", Decimal{origin.size}, " bytes");
  // The allowance is read at the first request, and is never 0 after it.
  if (origin.left == 0) return Put(", the limit not read yet");
  Put(", which must leave the allowance's reserve of ", Decimal{Heap_Reserve}, " bytes, with ",
      Decimal{origin.left}, " bytes of the allowance left, ");
  if (origin.limit == nullptr) return Put("QUIL_MEMORY_LIMIT unset, no limit");
  Put("QUIL_MEMORY_LIMIT=\"", Quoted{origin.limit, 40}, "\"");
  const uint32_t allowance = Memory_Allowance(origin.limit);
  if (allowance == No_Limit) return Put(", no limit");
  Put(", an allowance of ", Decimal{allowance}, " bytes");
}

void Put_Fault(const platform::Fault_Details& fault) {
  Put("; a fault: ");
  if (fault.signal != nullptr) {
    Put(fault.signal, " code ", Decimal{fault.code});
  } else {
    Put("exception code ", Hex{fault.code});
  }
  Put(", address ", Hex{fault.address}, ", instruction pointer ", Hex{fault.instruction_pointer},
      ", stack pointer ", Hex{fault.stack_pointer});
  if (fault.rule != nullptr) Put(", rule: ", fault.rule);
}

void Put_Origin(const Origin& origin) {
  switch (origin.kind) {
  case Origin::Kind::Check:
    Put("; a failed check at ", Quoted{origin.source});
    if (origin.line > 0) Put(":", Decimal{static_cast<uint64_t>(origin.line)});
    return;
  case Origin::Kind::Heap:
    return Put_Heap(origin);
  case Origin::Kind::Write:
    // Only the output files are written to.
    Put("; a failed write to ",
        origin.stream == platform::Standard_Output() ? "standard output" : "standard error");
    if (origin.system_error == 0) return Put(", which took nothing and gave no error");
    return Put(", system error ", Decimal{static_cast<uint64_t>(origin.system_error)});
  case Origin::Kind::Fault:
    return Put_Fault(*origin.fault);
  case Origin::Kind::Replacing:
    return Put("; in place of ", origin.replaced->full_name);
  }
}

} // namespace

unsigned Trace_Selection(const char* eh_debug) {
  if (eh_debug == nullptr) return 0;
  Leading_Number number = Read_Leading_Number(eh_debug);
  // As atoi's int has it: -1 has every bit set.
  uint32_t value = number.negative ? 0 - number.magnitude : number.magnitude;
  return value & (Trace_Raises | Trace_Travel);
}

void Trace_Raise(const Origin& origin) {
  Begin_Line(Trace_Raises);
  Put("raise ", current_error.id->full_name);
  if (current_error.msg_length > 0) Put(" : ", Quoted{current_error.Message()});
  Put_Origin(origin);
  End_Line();
}

void Trace_Leave(const char* what, const char* fate) {
  Begin_Line(Trace_Travel);
  Put("leaves ", what);
  if (fate != nullptr) Put("; ", fate);
  End_Line();
}

void Trace_Outermost(const char* how) {
  Begin_Line(Trace_Travel);
  Put(how);
  End_Line();
}

void Write_Trace() {
  unsigned selection = Trace_Selection(platform::Environment_Value("EH_DEBUG"));
  if (selection == 0) return;
  for (size_t at = 0, end; at < kept_length; at = end) {
    for (end = at + 1; kept[end++] != '\n';) {
    }
    if ((static_cast<unsigned>(kept[at]) & selection) == 0) continue;
    Write_Stderr("EH_DEBUG: ");
    for (size_t i = at + 1; i < end; ++i) {
      const char c = kept[i];
      Write_Stderr({&c, 1});
    }
  }
  if (lines_lost == 0) return;
  char digits[20];
  Write_Stderr("EH_DEBUG: ");
  Write_Stderr(Digits(static_cast<uint64_t>(lines_lost), 10, digits));
  Write_Stderr(" events more, not kept\n");
}

void Forget_Trace() {
  kept_length = 0;
  composed = 0;
  lines_lost = 0;
}

} // namespace errors
