// What the program writes, in the line end of the system it runs on: LF on
// Linux, CR LF where the platform's text mode translates it.
#pragma once

#include "tests/e2e/run.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace e2e {

inline const std::string fields_2_to_7 =
    "         37         37         37         48         48         48";

// The one line of a complete run. Its first field is whatever the new cell
// held, so it is matched by its form.
inline void Expect_Complete_Run(const Outcome& run, const std::string& line_end) {
  ASSERT_EQ(run.out.size(), 77 + line_end.size()) << run.out;
  EXPECT_TRUE(std::regex_match(run.out.substr(0, 11), std::regex(" *-?[0-9]+"))) << run.out;
  EXPECT_EQ(run.out.substr(11), fields_2_to_7 + line_end);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

inline std::string Report(const std::string& name, const std::string& message,
                          const std::string& line_end) {
  return line_end + "raised " + name + (message.empty() ? "" : " : " + message) + line_end;
}

} // namespace e2e
