// The trace that EH_DEBUG asks for, checked on one road of a failed run: each
// value of the variable that a user would try, with the report always last
// and the same bytes as without a trace, and the same status.
#pragma once

#include "tests/e2e/expected.h"
#include "tests/e2e/system.h"

#include <gtest/gtest.h>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace e2e {

struct Trace_Case {
  std::string road;
  std::string program;
  Conditions conditions; // EH_DEBUG is added for each run
  std::string report;    // a pattern of the whole report, from its first line end
  // What the lines of the raises name, in this order, and the lines of the
  // travel, each whole.
  std::vector<std::string> raise;
  std::vector<std::string> travel;
  Needs needs = {}; // those of the road's run
};

// A row's name in a test's failure message.
inline void PrintTo(const Trace_Case& row, std::ostream* out) {
  *out << row.road;
}

inline const std::string trace_prefix = "EH_DEBUG: ";

// The lines of a trace, each without its line end; a trace whose last line is
// not ended is one line more, so that it shows.
inline std::vector<std::string> Lines(const std::string& text, const std::string& line_end) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find(line_end, at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + line_end.size();
  }
  return lines;
}

inline bool Is_Raise(const std::string& line) {
  return line.starts_with(trace_prefix + "raise ");
}

// Each needle in the text, each after the one before it.
inline void Expect_In_Order(const std::string& text, const std::vector<std::string>& needles,
                            const std::string& where) {
  std::size_t at = 0;
  for (const std::string& needle : needles) {
    std::size_t found = text.find(needle, at);
    EXPECT_NE(found, std::string::npos) << where << ": no \"" << needle << "\" in\n" << text;
    if (found == std::string::npos) return;
    at = found + needle.size();
  }
}

inline void Expect_Traces(const Trace_Case& row) {
  const std::string& line_end = This_System().line_end;
  Outcome plain = Launch(row.program, row.conditions);
  ASSERT_TRUE(std::regex_match(plain.err, std::regex(line_end + row.report + line_end)))
      << row.road << ": " << plain.err;
  ASSERT_EQ(plain.status, 1) << row.road;
  const std::string& report = plain.err;
  for (const char* value : {"", "0", "1", "2", "3"}) {
    Conditions conditions = row.conditions;
    if (*value != '\0') conditions.env.push_back(std::string("EH_DEBUG=") + value);
    const std::string where = row.road + ", EH_DEBUG=" + (*value != '\0' ? value : "(unset)");
    Outcome run = Launch(row.program, conditions);
    EXPECT_EQ(run.status, 1) << where;
    EXPECT_EQ(run.out, plain.out) << where;
    ASSERT_TRUE(run.err.ends_with(report)) << where << ": " << run.err;
    const std::string trace = run.err.substr(0, run.err.size() - report.size());
    std::vector<std::string> raises, travel;
    for (const std::string& line : Lines(trace, line_end))
      (Is_Raise(line) ? raises : travel).push_back(line);
    const int bits = *value != '\0' ? *value - '0' : 0;
    if ((bits & 1) != 0) {
      EXPECT_FALSE(raises.empty()) << where;
      std::string text;
      for (const std::string& line : raises)
        text += line + "\n";
      Expect_In_Order(text, row.raise, where);
    } else {
      EXPECT_TRUE(raises.empty()) << where << ": " << trace;
    }
    std::vector<std::string> expected_travel;
    if ((bits & 2) != 0)
      for (const std::string& line : row.travel)
        expected_travel.push_back(trace_prefix + line);
    EXPECT_EQ(travel, expected_travel) << where;
    // The raise comes before the calls that its error leaves.
    if (bits == 3 && !raises.empty()) {
      EXPECT_TRUE(Is_Raise(Lines(trace, line_end).front())) << where << ": " << trace;
    }
  }
}

} // namespace e2e
