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
// with LF. A line that does not fit is counted instead.
char kept[4096];
size_t kept_length;
size_t line_start;
int lines_lost;

void Put(Text text) {
  for (char c : text)
    if (kept_length < sizeof kept) kept[kept_length++] = c;
}

char Hex_Digit(unsigned value) {
  return "0123456789abcdef"[value & 0xF];
}

// Text from elsewhere (a message, a source name, the environment), as far as
// limit characters: a control character would break the line, so it is shown
// by its code.
void Quote(Text text, size_t limit = Max_Message_Length) {
  for (size_t i = 0; i < text.length && i < limit; ++i) {
    auto c = static_cast<unsigned char>(text.data[i]);
    const char escaped[] = {'\\', 'x', Hex_Digit(c >> 4), Hex_Digit(c)};
    Put(c >= 0x20 && c != 0x7F ? Text{text.data + i, 1} : Text{escaped, sizeof escaped});
  }
  if (text.length > limit) Put("...");
}

Text Digits(uint64_t value, unsigned base, char (&digits)[20]) {
  size_t at = sizeof digits;
  do {
    digits[--at] = Hex_Digit(static_cast<unsigned>(value % base));
    value /= base;
  } while (value != 0);
  return {digits + at, sizeof digits - at};
}

void Number(uint64_t value, unsigned base = 10) {
  char digits[20];
  if (base == 16) Put("0x");
  Put(Digits(value, base, digits));
}

void Signed(int value) {
  if (value < 0) Put("-");
  Number(value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
}

void Begin_Line(unsigned kind) {
  line_start = kept_length;
  const char tag = static_cast<char>(kind);
  Put({&tag, 1});
}

void End_Line() {
  if (kept_length < sizeof kept) {
    kept[kept_length++] = '\n';
    return;
  }
  kept_length = line_start;
  ++lines_lost;
}

void Put_Stream(const platform::Stream* stream) {
  if (stream == platform::Standard_Output()) return Put("standard output");
  if (stream == platform::Standard_Error()) return Put("standard error");
  Put("standard input");
}

void Put_Limit(const char* limit) {
  if (limit == nullptr) return Put("QUIL_MEMORY_LIMIT unset, no limit");
  Put("QUIL_MEMORY_LIMIT=\"");
  Quote(limit, 40);
  Put("\"");
  uint32_t allowance = Memory_Allowance(limit);
  if (allowance == No_Limit) return Put(", no limit");
  Put(", an allowance of ");
  Number(allowance);
  Put(" bytes");
}

void Put_Origin(const Origin& origin) {
  switch (origin.kind) {
  case Origin::Kind::Check:
    Put("; a failed check at ");
    Quote(origin.source);
    if (origin.line > 0) {
      Put(":");
      Signed(origin.line);
    }
    return;
  case Origin::Kind::Heap:
    Put("; a heap request of ");
    Number(origin.size);
    // The allowance is read at the first request, and is never 0 after it.
    if (origin.left == 0) return Put(" bytes, the limit not read yet");
    Put(" bytes, which must leave the allowance's reserve of ");
    Number(Heap_Reserve);
    Put(" bytes, with ");
    Number(origin.left);
    Put(" bytes of the allowance left, ");
    return Put_Limit(origin.limit);
  case Origin::Kind::Write:
    Put("; a failed write to ");
    Put_Stream(origin.stream);
    if (origin.system_error == 0) return Put(", which took nothing and gave no error");
    Put(", system error ");
    return Signed(origin.system_error);
  case Origin::Kind::Fault: {
    const platform::Fault_Details& fault = *origin.fault;
    Put("; a fault: ");
    if (fault.signal != nullptr) {
      Put(fault.signal);
      Put(" code ");
      Number(fault.code);
    } else {
      Put("exception code ");
      Number(fault.code, 16);
    }
    Put(", address ");
    Number(fault.address, 16);
    Put(", instruction pointer ");
    Number(fault.instruction_pointer, 16);
    Put(", stack pointer ");
    Number(fault.stack_pointer, 16);
    if (fault.rule == nullptr) return;
    Put(", rule: ");
    return Put(fault.rule);
  }
  case Origin::Kind::Replacing:
    Put("; in place of ");
    return Put(origin.replaced->full_name);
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
  Put("raise ");
  Put(current_error.id->full_name);
  if (current_error.msg_length > 0) {
    Put(" : ");
    Quote(current_error.Message());
  }
  Put_Origin(origin);
  End_Line();
}

void Trace_Leave(const char* what, const char* fate) {
  Begin_Line(Trace_Travel);
  Put("leaves ");
  Put(what);
  if (fate != nullptr) {
    Put("; ");
    Put(fate);
  }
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
  for (size_t at = 0; at < kept_length;) {
    size_t end = at + 1;
    while (kept[end++] != '\n') {
    }
    if ((static_cast<unsigned>(kept[at]) & selection) != 0) {
      Write_Stderr("EH_DEBUG: ");
      Write_Stderr({kept + at + 1, end - at - 1});
    }
    at = end;
  }
  if (lines_lost == 0) return;
  char digits[20];
  Write_Stderr("EH_DEBUG: ");
  Write_Stderr(Digits(static_cast<uint64_t>(lines_lost), 10, digits));
  Write_Stderr(" events more, not kept\n");
}

void Forget_Trace() {
  kept_length = 0;
  lines_lost = 0;
}

} // namespace errors
