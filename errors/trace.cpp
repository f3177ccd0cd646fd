// The trace of an error's road. Its events are kept in static storage as they
// happen, without the heap, which may be exhausted, and written only when the
// report begins: by then the shutdown has ended the output's line, so that no
// trace line is glued to the fields on a terminal, and the report, on the
// spare stack, is where EH_DEBUG is read, once.
#include "errors/errors.h"
#include "platform/platform.h"

namespace errors {

namespace {

// Where an error came from, beyond its message; each part is there only when
// the raise noted it.
struct Origin {
  const char* check_source; // a failed check, at this source and line
  int check_line;
  bool heap_refused; // a heap request of this size, with this much allowance left
  uint32_t heap_size;
  uint32_t heap_left;
  platform::Stream* write_stream; // a failed write, and the system's error
  platform::System_Error write_error;
  bool fault;
  platform::Fault_Details fault_details;
  const Identity* in_place_of; // raised for another error, which it replaces
};

enum class Event_Kind { Raise, Leave, Outermost };

struct Event {
  Event_Kind kind;
  Occurrence error; // a raise's
  Origin origin;
  const char* what; // a protected call's, or how the outermost level takes it
  const char* fate;
};

// A road has a few events: a raise and the calls it leaves, and perhaps the
// shutdown's own. More than this are counted, not kept.
constexpr int max_events = 12;
Event events[max_events];
int event_count;
int events_lost;
Origin notes;

Event* New_Event(Event_Kind kind) {
  if (event_count == max_events) {
    ++events_lost;
    return nullptr;
  }
  Event* event = &events[event_count++];
  event->kind = kind;
  return event;
}

// One line of the trace. After a write that fails nothing more is written.
// Each piece is a call of its own, not copied into every place that writes
// one: the trace runs once, and its code would only widen the pages that a
// normal run maps.
class Line {
public:
  explicit Line(bool& writing) : writing_(writing) { Put("EH_DEBUG: "); }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  ~Line() { Put("\n"); }

  [[gnu::noinline]] Line& Put(Text text) {
    writing_ = writing_ && Write_Stderr(text);
    return *this;
  }
  // Text from elsewhere (a message, a source name, the environment), as far
  // as limit characters: a control character would break the line, so it is
  // shown by its code.
  [[gnu::noinline]] Line& Quote(Text text, size_t limit = Max_Message_Length) {
    for (size_t i = 0; i < text.length && i < limit; ++i) {
      auto c = static_cast<unsigned char>(text.data[i]);
      if (c >= 0x20 && c != 0x7F) {
        Put({text.data + i, 1});
      } else {
        const char escaped[] = {'\\', 'x', Hex_Digit(c >> 4), Hex_Digit(c & 0xF)};
        Put({escaped, sizeof escaped});
      }
    }
    if (text.length > limit) Put("...");
    return *this;
  }
  [[gnu::noinline]] Line& Decimal(uint64_t value, bool negative = false) {
    char digits[21];
    size_t at = sizeof digits;
    do {
      digits[--at] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    if (negative) Put("-");
    return Put({digits + at, sizeof digits - at});
  }
  [[gnu::noinline]] Line& Hex(uintptr_t value) {
    char digits[2 * sizeof value];
    size_t at = sizeof digits;
    do {
      digits[--at] = Hex_Digit(static_cast<unsigned>(value & 0xF));
      value >>= 4;
    } while (value != 0);
    return Put("0x").Put({digits + at, sizeof digits - at});
  }

private:
  static char Hex_Digit(unsigned value) { return "0123456789abcdef"[value]; }
  bool& writing_;
};

Line& Put_Number(Line& line, int value) {
  return value < 0 ? line.Decimal(0 - static_cast<uint64_t>(value), true)
                   : line.Decimal(static_cast<uint64_t>(value));
}

const char* Stream_Name(const platform::Stream* stream) {
  if (stream == platform::Standard_Output()) return "standard output";
  if (stream == platform::Standard_Error()) return "standard error";
  return "standard input";
}

// The limit as the allocator read it: the environment does not change while
// the program runs, so it is read again here rather than kept by every run.
void Put_Limit(Line& line) {
  const char* limit = platform::Environment_Value("QUIL_MEMORY_LIMIT");
  if (limit == nullptr) {
    line.Put("QUIL_MEMORY_LIMIT unset, no limit");
    return;
  }
  line.Put("QUIL_MEMORY_LIMIT=\"").Quote(limit, 40).Put("\"");
  uint32_t allowance = Memory_Allowance(limit);
  if (allowance == No_Limit) {
    line.Put(", no limit");
  } else {
    line.Put(", an allowance of ").Decimal(allowance).Put(" bytes");
  }
}

void Put_Fault(Line& line, const platform::Fault_Details& fault) {
  line.Put("; a fault: ");
  if (fault.signal != nullptr) {
    line.Put(fault.signal).Put(" code ").Decimal(fault.code);
  } else {
    line.Put("exception code ").Hex(fault.code);
  }
  line.Put(", address ").Hex(fault.address);
  line.Put(", instruction pointer ").Hex(fault.instruction_pointer);
  line.Put(", stack pointer ").Hex(fault.stack_pointer);
  if (fault.rule != nullptr) line.Put(", rule: ").Put(fault.rule);
}

void Put_Raise(Line& line, const Event& event) {
  line.Put("raise ").Put(event.error.id->full_name);
  if (event.error.msg_length > 0) line.Put(" : ").Quote(event.error.Message());
  const Origin& origin = event.origin;
  if (origin.check_source != nullptr) {
    line.Put("; a failed check at ").Quote(origin.check_source);
    if (origin.check_line > 0) Put_Number(line.Put(":"), origin.check_line);
  }
  if (origin.write_stream != nullptr) {
    line.Put("; a failed write to ").Put(Stream_Name(origin.write_stream));
    Put_Number(line.Put(", system error "), origin.write_error.number);
    if (origin.write_error.name != nullptr) line.Put(" (").Put(origin.write_error.name).Put(")");
  }
  if (origin.heap_refused) {
    line.Put("; a heap request of ").Decimal(origin.heap_size).Put(" bytes, ");
    // The allowance is read at the first request, and is never 0 after it.
    if (origin.heap_left == 0) {
      line.Put("the limit not read yet");
    } else {
      line.Put("refused with ").Decimal(origin.heap_left).Put(" bytes of the allowance left, ");
      Put_Limit(line);
    }
  }
  if (origin.fault) Put_Fault(line, origin.fault_details);
  if (origin.in_place_of != nullptr) line.Put("; in place of ").Put(origin.in_place_of->full_name);
}

bool Selected(Event_Kind kind, unsigned selection) {
  return (selection & (kind == Event_Kind::Raise ? Trace_Raises : Trace_Travel)) != 0;
}

} // namespace

unsigned Trace_Selection(const char* eh_debug) {
  if (eh_debug == nullptr) return 0;
  Leading_Number number = Read_Leading_Number(eh_debug);
  // As atoi's int has it: -1 has every bit set.
  uint32_t value = number.negative ? 0 - number.magnitude : number.magnitude;
  return value & (Trace_Raises | Trace_Travel);
}

void Note_Check(const char* source, int line) {
  notes.check_source = source;
  notes.check_line = line;
}

void Note_Heap_Refusal(uint32_t size) {
  notes.heap_refused = true;
  notes.heap_size = size;
  notes.heap_left = Available_Memory;
}

void Note_Failed_Write(platform::Stream* stream) {
  notes.write_stream = stream;
  notes.write_error = platform::Last_System_Error();
}

// A fault may come in the middle of any other raise: it is its own origin.
void Note_Fault(const platform::Fault_Details& details) {
  notes = {};
  notes.fault = true;
  notes.fault_details = details;
}

void Note_In_Place_Of(const Identity& earlier) {
  notes.in_place_of = &earlier;
}

void Trace_Raise() {
  if (Event* event = New_Event(Event_Kind::Raise)) {
    event->error = current_error;
    event->origin = notes;
  }
  notes = {};
}

void Trace_Leave(const char* what, const char* fate) {
  if (Event* event = New_Event(Event_Kind::Leave)) {
    event->what = what;
    event->fate = fate;
  }
}

void Trace_Outermost(const char* how) {
  if (Event* event = New_Event(Event_Kind::Outermost)) event->what = how;
}

void Write_Trace() {
  unsigned selection = Trace_Selection(platform::Environment_Value("EH_DEBUG"));
  if (selection == 0) return;
  bool writing = true;
  for (int i = 0; i < event_count && writing; ++i) {
    const Event& event = events[i];
    if (!Selected(event.kind, selection)) continue;
    Line line(writing);
    switch (event.kind) {
    case Event_Kind::Raise:
      Put_Raise(line, event);
      break;
    case Event_Kind::Leave:
      line.Put("leaves ").Put(event.what);
      if (event.fate != nullptr) line.Put("; ").Put(event.fate);
      break;
    case Event_Kind::Outermost:
      line.Put(event.what);
      break;
    }
  }
  if (events_lost > 0 && writing) {
    Line line(writing);
    line.Decimal(static_cast<uint64_t>(events_lost)).Put(" events more, not kept");
  }
}

void Forget_Trace() {
  event_count = 0;
  events_lost = 0;
  notes = {};
}

} // namespace errors
