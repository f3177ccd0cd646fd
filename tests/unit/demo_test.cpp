/*
 * Runs the demonstration procedure on the substitute platform and checks its exact output and heap
 * use. The fixture resets the run-time first and then opens the standard files, which the
 * procedure writes to; the fake heap's settings decide what the new cell holds or whether it is
 * refused.
 */
#include "demo/quendorpelmavistrok.h"
#include "tests/runtime_fixture.h"

#include <cstring>
#include <regex>

namespace {

class Demonstration : public Runtime {
protected:
  void SetUp() override {
    Runtime::SetUp();
    textout::Open_Standard_Files();
  }
};

const std::string fields_2_to_7 = FIELDS_2_TO_7;

TEST_F(Demonstration, WritesSevenFieldsFromOneCell) {
  fake::heap.slack = 0;
  ASSERT_TRUE(Completes(quendorpelmavistrok));
  const std::string& out = fake::output.written;
  ASSERT_EQ(out.size(), 77u);
  EXPECT_TRUE(std::regex_match(out.substr(0, 11), std::regex(" *-?[0-9]+")));
  EXPECT_EQ(out.substr(11), fields_2_to_7);
  EXPECT_EQ(fake::output.block_writes, 7);
  EXPECT_EQ(fake::output.char_writes, 0); // the line is ended at shutdown, not here
  EXPECT_EQ(fake::heap.requests, std::vector<std::size_t>{sizeof(demo::cell)});
  EXPECT_EQ(textout::Standard_Out.col, 78);
}

// The storage read as a 32-bit number is the fill byte four times over: 0x80 gives 0x80808080,
// written as -2139062144. Output and column start afresh for each row, since the procedure leaves
// its line open.
TEST_F(Demonstration, TheFirstFieldIsWhateverTheStorageHeld) {
  for (auto [fill, field] : {std::pair{0x80, "-2139062144"},
                             {0x00, "          0"},
                             {0x7F, " 2139062143"},
                             {0xFF, "         -1"}}) {
    fake::output = {};
    textout::Standard_Out.col = 1;
    fake::heap.fill = fill;
    ASSERT_TRUE(Completes(quendorpelmavistrok));
    EXPECT_EQ(fake::output.written, field + fields_2_to_7);
  }
}

TEST_F(Demonstration, AHeapThatRefusesTheCellLeavesTheOutputEmpty) {
  fake::heap.refuse_from = 0;
  EXPECT_FALSE(Completes(quendorpelmavistrok));
  EXPECT_EQ(Message(), "heap exhausted");
  EXPECT_EQ(fake::written_in_order, "");
}

} // namespace
