/*
 * Drives the run-time's error path on a substitute platform: an error is composed, raised and
 * carried to the protected call around it, or reported with an exit where there is none. Completes
 * runs code as a protected call and tells whether it reached its end; fake::Exit_Of catches the
 * exit that code asks for. Results are read from shared state: errors::current_error holds the
 * error last set, and the fake streams, heap and environment show what reached the platform. The
 * allowance, the kept trace and report_stage outlast one call, so a test that makes several runs
 * resets what they touched in between.
 */
#include "tests/runtime_fixture.h"

#include <climits>
#include <cstdint>
#include <regex>

namespace {

using Errors = Runtime;

// One message to compose: source and line say where, check says what. A null check stands for no
// text at all, which is not the same row as an empty source.
struct Check_Case {
  std::string source;
  int line;
  const char* check;
  std::string expected;
};

// The message is the source, a colon with the line, then a space and the text, held to 200
// characters. A line number that does not fit is dropped whole, while the text is cut wherever the
// room ends. With 197 characters of source ":39" ends exactly at 200; with 198 it would end at
// 201, so it is left out and the two free places take " a". A line of zero or below is not shown,
// and a null text brings no space with it.
TEST_F(Errors, CheckMessagesAreComposedWithinTwoHundredCharacters) {
  const std::string n197(197, 'a'), n198(198, 'b'), n200(200, 'c'), n250(250, 'd');
  const std::string z300(300, 'z');
  const Check_Case cases[] = {
      {"quendorpelmavistrok", 39, "access check failed",
       "quendorpelmavistrok:39 access check failed"},
      {n197, 39, "access check failed", n197 + ":39"},
      {n198, 39, "access check failed", n198 + " a"},
      {n200, 39, "access check failed", n200},
      {n250, 39, "access check failed", n250.substr(0, 200)},
      {"unit", 0, "access check failed", "unit access check failed"},
      {"unit", -7, "access check failed", "unit access check failed"},
      {"unit", INT_MAX, "x", "unit:2147483647 x"},
      {"unit", 12, nullptr, "unit:12"},
      {"", 5, "t", ":5 t"},
      {"u", 1, z300.c_str(), "u:1 " + z300.substr(0, 196)},
  };
  for (const Check_Case& row : cases) {
    // This composes into current_error without raising, so no protected call is needed around it.
    // The rows share that one record: "unit" after the 250-character source also shows that
    // nothing of the longer message stays behind.
    errors::Set_Check_Message(errors::CONSTRAINT_ERROR, row.source.c_str(), row.line, row.check);
    EXPECT_EQ(Message(), row.expected) << row.source.size() << " characters at line " << row.line;
    EXPECT_EQ(errors::current_error.num_tracebacks, 0);
    EXPECT_EQ(errors::current_error.id, &errors::CONSTRAINT_ERROR);
  }
  errors::Set_Check_Message(errors::CONSTRAINT_ERROR, "quendorpelmavistrok", 39,
                            "access check failed");
  // The length is 19 for the source, 3 for ":39", 1 for the space and 19 for the text.
  EXPECT_EQ(errors::current_error.msg_length, 42);
}

TEST_F(Errors, AnAccessCheckFailureRaisesConstraintErrorAndNeverReturns) {
  bool returned = false;
  EXPECT_FALSE(Completes([&] {
    // The caller passes only the place; the words "access check failed" come from the check
    // routine itself. The flag is set behind the call, so it would show a return that the result
    // of Completes alone could not tell from a later raise.
    __quil_rcheck_00("quendorpelmavistrok", 39);
    returned = true;
  }));
  EXPECT_FALSE(returned);
  EXPECT_EQ(Error_Name(), "CONSTRAINT_ERROR");
  EXPECT_EQ(Message(), "quendorpelmavistrok:39 access check failed");
}

TEST_F(Errors, AFixedTextIsCutAtTwoHundredCharacters) {
  // Static, because the lambda below captures nothing and can still name it.
  static const std::string long_text(260, 'm');
  EXPECT_FALSE(Completes([] {
    Raise(errors::PROGRAM_ERROR, {long_text.data(), long_text.size()});
  }));
  EXPECT_EQ(Message(), long_text.substr(0, 200));
  // The record still holds the 200 characters of the raise before; an empty text must bring the
  // length back to 0.
  EXPECT_FALSE(Completes([] { Raise(errors::PROGRAM_ERROR, ""); }));
  EXPECT_EQ(errors::current_error.msg_length, 0);
}

// The inner call takes the error and gives false, after which the outer one carries on as if
// nothing had been raised and completes. An error that went further out would leave outer_went_on
// false.
TEST_F(Errors, AnErrorTravelsToTheInnermostProtectedCallOnly) {
  bool outer_went_on = false;
  bool inner_completed = true;
  EXPECT_TRUE(Completes([&] {
    inner_completed = Completes([] { Raise(errors::STORAGE_ERROR, "x"); });
    outer_went_on = true;
  }));
  EXPECT_FALSE(inner_completed);
  EXPECT_TRUE(outer_went_on);
}

TEST_F(Errors, AnErrorOutsideEveryProtectedCallIsReportedWhereItIsRaised) {
  // There is no Completes here, so the raise has nowhere to go and reports the error itself, then
  // exits with status 1.
  const auto exited = fake::Exit_Of([] { Raise(errors::STORAGE_ERROR, "x"); });
  ASSERT_TRUE(exited.has_value());
  EXPECT_EQ(exited->status, 1);
  // This is the ordinary exit; at_once is kept for an error that comes while the report is being
  // written.
  EXPECT_FALSE(exited->at_once);
  EXPECT_EQ(fake::error.written, "\nraised STORAGE_ERROR : x\n");
}

TEST_F(Errors, AResetForgetsAProtectedCallThatAnExitLeft) {
  // The substitute platform's exit jumps out of the protected call without
  // ending it, as no program can: its record is dead.
  const auto left = fake::Exit_Of([] { Completes([] { platform::Exit(3); }); });
  ASSERT_TRUE(left.has_value());
  EXPECT_EQ(left->status, 3);
  // Without the reset the next raise would find the dead record and try to go back into a call
  // whose frame is gone.
  errors::Reset_For_Test();
  // An error then meets no protected call, and is reported where it is raised.
  const auto exited = fake::Exit_Of([] { Raise(errors::PROGRAM_ERROR, "after"); });
  ASSERT_TRUE(exited.has_value());
  EXPECT_EQ(exited->status, 1);
  EXPECT_EQ(fake::error.written, "\nraised PROGRAM_ERROR : after\n");
}

// The setting counts kibibytes, and a reserve of 4096 bytes is added: "11" gives 11 * 1024 + 4096
// = 15360. White space and one sign may lead, and reading stops at the first character that is no
// digit; no number or a negative one counts as 0 and leaves the reserve alone. 4194299 is the last
// value that fits, at 4294966272; 4194300 would make exactly 2 to the 32nd, so it becomes
// 0xFFFFFFFF, which stands for no limit.
TEST_F(Errors, TheMemoryLimitIsReadAsAtoiReadsIt) {
  const struct {
    const char* text;
    std::uint32_t allowance;
  } cases[] = {
      {"11", 15360},
      {"10", 14336},
      {"  11abc", 15360},
      {"\t\n\v\f\r 7", 11264},
      {"+11", 15360},
      {"0", 4096},
      {"", 4096},
      {"abc", 4096},
      {"- 5", 4096},
      {"-1", 4096},
      {"-99999999999999999999", 4096},
      {"4194299", 4294966272u},
      {"4194300", 0xFFFFFFFF},
      {"99999999999999999999", 0xFFFFFFFF},
      {"0000000000000000000011", 15360},
  };
  for (const auto& row : cases)
    EXPECT_EQ(errors::Memory_Allowance(row.text), row.allowance) << '"' << row.text << '"';
}

// Asks the allocator under protection and turns a raised error into null. The error stays in
// current_error, so a test can look at its name and message afterwards.
void* Allocate(std::uint32_t size) {
  void* block = nullptr;
  if (!Completes([&] { block = __quil_malloc(size); })) return nullptr;
  return block;
}

// With nothing set the allowance starts at 0xFFFFFFFF and is still counted down. A block costs its
// size and 8 bytes more, though the heap is asked for the bare size. A request for 0 bytes is made
// as one for 1, so it yields a block of its own and costs 9.
TEST_F(Errors, WithoutALimitTheAllocatorReadsTheSettingOnceAndSubtractsBlockSizes) {
  EXPECT_NE(Allocate(10256), nullptr);
  EXPECT_NE(Allocate(8), nullptr);
  EXPECT_NE(Allocate(0), nullptr);
  EXPECT_EQ(fake::environment_reads, 1);
  EXPECT_EQ(fake::heap.requests, (std::vector<std::size_t>{10256, 8, 1}));
  EXPECT_EQ(errors::Available_Memory, 0xFFFFFFFFu - (10256 + 8) - (8 + 8) - (1 + 8));
}

// Ten kibibytes give 14336 bytes, but the request needs 10256 + 4096 = 14352. A refused request
// costs nothing, so the allowance stays whole.
TEST_F(Errors, TheLimitRefusesBeforeTheHeapIsAsked) {
  fake::environment["QUIL_MEMORY_LIMIT"] = "10";
  EXPECT_EQ(Allocate(10256), nullptr);
  EXPECT_EQ(Error_Name(), "STORAGE_ERROR");
  EXPECT_EQ(Message(), "heap memory limit exceeded");
  EXPECT_TRUE(fake::heap.requests.empty());
  EXPECT_EQ(errors::Available_Memory, 14336u);
}

// From 15360 the first block takes 10264 and leaves 5096; the second takes 24 and leaves 5072. The
// last request comes to 9096 with the reserve and is refused. The setting is read at the first
// request and not again, even when a later one fails.
TEST_F(Errors, ElevenKibibytesHoldTheStartUpBlockAndTheCell) {
  fake::environment["QUIL_MEMORY_LIMIT"] = "11";
  ASSERT_NE(Allocate(10256), nullptr);
  ASSERT_NE(Allocate(16), nullptr);
  EXPECT_EQ(errors::Available_Memory, 15360u - 10264 - 24);
  EXPECT_EQ(Allocate(5000), nullptr); // 5000 + 4096 is past what is left
  EXPECT_EQ(Message(), "heap memory limit exceeded");
  EXPECT_EQ(fake::environment_reads, 1);
}

// On the bound: what is left must hold the request and more than the whole
// reserve beside it. A request that would leave the reserve exactly is
// refused, and one a byte smaller is not.
TEST_F(Errors, TheLimitRefusesARequestThatLeavesNoMoreThanTheReserve) {
  fake::environment["QUIL_MEMORY_LIMIT"] = "11";
  ASSERT_NE(Allocate(10256), nullptr);
  ASSERT_EQ(errors::Available_Memory, 15360u - 10264); // 5096: 1000 and the reserve
  EXPECT_EQ(Allocate(1000), nullptr);
  EXPECT_EQ(Message(), "heap memory limit exceeded");
  EXPECT_EQ(fake::heap.requests, (std::vector<std::size_t>{10256}));
  // 999 + 4096 = 5095 is below the 5096 left. The 8 bytes that a block costs on top play no part
  // in this comparison, but they are subtracted once it has passed.
  EXPECT_NE(Allocate(999), nullptr);
  EXPECT_EQ(errors::Available_Memory, 5096u - (999 + 8));
}

// The size 0xFFFFFFFF is turned away first, before the setting is read and before the heap is
// asked.
TEST_F(Errors, TheLargestSizeIsRefusedBeforeAnythingElseIsConsulted) {
  EXPECT_EQ(Allocate(0xFFFFFFFF), nullptr);
  EXPECT_EQ(Message(), "object too large");
  EXPECT_EQ(fake::environment_reads, 0);
  EXPECT_TRUE(fake::heap.requests.empty());
  // Zero here means that the allowance has not been set up yet, not that it is used up.
  EXPECT_EQ(errors::Available_Memory, 0u);
}

// In 32 bits 0xFFFFF000 + 4096 wraps to 0, which would pass as a tiny request. The refusal shows
// that the comparison does not wrap, even with the allowance at its highest.
TEST_F(Errors, ASizeNearTheTopCannotWrapPastTheLimit) {
  EXPECT_EQ(Allocate(0xFFFFF000), nullptr);
  EXPECT_EQ(Message(), "heap memory limit exceeded");
  EXPECT_TRUE(fake::heap.requests.empty());
}

TEST_F(Errors, AHeapThatRefusesGivesHeapExhausted) {
  // The heap refuses from its first request on. The limit has let the request through by then, so
  // the message is the heap's and not the limit's.
  fake::heap.refuse_from = 0;
  EXPECT_EQ(Allocate(8), nullptr);
  EXPECT_EQ(Error_Name(), "STORAGE_ERROR");
  EXPECT_EQ(Message(), "heap exhausted");
}

TEST_F(Errors, WriteStderrNeverWritesACarriageReturn) {
  // The count of writes shows that a carriage return is skipped rather than offered and lost: five
  // characters go in and three are tried.
  errors::Write_Stderr("a\rb\r\n");
  EXPECT_EQ(fake::error.written, "ab\n");
  EXPECT_EQ(fake::error.char_writes, 3);
}

// A message as the error holds it, and the whole of what the report must write for it.
struct Report_Case {
  std::string message;
  std::string expected;
};

// The table holds sixteen identities, one more than the start-up registers;
// one past them is not kept, and an index outside the table names none.
TEST_F(Errors, TheIdentityTableKeepsSixteenAndNamesNoneOutsideThem) {
  errors::Clear_Identity_Table();
  // One more than the table holds. The table keeps addresses and no copies, as the comparisons
  // below show, so the identities are static and outlive their registration.
  static const errors::Identity ids[17] = {};
  for (const errors::Identity& id : ids)
    errors::Register_Identity(id);
  EXPECT_EQ(errors::Registered_Identity_Count(), 16);
  EXPECT_EQ(errors::Registered_Identity(0), &ids[0]);
  EXPECT_EQ(errors::Registered_Identity(15), &ids[15]);
  EXPECT_EQ(errors::Registered_Identity(16), nullptr);
  EXPECT_EQ(errors::Registered_Identity(-1), nullptr);
  errors::Clear_Identity_Table();
  EXPECT_EQ(errors::Registered_Identity(0), nullptr);
}

// An empty message drops the " : " along with it, and a carriage return inside the message is left
// out of the report.
TEST_F(Errors, TheReportHasOneForm) {
  const Report_Case cases[] = {
      {"heap exhausted", "\nraised STORAGE_ERROR : heap exhausted\n"},
      {"", "\nraised STORAGE_ERROR\n"},
      {"a\rb", "\nraised STORAGE_ERROR : ab\n"},
  };
  for (const Report_Case& row : cases) {
    fake::error = {};
    // The report moves this stage on as it works and acts differently when it is entered again in
    // a later one. Left as the row before put it, it would keep the next row from a full report.
    errors::report_stage = errors::Report_Stage::None;
    errors::Occurrence error = {&errors::STORAGE_ERROR, {}, 0, 0};
    // The message is counted by msg_length and not ended by a null, so the length must grow with
    // the characters.
    for (char ch : row.message)
      error.msg[error.msg_length++] = ch;
    const auto exited = fake::Exit_Of([&] { errors::Report_Unhandled_Error(error, nullptr); });
    ASSERT_TRUE(exited.has_value()) << "the report returned";
    EXPECT_EQ(exited->status, 1);
    EXPECT_EQ(fake::error.written, row.expected);
  }
}

// Builds an error by hand without raising it, so current_error stays untouched. The text must not
// be null and must fit into msg.
errors::Occurrence Constraint(const char* text) {
  errors::Occurrence error = {&errors::CONSTRAINT_ERROR, {}, 0, 0};
  for (const char* p = text; *p != '\0'; ++p)
    error.msg[error.msg_length++] = *p;
  return error;
}

// Gives the status the report exits with, or -1 if it came back, which no test here expects. A
// null shutdown means there is nothing to run before the report.
int Report(const errors::Occurrence& error, void (*shutdown)()) {
  const auto exited = fake::Exit_Of([&] { errors::Report_Unhandled_Error(error, shutdown); });
  return exited.has_value() ? exited->status : -1;
}

// The shutdown writes to standard output and the report to standard error, so neither stream alone
// could show the order. written_in_order gathers both: the first line end is the shutdown's, the
// second opens the report.
TEST_F(Errors, TheShutdownRunsBeforeTheReportIsWritten) {
  EXPECT_EQ(
      Report(Constraint("m"), [] { platform::Write_Char(platform::Standard_Output(), '\n'); }), 1);
  EXPECT_EQ(fake::written_in_order, "\n\nraised CONSTRAINT_ERROR : m\n");
}

// The raise inside the shutdown meets no protected call, so it enters the report a second time.
// That second report exits, and the first error, "m", is never written.
TEST_F(Errors, AnErrorOfTheShutdownIsReportedInstead) {
  EXPECT_EQ(Report(Constraint("m"), [] { Raise(errors::PROGRAM_ERROR, "new_line:9"); }), 1);
  EXPECT_EQ(fake::error.written, "\nraised PROGRAM_ERROR : new_line:9\n");
}

TEST_F(Errors, ACharacterOfTheReportThatCannotBeWrittenIsLostAndTheRestTried) {
  // Writes count from 0 with the leading line end, so 2 and 5 are the a and the e of "raised".
  fake::error.failing_writes = {2, 5};
  EXPECT_EQ(Report(Constraint("m"), nullptr), 1);
  EXPECT_EQ(fake::error.written, "\nrisd CONSTRAINT_ERROR : m\n");
  // A stream that takes nothing more is still offered every character.
  fake::Reset_For_Test();
  // The first report has used up the stages, so a second one in the same test needs this as well
  // as a clean platform.
  errors::report_stage = errors::Report_Stage::None;
  fake::error.capacity = 3;
  EXPECT_EQ(Report(Constraint("m"), nullptr), 1);
  EXPECT_EQ(fake::error.written, "\nra");
  // The full report has 29 characters, and all are offered although the stream took three.
  EXPECT_EQ(fake::error.char_writes, 29);
}

// The stage says that a shutdown is already under way. The one passed in is then not run again:
// its line end would stand in front of the report's own.
TEST_F(Errors, AnErrorThatEscapesTheReportsShutdownIsReportedInstead) {
  errors::report_stage = errors::Report_Stage::Shutting_Down;
  EXPECT_EQ(
      Report(Constraint("later"), [] { platform::Write_Char(platform::Standard_Output(), '\n'); }),
      1);
  EXPECT_EQ(fake::written_in_order, "\nraised CONSTRAINT_ERROR : later\n");
}

// The number is read first and its two lowest bits are kept: 4 is binary 100 and selects nothing,
// 5 is 101 and selects 1. A negative number counts by its two's complement bits, so -1 selects
// both and -2 only the second. "0x3" stops at the x and is 0.
TEST_F(Errors, EhDebugIsReadAsTheMemoryLimitIsAndOnlyItsTwoBitsCount) {
  const struct {
    const char* text;
    unsigned selection;
  } cases[] = {
      {nullptr, 0},
      {"", 0},
      {"0", 0},
      {"abc", 0},
      {"1", 1},
      {"2", 2},
      {"3", 3},
      {" \t3", 3},
      {"+2", 2},
      {"3x", 3},
      {"4", 0},
      {"5", 1},
      {"255", 3},
      {"-1", 3},
      {"-2", 2},
      {"- 1", 0},
      {"1 2", 1},
      {"0x3", 0},
      {"99999999999999999999", 3},
  };
  for (const auto& row : cases)
    EXPECT_EQ(errors::Trace_Selection(row.text), row.selection)
        << '"' << (row.text != nullptr ? row.text : "(unset)") << '"';
}

// A run that fails the way the program can, on the substitute platform: the
// events kept as they happen, and written before the report.
std::string Failed_Run_Trace(const char* eh_debug, void (*raise)()) {
  // A null leaves the variable unset, which is a different case from an empty value.
  if (eh_debug != nullptr) fake::environment["EH_DEBUG"] = eh_debug;
  // Completes adds no such line by itself, so the call that was left is named here. It must come
  // before the report, which writes what has been kept and then exits.
  if (!Completes(raise)) errors::Trace_Leave("the demonstration", nullptr);
  Report(errors::current_error, nullptr);
  const std::string& written = fake::error.written;
  // The search runs from the end to find where the report starts. The line end that opens the
  // report is cut off with it, while the trace keeps the one that ends its last line.
  return written.substr(0, written.rfind("\nraised "));
}

void Raise_A_Failed_Check() {
  __quil_rcheck_00("quendorpelmavistrok", 39);
}

// Bit 1 selects where errors were raised, bit 2 the way they travelled. The setting is first read
// by the report, so both kinds of event must have been kept before it is known which are wanted.
TEST_F(Errors, TheTraceWritesTheBitsEhDebugSelectsBeforeTheReport) {
  const std::string raise = "EH_DEBUG: raise CONSTRAINT_ERROR : quendorpelmavistrok:39 access "
                            "check failed; a failed check at quendorpelmavistrok:39\n";
  const std::string travel =
      "EH_DEBUG: leaves the demonstration\nEH_DEBUG: no handler at the outermost level\n";
  const struct {
    const char* eh_debug;
    std::string trace;
  } cases[] = {
      {nullptr, ""}, {"0", ""}, {"1", raise}, {"2", travel}, {"3", raise + travel},
  };
  for (const auto& row : cases) {
    fake::Reset_For_Test();
    // Events are kept across runs until they are forgotten; without this a row would also show
    // those of the rows before it.
    errors::Forget_Trace();
    errors::report_stage = errors::Report_Stage::None;
    EXPECT_EQ(Failed_Run_Trace(row.eh_debug, Raise_A_Failed_Check), row.trace) << row.eh_debug;
    EXPECT_TRUE(fake::error.written.ends_with(
        "\nraised CONSTRAINT_ERROR : quendorpelmavistrok:39 access check failed\n"));
    EXPECT_EQ(fake::environment_reads, 1) << "EH_DEBUG is read once, by the report";
  }
}

// The error is caught and the run goes on, so there is no report, and without a report neither the
// setting is read nor the trace written.
TEST_F(Errors, ARaiseThatIsHandledReadsNothing) {
  EXPECT_FALSE(Completes(Raise_A_Failed_Check));
  EXPECT_EQ(fake::environment_reads, 0);
  EXPECT_EQ(fake::error.written, "");
}

TEST_F(Errors, TheTraceNamesWhereEachErrorCameFrom) {
  const struct {
    const char* how;
    void (*raise)();
    std::string line; // a pattern, where the line names a line of the source
  } cases[] = {
      {"a fault",
       [] {
         // Static, so that the details can still be read after the raise has left this lambda.
         // They are the signal's name, its code, the address, the instruction pointer, the stack
         // pointer and the rule that was applied.
         static const platform::Fault_Details details = {"SIGSEGV", 1,          0,
                                                         0x401a2b,  0x7ffc0010, "unaligned"};
         errors::Raise_With_Text(errors::PROGRAM_ERROR, "EXCEPTION_ACCESS_VIOLATION",
                                 {.kind = errors::Origin::Kind::Fault, .fault = &details});
       },
       "raise PROGRAM_ERROR : EXCEPTION_ACCESS_VIOLATION; a fault: SIGSEGV code 1, address 0x0, "
       "instruction pointer 0x401a2b, stack pointer 0x7ffc0010, rule: unaligned"},
      {"an exception",
       [] {
         // Without a signal name the code is written as an exception code in hexadecimal, and
         // without a rule that part is left out. The empty message drops the " : " as in the
         // report.
         static const platform::Fault_Details details = {nullptr, 0xC0000005, 0xdeadbeef,
                                                         0x10,    0x20,       nullptr};
         errors::Raise_With_Text(errors::PROGRAM_ERROR, "",
                                 {.kind = errors::Origin::Kind::Fault, .fault = &details});
       },
       "raise PROGRAM_ERROR; a fault: exception code 0xc0000005, address 0xdeadbeef, instruction "
       "pointer 0x10, stack pointer 0x20"},
      {"a failed field, with the system's error",
       [] {
         textout::Open_Standard_Files();
         fake::output.capacity = 0;
         fake::write_error = 28;
         textout::Put(5);
       },
       "raise KEB\\.IO_EXCEPTIONS\\.DEVICE_ERROR : put:[0-9]+; a failed write to standard output, "
       "system error 28"},
      {"a failed line end, with none",
       [] {
         // The field takes 11 characters, so a capacity of 11 lets it through and makes the line
         // end fail, which closing the files writes. No write_error is set, hence the words about
         // no error given.
         textout::Open_Standard_Files();
         textout::Put(5);
         fake::output.capacity = 11;
         textout::Close_All_Files();
       },
       "raise KEB\\.IO_EXCEPTIONS\\.DEVICE_ERROR : new_line:[0-9]+; a failed write to standard "
       "output, which took nothing and gave no error"},
      {"a failed write to standard error",
       [] {
         errors::Raise_With_Text(errors::DEVICE_ERROR, "put:1",
                                 {.kind = errors::Origin::Kind::Write,
                                  .stream = platform::Standard_Error(),
                                  .system_error = 5});
       },
       "raise KEB\\.IO_EXCEPTIONS\\.DEVICE_ERROR : put:1; a failed write to standard error, "
       "system error 5"},
      {"the limit",
       [] {
         // The number read is 5, so the allowance is 5 * 1024 + 4096 = 9216. The trace quotes the
         // setting as it was given, with unprintable characters written as \x and two digits.
         fake::environment["QUIL_MEMORY_LIMIT"] = " 5\x01\x7F";
         (void)__quil_malloc(10256);
       },
       "raise STORAGE_ERROR : heap memory limit exceeded; a heap request of 10256 bytes, which "
       "must leave the allowance's reserve of 4096 bytes, with 9216 bytes of the allowance left, "
       "QUIL_MEMORY_LIMIT=\" 5\\\\x01\\\\x7f\", an allowance of 9216 bytes"},
      {"a limit too large to be one",
       [] {
         // Too large a number means no limit, so it is the heap that has to refuse. The trace
         // quotes the first 40 characters of the setting and marks the cut with three dots.
         fake::environment["QUIL_MEMORY_LIMIT"] = std::string(50, '9');
         fake::heap.refuse_from = 0;
         (void)__quil_malloc(16);
       },
       "raise STORAGE_ERROR : heap exhausted; a heap request of 16 bytes, which must leave the "
       "allowance's reserve of 4096 bytes, with 4294967295 bytes of the allowance left, "
       "QUIL_MEMORY_LIMIT=\"" +
           std::string(40, '9') + "\\.\\.\\.\", no limit"},
      {"a request before the limit is read", [] { (void)__quil_malloc(0xFFFFFFFF); },
       "raise STORAGE_ERROR : object too large; a heap request of 4294967295 bytes, the limit not "
       "read yet"},
      {"a message with a line end in it", [] { Raise(errors::PROGRAM_ERROR, "two\nlines\r"); },
       "raise PROGRAM_ERROR : two\\\\x0alines\\\\x0d; a failed check at test"},
      {"another error, replaced",
       [] {
         // The three steps are bound to this order: the first starts the record for the new error,
         // the second fills in its message, and the third raises what the record then holds.
         errors::Begin_Error(errors::PROGRAM_ERROR);
         errors::Append_To_Message("new_line:19");
         errors::Raise_Current(
             {.kind = errors::Origin::Kind::Replacing, .replaced = &errors::DEVICE_ERROR});
       },
       "raise PROGRAM_ERROR : new_line:19; in place of KEB\\.IO_EXCEPTIONS\\.DEVICE_ERROR"},
  };
  for (const auto& row : cases) {
    fake::Reset_For_Test();
    // The allowance is read once and then kept, so without this reset a row that sets its own
    // limit would work with an earlier one. The files need theirs because some rows open them.
    errors::Reset_For_Test();
    textout::Reset_For_Test();
    const std::string trace = Failed_Run_Trace("1", row.raise);
    // The pattern has to match the whole trace, so a second line or a missing line end fails too.
    EXPECT_TRUE(std::regex_match(trace, std::regex("EH_DEBUG: " + row.line + "\n")))
        << row.how << ": " << trace;
  }
}

TEST_F(Errors, ATraceThatCannotBeWrittenLosesOnlyWhatFailedAndTheReportStillFollows) {
  fake::environment["EH_DEBUG"] = "3";
  // Writes 0 and 4 are the two letters E of "EH_DEBUG", hence "H_DBUG". The failures cost those
  // two characters and nothing behind them.
  fake::error.failing_writes = {0, 4};
  EXPECT_FALSE(Completes(Raise_A_Failed_Check));
  EXPECT_EQ(Report(errors::current_error, nullptr), 1);
  EXPECT_TRUE(fake::error.written.starts_with("H_DBUG: raise CONSTRAINT_ERROR"))
      << fake::error.written;
  EXPECT_TRUE(fake::error.written.ends_with(
      "EH_DEBUG: no handler at the outermost level\n"
      "\nraised CONSTRAINT_ERROR : quendorpelmavistrok:39 access check failed\n"));
}

// A thousand calls left are more than the trace has room for. The pattern allows nothing between
// the kept lines and the count, so the line for the outermost level must be among those counted.
TEST_F(Errors, LinesBeyondWhatTheTraceKeepsAreCounted) {
  fake::environment["EH_DEBUG"] = "2";
  const int leaves = 1000;
  for (int i = 0; i < leaves; ++i)
    errors::Trace_Leave("a call", nullptr);
  EXPECT_EQ(Report(Constraint("m"), nullptr), 1);
  const std::string& written = fake::error.written;
  static const std::regex counted(
      "((?:EH_DEBUG: leaves a call\n)+)EH_DEBUG: ([0-9]+) events more, not kept\n"
      "\nraised CONSTRAINT_ERROR : m\n");
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(written, parts, counted)) << written;
  // sizeof includes the ending null, which stands in for the line end of a kept line: 23
  // characters and 1 make 24.
  const auto kept = static_cast<int>(parts[1].length() / sizeof "EH_DEBUG: leaves a call");
  // What was kept and what was counted are every event: the calls left and
  // the outermost level.
  EXPECT_GT(kept, 0);
  EXPECT_EQ(kept + std::stoi(parts[2]), leaves + 1);
}

// The stack runs out while the line of a failed write is being composed: the
// fault's raise ends the half-written line, marked so, and has its own.
TEST_F(Errors, ALineCutShortByAFaultIsEndedBeforeTheFaultsOwn) {
  fake::environment["EH_DEBUG"] = "3";
  textout::Open_Standard_Files();
  fake::output.capacity = 0;
  // The substitute platform runs this in the middle of composing the line for the failed write. It
  // raises in turn, so the first raise never finishes.
  fake::interrupt_standard_output = [] {
    static const platform::Fault_Details details = {
        "SIGSEGV", 2, 0x7ffc0000, 0x401a2b, 0x7ffc0000, "near the stack pointer"};
    errors::Raise_With_Text(errors::STORAGE_ERROR, "stack overflow",
                            {.kind = errors::Origin::Kind::Fault, .fault = &details});
  };
  EXPECT_FALSE(Completes([] { textout::Put(5); }));
  // The hook is taken off once it has run, so a null here proves that the interruption took place.
  EXPECT_EQ(fake::interrupt_standard_output, nullptr) << "the line was never cut";
  // The fault's error has replaced the failed write in current_error, so it is the one reported;
  // the first survives in the trace alone.
  EXPECT_EQ(Report(errors::current_error, nullptr), 1);
  static const std::regex trace(
      "EH_DEBUG: raise KEB\\.IO_EXCEPTIONS\\.DEVICE_ERROR : put:[0-9]+\\.\\.\\.; cut short by a "
      "fault\n"
      "EH_DEBUG: raise STORAGE_ERROR : stack overflow; a fault: SIGSEGV code 2, address "
      "0x7ffc0000, instruction pointer 0x401a2b, stack pointer 0x7ffc0000, rule: near the "
      "stack pointer\n"
      "EH_DEBUG: no handler at the outermost level\n"
      "\nraised STORAGE_ERROR : stack overflow\n");
  EXPECT_TRUE(std::regex_match(fake::error.written, trace)) << fake::error.written;
}

// With the stage at Writing, a further error must not start another report, which could fail the
// same way again. It exits at once with status 1 and writes nothing.
TEST_F(Errors, AnErrorWhileTheReportIsWrittenEndsTheRunAtOnce) {
  errors::report_stage = errors::Report_Stage::Writing;
  const auto exited =
      fake::Exit_Of([] { errors::Report_Unhandled_Error(Constraint("m"), nullptr); });
  ASSERT_TRUE(exited.has_value());
  EXPECT_EQ(exited->status, 1);
  EXPECT_TRUE(exited->at_once);
  EXPECT_EQ(fake::error.written, "");
}

} // namespace
