/*
 * Checks the frame around the program: the start-up kebinit, the shutdown kebfinal, and the
 * turning of platform faults into errors. The start-up takes the first heap block, registers the
 * error identities, links the objects to finalize and opens the standard files; the shutdown walks
 * that list once. Fault handling hangs on a chain of caller-owned records, which __quil_initialize
 * adds to and Unlink_Fault_Handler takes from. These states are global, so a test that starts up
 * twice calls frame::Reset_For_Test in between.
 */
#include "demo/quendorpelmavistrok.h"
#include "tests/runtime_fixture.h"

#include <cstdint>
#include <map>
#include <regex>
#include <string>

namespace {

using Frame = Runtime;

// Copies the names in the order of their registration, so that comparing the list checks the order
// as well as the content.
std::vector<std::string> Registered_Names() {
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(errors::Registered_Identity_Count()));
  for (int i = 0; i < errors::Registered_Identity_Count(); ++i)
    names.push_back(errors::Registered_Identity(i)->full_name);
  return names;
}

TEST_F(Frame, StartUpRunsItsStepsInOrder) {
  ASSERT_TRUE(Completes(kebinit));
  EXPECT_EQ(fake::heap.requests, std::vector<std::size_t>{10256});
  EXPECT_NE(frame::secondary_stack, nullptr);
  EXPECT_EQ(fake::environment_reads, 1);
  EXPECT_EQ(
      Registered_Names(),
      (std::vector<std::string>{
          "_ABORT_SIGNAL", "TASKING_ERROR", "STORAGE_ERROR", "PROGRAM_ERROR", "NUMERIC_ERROR",
          "CONSTRAINT_ERROR", "KEB.IO_EXCEPTIONS.STATUS_ERROR", "KEB.IO_EXCEPTIONS.MODE_ERROR",
          "KEB.IO_EXCEPTIONS.NAME_ERROR", "KEB.IO_EXCEPTIONS.USE_ERROR",
          "KEB.IO_EXCEPTIONS.DEVICE_ERROR", "KEB.IO_EXCEPTIONS.END_ERROR",
          "KEB.IO_EXCEPTIONS.DATA_ERROR", "KEB.IO_EXCEPTIONS.LAYOUT_ERROR", "KEB.TAGS.TAG_ERROR"}));
  // The list runs from the newest entry to the oldest, so the object that ends open lines is
  // finalized before the collection.
  EXPECT_EQ(frame::global_final_list, &frame::file_io_clean_up_object);
  EXPECT_EQ(frame::file_io_clean_up_object.next, &frame::file_control_block_collection);
  EXPECT_EQ(frame::file_control_block_collection.next, nullptr);
  EXPECT_EQ(textout::Current_Out, &textout::Standard_Out);
  EXPECT_EQ(__quil_handler_installed, 1);
  EXPECT_EQ(fake::written_in_order, "");
}

// The start-up marks the handler installed, and leaves a mark that another
// part made before it as it stands.
TEST_F(Frame, TheStartUpMarksTheHandlerInstalledOnlyWhereNothingHasYet) {
  // Zero means that nothing is installed yet. The 2 further down is another part's mark, and a
  // start-up that wrote its own 1 without looking would lose it.
  __quil_handler_installed = 0;
  ASSERT_TRUE(Completes(kebinit));
  EXPECT_EQ(__quil_handler_installed, 1);
  frame::Reset_For_Test();
  __quil_handler_installed = 2;
  ASSERT_TRUE(Completes(kebinit));
  EXPECT_EQ(__quil_handler_installed, 2);
  // Put back so that the mark of 2 does not outlast this test.
  __quil_handler_installed = 0;
}

// The trace names the start-up's step by what the steps before it have left,
// the latest first.
TEST_F(Frame, TheStartUpStepUnderWayIsToldByWhatTheStepsBeforeItLeft) {
  static int block = 0; // a secondary stack's stand-in, until the reset below
  EXPECT_STREQ(frame::What_Was_Running(), "the start-up, at its step: the secondary stack");
  frame::secondary_stack = &block;
  EXPECT_STREQ(frame::What_Was_Running(), "the start-up, at its step: the error identities");
  // That the pointer is set is what marks this step as done; the function behind it is not called
  // here.
  frame::finalize_library = [] {};
  EXPECT_STREQ(frame::What_Was_Running(), "the start-up, at its step: the finalization list");
  // Which entry follows does not matter, only that there is one. The start-up links the clean-up
  // object in front of the collection, so a next that is set tells that the list is built.
  frame::Final_Entry other = {};
  frame::file_io_clean_up_object.next = &other;
  EXPECT_STREQ(frame::What_Was_Running(), "the start-up, at its step: the standard files");
  textout::Open_Standard_Files();
  EXPECT_STREQ(frame::What_Was_Running(), "the demonstration");
  // Clears the marks made by hand, two of which point at objects of this test, before the real
  // start-up sets its own and must lead to the same answer.
  frame::Reset_For_Test();
  ASSERT_TRUE(Completes(kebinit));
  EXPECT_STREQ(frame::What_Was_Running(), "the demonstration");
}

TEST_F(Frame, AStartUpRefusedItsFirstBlockGoesNoFurther) {
  // Ten kibibytes allow 14336 bytes, and the first block needs 10256 and the reserve of 4096,
  // which is 14352. The raise leaves kebinit at its first step, so the later ones have left no
  // trace.
  fake::environment["QUIL_MEMORY_LIMIT"] = "10";
  EXPECT_FALSE(Completes(kebinit));
  EXPECT_EQ(Message(), "heap memory limit exceeded");
  EXPECT_EQ(errors::Registered_Identity_Count(), 0);
  EXPECT_EQ(frame::global_final_list, nullptr);
  EXPECT_EQ(textout::Open_Files, nullptr);
  // The shutdown then has nothing to finalize.
  EXPECT_TRUE(Completes(kebfinal));
  EXPECT_EQ(fake::written_in_order, "");
}

// The two requests are the start-up's block and the program's cell; a third would show here as a
// longer list. The output is compared by its size and its last character.
TEST_F(Frame, ANormalRunAsksTheAllocatorTwice) {
  ASSERT_TRUE(Completes(kebinit));
  ASSERT_TRUE(Completes(quendorpelmavistrok));
  ASSERT_TRUE(Completes(kebfinal));
  EXPECT_EQ(fake::heap.requests, (std::vector<std::size_t>{10256, sizeof(demo::cell)}));
  EXPECT_EQ(fake::output.written.size(), 78u);
  EXPECT_EQ(fake::output.written.back(), '\n');
}

TEST_F(Frame, TheShutdownWorksOnce) {
  ASSERT_TRUE(Completes(kebinit));
  textout::Put(5);
  // The field before left its line open, and the shutdown ends it. There is no protected call
  // around this one, so it must not raise.
  kebfinal();
  EXPECT_TRUE(runtime_finalized);
  EXPECT_EQ(fake::output.written, "          5\n");
  EXPECT_EQ(frame::global_final_list, nullptr);
  // Sets up a list and an open line as if there were work again. The second shutdown must leave
  // them alone because runtime_finalized is already set.
  frame::Register_Final(frame::file_io_clean_up_object);
  textout::Standard_Out.col = 2; // would be ended again by a second walk
  textout::Open_Files = &textout::Standard_Out;
  kebfinal();
  EXPECT_EQ(fake::output.written, "          5\n");
}

TEST_F(Frame, AFailedLineEndLeavesTheShutdownAsProgramErrorOnce) {
  ASSERT_TRUE(Completes(kebinit));
  textout::Put(5);
  // The field has taken 11 characters, so the line end written by the shutdown is the first thing
  // to fail.
  fake::output.capacity = 11;
  EXPECT_FALSE(Completes(kebfinal));
  EXPECT_EQ(Error_Name(), "PROGRAM_ERROR");
  // The error is a PROGRAM_ERROR now, but it keeps the message of the failure that caused it.
  EXPECT_TRUE(std::regex_match(Message(), std::regex("new_line:[0-9]+")));
  EXPECT_EQ(frame::global_final_list, nullptr); // the collection was still finalized
  EXPECT_TRUE(Completes(kebfinal));
  // The single character write is the failed line end: the field went out in one piece, and the
  // second shutdown did not try again.
  EXPECT_EQ(fake::output.char_writes, 1);
}

// Counts the entries the walk has reached. It outlives a test, so a test sets it to 0 before it
// starts the walk.
int finalized;

void Count(frame::Final_Entry&) {
  ++finalized;
}
// Counts before it raises, since nothing behind the raise would run. Its message is empty, so the
// shutdown has to compose one.
void Fail_Silently(frame::Final_Entry&) {
  ++finalized;
  Raise(errors::CONSTRAINT_ERROR, "");
}
// Fails with a message of its own, which must not appear when an earlier entry has failed before
// it.
void Fail_Loudly(frame::Final_Entry&) {
  ++finalized;
  Raise(errors::STORAGE_ERROR, "later");
}

TEST_F(Frame, TheFirstFailureOfTheWalkIsTheOneReported) {
  static constexpr frame::Type_Descriptor counted = {Count}, silent = {Fail_Silently},
                                          loud = {Fail_Loudly};
  // Static, as the list links the entries themselves and copies none of them.
  static frame::Final_Entry oldest = {&counted, nullptr}, second = {&loud, nullptr},
                            third = {&silent, nullptr}, newest = {&counted, nullptr};
  for (frame::Final_Entry* entry : {&oldest, &second, &third, &newest})
    frame::Register_Final(*entry);
  // kebinit does not run in this test, so the walk that the shutdown calls is put in place by
  // hand.
  frame::finalize_library = frame::Finalize_Global_List;
  finalized = 0;
  EXPECT_FALSE(Completes(kebfinal));
  // The walk goes newest, third, second, oldest, and a failure does not stop it. The third fails
  // first and without a message, so its name goes into the composed text; the second's "later" is
  // dropped.
  EXPECT_EQ(finalized, 4);
  EXPECT_EQ(Error_Name(), "PROGRAM_ERROR");
  EXPECT_EQ(Message(), "exception CONSTRAINT_ERROR raised during finalization");
}

// What each kind's row holds: the identity, the message and the system's
// code, pinned here as the reports show them. That each kind reaches its own
// row, the build itself proves (Rows_In_Order_Of_Kinds, fault_table.h).
TEST(Fault_Table, EachKindNamesItsOwnRow) {
  using platform::Fault_Error;
  using platform::Fault_Kind;
  // A code of 0 marks a kind for which the system has no code of its own.
  const struct {
    Fault_Kind kind;
    std::uint32_t code;
    Fault_Error error;
    std::string message;
  } rows[] = {
      {Fault_Kind::Access_Violation, 0xC0000005, Fault_Error::PROGRAM_ERROR,
       "EXCEPTION_ACCESS_VIOLATION"},
      {Fault_Kind::Stack_Access_Violation, 0, Fault_Error::STORAGE_ERROR,
       "stack overflow (or erroneous memory access)"},
      {Fault_Kind::Stack_Overflow, 0xC00000FD, Fault_Error::STORAGE_ERROR,
       "EXCEPTION_STACK_OVERFLOW"},
      {Fault_Kind::Integer_Divide_By_Zero, 0xC0000094, Fault_Error::CONSTRAINT_ERROR,
       "EXCEPTION_INT_DIVIDE_BY_ZERO"},
      {Fault_Kind::Integer_Overflow, 0xC0000095, Fault_Error::CONSTRAINT_ERROR,
       "EXCEPTION_INT_OVERFLOW"},
      {Fault_Kind::Array_Bounds_Exceeded, 0xC000008C, Fault_Error::CONSTRAINT_ERROR,
       "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
      {Fault_Kind::Datatype_Misalignment, 0x80000002, Fault_Error::CONSTRAINT_ERROR,
       "EXCEPTION_DATATYPE_MISALIGNMENT"},
      {Fault_Kind::Privileged_Instruction, 0xC0000096, Fault_Error::PROGRAM_ERROR,
       "EXCEPTION_PRIV_INSTRUCTION"},
      {Fault_Kind::Single_Step, 0x80000004, Fault_Error::PROGRAM_ERROR, "EXCEPTION_SINGLE_STEP"},
      {Fault_Kind::Noncontinuable_Exception, 0xC0000025, Fault_Error::PROGRAM_ERROR,
       "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
      {Fault_Kind::Invalid_Disposition, 0xC0000026, Fault_Error::PROGRAM_ERROR,
       "EXCEPTION_INVALID_DISPOSITION"},
      {Fault_Kind::Other, 0, Fault_Error::PROGRAM_ERROR, "unhandled signal"},
  };
  for (const auto& row : rows) {
    const platform::Fault& fault = platform::Row(row.kind);
    EXPECT_EQ(fault.code, row.code) << row.message;
    EXPECT_EQ(fault.error, row.error) << row.message;
    EXPECT_EQ(fault.message, row.message);
    // Two rows share the code 0, so it cannot lead back to one kind and the way back is left
    // unchecked for them.
    if (row.code != 0) {
      EXPECT_EQ(platform::Kind_For_Code(row.code), row.kind) << row.message;
    }
  }
  // A code that no row holds falls to the kind for the rest.
  EXPECT_EQ(platform::Kind_For_Code(0xE0000001), Fault_Kind::Other);
}

TEST_F(Frame, FaultsBecomeTheirErrors) {
  using platform::Fault_Error;
  const std::map<Fault_Error, std::string> names = {
      {Fault_Error::CONSTRAINT_ERROR, "CONSTRAINT_ERROR"},
      {Fault_Error::PROGRAM_ERROR, "PROGRAM_ERROR"},
      {Fault_Error::STORAGE_ERROR, "STORAGE_ERROR"},
  };
  // The chain links this record itself, so it has to be unlinked before the test's frame ends.
  Fault_Handler_Record seh;
  __quil_initialize(&seh);
  ASSERT_NE(fake::fault_handler, nullptr);
  for (const platform::Fault& row : platform::fault_table) {
    // Static, so that the lambda, which captures nothing, can reach it; it is set anew for each
    // row.
    static const platform::Fault* current;
    current = &row;
    // Calls the installed handler by hand, as the platform would on a fault. While a record is
    // linked it raises and does not return.
    EXPECT_FALSE(Completes([] { fake::fault_handler(*current, {}); }));
    EXPECT_EQ(Error_Name(), names.at(row.error));
    EXPECT_EQ(Message(), row.message);
  }
  // Outside every protected call the fault is reported where it happens.
  const auto exited = fake::Exit_Of(
      [] { fake::fault_handler(platform::Row(platform::Fault_Kind::Access_Violation), {}); });
  ASSERT_TRUE(exited.has_value());
  EXPECT_EQ(exited->status, 1);
  EXPECT_EQ(fake::error.written, "\nraised PROGRAM_ERROR : EXCEPTION_ACCESS_VIOLATION\n");
  // Once main has unlinked its record, the handler returns: the fault is passed on.
  frame::Unlink_Fault_Handler(&seh);
  EXPECT_TRUE(Completes(
      [] { fake::fault_handler(platform::Row(platform::Fault_Kind::Access_Violation), {}); }));
}

// Only the record on top of the chain is unlinked; the one beneath it takes
// the faults until it is unlinked in turn, and then none does.
TEST_F(Frame, UnlinkingTakesOffTheRecordOnTopAlone) {
  // True if the handler raised, false if it returned and so passed the fault on.
  auto fault_raises = [] {
    return !Completes(
        [] { fake::fault_handler(platform::Row(platform::Fault_Kind::Access_Violation), {}); });
  };
  Fault_Handler_Record outer, inner;
  __quil_initialize(&outer);
  __quil_initialize(&inner);
  // A record beneath another cannot be taken out, so nested records have to be unlinked in the
  // reverse of their order.
  frame::Unlink_Fault_Handler(&outer); // not on top: nothing changes
  EXPECT_TRUE(fault_raises());
  frame::Unlink_Fault_Handler(&inner);
  // The outer record is still linked and takes the fault now; the attempt to unlink it before has
  // not harmed it.
  EXPECT_TRUE(fault_raises());
  EXPECT_EQ(Error_Name(), "PROGRAM_ERROR");
  frame::Unlink_Fault_Handler(&outer);
  EXPECT_FALSE(fault_raises());
}

// Without a record the initialization sets up no fault handling at all.
TEST_F(Frame, AnInitializationWithoutARecordInstallsNoHandler) {
  __quil_initialize(nullptr);
  EXPECT_EQ(fake::fault_handler, nullptr);
  Fault_Handler_Record seh;
  __quil_initialize(&seh);
  EXPECT_NE(fake::fault_handler, nullptr);
  // Taken off here, because the record lives on the stack and the chain would otherwise still
  // point to it.
  frame::Unlink_Fault_Handler(&seh);
}

TEST_F(Frame, AResetTakesOffTheChainARecordThatATestLeftOnIt) {
  Fault_Handler_Record left;
  __quil_initialize(&left); // never unlinked, as by a test that stopped early
  frame::Reset_For_Test();
  // The reset empties the chain but leaves the platform's handler in place, so an empty chain is
  // what makes it pass the fault on.
  ASSERT_NE(fake::fault_handler, nullptr);
  // No record is left to take the fault: it is passed on.
  EXPECT_TRUE(Completes(
      [] { fake::fault_handler(platform::Row(platform::Fault_Kind::Access_Violation), {}); }));
  EXPECT_EQ(frame::global_final_list, nullptr);
  EXPECT_FALSE(runtime_finalized);
}

} // namespace
