/*
 * These tests pin down console text output: the text of integer fields, the column, line and page
 * counts that Put and New_Line keep, and the closing of the open files. Integer_Field is called
 * directly, from a table of rows. The rest goes through the global files, bound to fake streams
 * that record what is written and can be made to fail. The files must be open before a test's body
 * runs, because Put raises an error while Current_Out is null. Many tests alter the globals
 * directly to set up a case.
 */
#include "tests/runtime_fixture.h"

#include <climits>
#include <regex>

namespace {

using textout::Put;

// One row: the arguments of Integer_Field and the exact text it must form, leading blanks
// included.
struct Field_Case {
  std::int32_t item;
  int width;
  int base;
  std::string text;
};

TEST(IntegerField, FormsEveryWidthAndBase) {
  // A width below the image's length adds no blanks and cuts nothing: 123456 in width 3 stays six
  // characters. In width 10, 255 in base 16 has the six-character image 16#FF#, so four blanks
  // precede it. INT_MIN in base 2 gives the longest image, 36 characters, and has no positive
  // int32_t counterpart, so its magnitude must be taken unsigned.
  const Field_Case cases[] = {
      {INT_MIN, 11, 10, "-2147483648"},
      {-123456789, 11, 10, " -123456789"},
      {-1, 11, 10, "         -1"},
      {0, 11, 10, "          0"},
      {37, 11, 10, "         37"},
      {INT_MAX, 11, 10, " 2147483647"},
      {123456, 3, 10, "123456"},
      {-5, 1, 10, "-5"},
      {-37, 20, 10, std::string(17, ' ') + "-37"},
      {-37, 0, 10, "-37"},
      {0, 0, 10, "0"},
      {255, 0, 16, "16#FF#"},
      {-255, 0, 16, "-16#FF#"},
      {255, 10, 16, "    16#FF#"},
      {5, 0, 2, "2#101#"},
      {INT_MIN, 0, 2, "-2#10000000000000000000000000000000#"},
      {INT_MAX, 0, 16, "16#7FFFFFFF#"},
      {35, 0, 12, "12#2B#"},
      {7, 255, 10, std::string(254, ' ') + "7"},
  };
  for (const Field_Case& row : cases) {
    char buffer[textout::Max_Field_Length];
    int length = textout::Integer_Field(buffer, row.item, row.width, row.base);
    // Integer_Field writes no terminating null, so the string is built from the returned length.
    EXPECT_EQ(std::string(buffer, length), row.text)
        << row.item << " width " << row.width << " base " << row.base;
  }
}

class Text_Output : public Runtime {
protected:
  void SetUp() override {
    Runtime::SetUp();
    textout::Open_Standard_Files();
  }
};

TEST_F(Text_Output, AResetLeavesTheFilesAsAtProcessStart) {
  textout::Default_Width = 4;
  textout::Default_Base = 16;
  textout::Put(5);
  textout::Reset_For_Test();
  EXPECT_EQ(textout::Default_Width, 11);
  EXPECT_EQ(textout::Default_Base, 10);
  EXPECT_EQ(textout::Open_Files, nullptr);
  EXPECT_EQ(textout::Current_Out, nullptr);
  EXPECT_EQ(textout::Standard_Out.stream, nullptr);
  // The column is 0 here, not 1, because the files are no longer open: the starting 1 is set by
  // opening them.
  EXPECT_EQ(textout::Standard_Out.col, 0);
  // Nothing is written on the way: no file is closed.
  EXPECT_EQ(fake::output.written, "16#5#");
}

TEST_F(Text_Output, OpeningBindsTheThreeFilesNewestFirst) {
  using namespace textout;
  EXPECT_EQ(Open_Files, &Standard_Err);
  EXPECT_EQ(Standard_Err.next, &Standard_Out);
  EXPECT_EQ(Standard_Out.next, &Standard_In);
  EXPECT_EQ(Standard_In.next, nullptr);
  EXPECT_EQ(Current_Out, &Standard_Out);
  EXPECT_EQ(Current_In, &Standard_In);
  EXPECT_EQ(Current_Err, &Standard_Err);
  EXPECT_EQ(Standard_In.mode, File_Mode::In_File);
  EXPECT_EQ(Standard_Out.stream, platform::Standard_Output());
  for (const Text_File* f : {&Standard_In, &Standard_Out, &Standard_Err}) {
    EXPECT_EQ(f->col, 1);
    EXPECT_EQ(f->line, 1);
    EXPECT_EQ(f->page, 1);
    // With 0 for both lengths, Put never breaks a line for want of room and New_Line never marks a
    // page.
    EXPECT_EQ(f->line_length, 0);
    EXPECT_EQ(f->page_length, 0);
  }
  EXPECT_TRUE(fake::output.unbuffered);
  EXPECT_TRUE(fake::error.unbuffered);
  EXPECT_FALSE(fake::input.unbuffered);
}

TEST_F(Text_Output, EachPutIsOneBlockWriteAndMovesTheColumn) {
  Put(37);
  Put(INT_MIN);
  EXPECT_EQ(fake::output.written, "         37-2147483648");
  EXPECT_EQ(fake::output.block_writes, 2);
  // From column 1, two fields of 11 characters lead to 1 + 11 + 11 = 23. The two characters of -5,
  // wider than its width of 1, then lead to 25.
  EXPECT_EQ(textout::Standard_Out.col, 23);
  EXPECT_EQ(textout::Standard_Out.line, 1);
  Put(-5, 1);
  EXPECT_EQ(textout::Standard_Out.col, 25);
}

// Default arguments are evaluated at each call, so a changed default takes effect at the next Put.
TEST_F(Text_Output, TheDefaultsAreReadAtEachCall) {
  textout::Default_Width = 4;
  textout::Default_Base = 16;
  Put(15);
  textout::Default_Width = 11;
  textout::Default_Base = 10;
  Put(15);
  EXPECT_EQ(fake::output.written, "16#F#         15");
}

TEST_F(Text_Output, AFailedFieldWriteIsADeviceErrorAndIsNotRetried) {
  // The first field takes 11 of the 15 characters, which leaves room for just four of the second
  // field's blanks.
  fake::output.capacity = 15;
  Put(1);
  EXPECT_FALSE(Completes([] { Put(2); }));
  EXPECT_EQ(Error_Name(), "KEB.IO_EXCEPTIONS.DEVICE_ERROR");
  EXPECT_TRUE(std::regex_match(Message(), std::regex("put:[0-9]+")));
  EXPECT_EQ(fake::output.written, "          1    "); // the part the stream took stays
  EXPECT_EQ(fake::output.block_writes, 2);
  // Put moves the column only after a successful write, so it still counts the first field alone:
  // 1 + 11.
  EXPECT_EQ(textout::Standard_Out.col, 12);
}

TEST_F(Text_Output, PutNeedsAnOutputFile) {
  textout::Current_Out = nullptr;
  EXPECT_FALSE(Completes([] { Put(1); }));
  EXPECT_EQ(Error_Name(), "KEB.IO_EXCEPTIONS.STATUS_ERROR");
  textout::Current_Out = &textout::Standard_In;
  EXPECT_FALSE(Completes([] { Put(1); }));
  EXPECT_EQ(Error_Name(), "KEB.IO_EXCEPTIONS.MODE_ERROR");
  EXPECT_EQ(fake::output.block_writes + fake::input.block_writes, 0);
}

TEST_F(Text_Output, WidthAndBaseOutsideTheirRangesAreConstraintErrors) {
  // Each pair lies just outside one bound. The check must come before the field is formed: width
  // 256 would overrun Put's 255-character buffer, and with base 1 the division by the base would
  // never bring a nonzero magnitude to 0.
  for (auto [width, base] : {std::pair{256, 10}, {-1, 10}, {11, 1}, {11, 17}}) {
    textout::Default_Width = width;
    textout::Default_Base = base;
    EXPECT_FALSE(Completes([] { Put(1); })) << width << ' ' << base;
    EXPECT_EQ(Error_Name(), "CONSTRAINT_ERROR");
  }
  textout::Default_Width = 11;
  textout::Default_Base = 10;
  EXPECT_EQ(fake::output.block_writes, 0);
}

TEST_F(Text_Output, ABoundedLineEndsBeforeAFieldThatDoesNotFit) {
  // After the first field the column is 12, and 12 + 11 = 23 exceeds 21, the column just past a
  // full line, so a line end comes first.
  textout::Standard_Out.line_length = 20;
  Put(1);
  Put(2);
  EXPECT_EQ(fake::output.written, "          1\n          2");
  EXPECT_EQ(textout::Standard_Out.line, 2);
  // A field of 21 characters fits on no line of 20, so it is refused rather than moved to a new
  // line.
  EXPECT_FALSE(Completes([] { Put(3, 21); }));
  EXPECT_EQ(Error_Name(), "KEB.IO_EXCEPTIONS.LAYOUT_ERROR");
}

TEST_F(Text_Output, ClosingEndsOnlyAnUnfinishedLineAndOnlyOnce) {
  Put(48);
  // Closing starts at the newest file. Standard_Err is still at column 1 and Standard_In is not an
  // output, so only Standard_Out, at column 12, gets a line end.
  textout::Close_All_Files();
  EXPECT_EQ(fake::output.written, "         48\n");
  EXPECT_EQ(fake::error.written, "");
  EXPECT_EQ(fake::input.written, "");
  EXPECT_EQ(textout::Open_Files, nullptr);
  EXPECT_EQ(textout::Current_Out, nullptr);
  EXPECT_EQ(textout::Current_In, nullptr);
  EXPECT_EQ(textout::Current_Err, nullptr);
  EXPECT_EQ(textout::Standard_Out.col, 1);
  EXPECT_EQ(textout::Standard_Out.line, 2);
  textout::Close_All_Files();
  EXPECT_EQ(fake::written_in_order, "         48\n");
}

TEST_F(Text_Output, ClosingAnUntouchedOutputWritesNoEmptyLine) {
  textout::Close_All_Files();
  EXPECT_EQ(fake::written_in_order, "");
  EXPECT_EQ(fake::output.char_writes + fake::error.char_writes, 0);
}

// No file of this program has a page length, but a line end past one's last
// line marks the page's end: on the line that makes it too long, not before.
TEST_F(Text_Output, ALineEndPastThePageLengthEndsThePageWithAFormFeed) {
  textout::Standard_Out.page_length = 2;
  textout::New_Line(textout::Standard_Out);
  EXPECT_EQ(fake::output.written, "\n");
  EXPECT_EQ(textout::Standard_Out.line, 2);
  EXPECT_EQ(textout::Standard_Out.page, 1);
  textout::New_Line(textout::Standard_Out);
  EXPECT_EQ(fake::output.written, "\n\n\f");
  EXPECT_EQ(textout::Standard_Out.line, 1);
  EXPECT_EQ(textout::Standard_Out.page, 2);
  EXPECT_EQ(textout::Standard_Out.col, 1);
}

// A failed page mark is a device error named by its own line of the source,
// not the line end's.
TEST_F(Text_Output, AFailedPageMarkIsToldFromAFailedLineEnd) {
  // Starts afresh, makes the write of the given number fail, counted from 0, and returns the
  // error's message. With a page length of 1, a single New_Line makes both writes: the line feed
  // is 0, the form feed 1.
  auto failed = [](int write) {
    fake::Reset_For_Test();
    errors::Reset_For_Test();
    textout::Reset_For_Test();
    textout::Open_Standard_Files();
    textout::Standard_Out.page_length = 1;
    fake::output.failing_writes = {write};
    EXPECT_FALSE(Completes([] { textout::New_Line(textout::Standard_Out); }));
    EXPECT_EQ(Error_Name(), "KEB.IO_EXCEPTIONS.DEVICE_ERROR");
    EXPECT_TRUE(std::regex_match(Message(), std::regex("new_line:[0-9]+"))) << Message();
    return Message();
  };
  const std::string line_end = failed(0);
  EXPECT_EQ(fake::output.written, "");
  const std::string page_mark = failed(1);
  EXPECT_EQ(fake::output.written, "\n");
  // Both messages name new_line, so only the number after the colon can tell them apart.
  EXPECT_NE(page_mark, line_end);
}

TEST_F(Text_Output, AFailedLineEndStopsTheClosingAtThatFile) {
  Put(1);
  fake::output.capacity = 11;
  EXPECT_FALSE(Completes([] { textout::Close_All_Files(); }));
  EXPECT_EQ(Error_Name(), "KEB.IO_EXCEPTIONS.DEVICE_ERROR");
  EXPECT_TRUE(std::regex_match(Message(), std::regex("new_line:[0-9]+")));
  // Standard_Err, the newest, is already off the list. Close takes a file off only after its line
  // end succeeds, so Standard_Out stays at the head with Standard_In behind it.
  EXPECT_EQ(textout::Open_Files, &textout::Standard_Out);
  EXPECT_EQ(textout::Standard_Out.next, &textout::Standard_In);
  // New_Line sets the column back to 1 only after its writes succeed, so the unfinished line is
  // still recorded.
  EXPECT_EQ(textout::Standard_Out.col, 12);
  EXPECT_EQ(fake::output.char_writes, 1);
}

} // namespace
