// What the program writes, in the line end of the system it runs on: LF on
// Linux, CR LF where the platform's text mode translates it.
#pragma once

#include "tests/e2e/run.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace e2e {

inline const std::string fields_2_to_7 = FIELDS_2_TO_7;

// The first count fields of the demonstration's line, then the line end. The
// first field is whatever the new cell held, so it is matched by its form.
inline bool Is_Line_Of_Fields(const std::string& out, std::size_t count,
                              const std::string& line_end) {
  std::size_t length = 11 * count;
  return out.size() == length + line_end.size() &&
         std::regex_match(out.substr(0, 11), std::regex(" *-?[0-9]+")) &&
         out.compare(11, length - 11, fields_2_to_7, 0, length - 11) == 0 &&
         out.compare(length, std::string::npos, line_end) == 0;
}

// The one line of a complete run.
inline void Expect_Complete_Run(const Outcome& run, const std::string& line_end) {
  EXPECT_TRUE(Is_Line_Of_Fields(run.out, 7, line_end)) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

inline std::string Report(const std::string& name, const std::string& message,
                          const std::string& line_end) {
  return line_end + "raised " + name + (message.empty() ? "" : " : " + message) + line_end;
}

} // namespace e2e
