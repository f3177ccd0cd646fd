// What the program writes, in the line end of the system it runs on (LF on
// Linux, CR LF where the platform's text mode translates it), and the one way
// each of the tests reads and matches it.
#pragma once

#include "tests/e2e/run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <unistd.h>

namespace e2e {

inline const std::string fields_2_to_7 = FIELDS_2_TO_7;

// Every byte of an open file, from its start, whatever has been read of it.
inline std::string File_Bytes(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t got; (got = pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(got));
  return bytes;
}

// Every byte of the file at path; none where there is no such file.
inline std::string File_Bytes(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string bytes = File_Bytes(fd);
  close(fd);
  return bytes;
}

// A pattern that matches the text alone, byte for byte.
inline std::string Literal(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// Bytes as a failure message can show them, each on the line of its run.
inline std::string Shown(const std::string& bytes) {
  std::string shown = "\"";
  shown += std::regex_replace(std::regex_replace(bytes, std::regex("\r"), "\\r"), std::regex("\n"),
                              "\\n");
  return shown += '"';
}

// One field: an integer right-aligned in its eleven characters.
inline const std::string field_pattern = " *-?[0-9]+";

// Whether out is whole fields of the line, as a run leaves them that stopped
// after writing them: none, or the line's first ones, each of a field's form,
// then the line end or not. The first field is whatever the new cell held, so
// it is matched by its form alone; the others are the line's, byte for byte.
inline bool Is_Whole_Fields_Of(const std::string& out, const std::string& line,
                               const std::string& line_end) {
  constexpr std::size_t width = 11;
  const std::string fields =
      out.ends_with(line_end) ? out.substr(0, out.size() - line_end.size()) : out;
  if (fields.empty()) return out.empty();
  if (fields.size() % width != 0 || fields.size() + line_end.size() > line.size()) return false;
  static const std::regex field(field_pattern);
  for (std::size_t at = 0; at < fields.size(); at += width)
    if (!std::regex_match(fields.substr(at, width), field)) return false;
  return line.compare(width, fields.size() - width, fields, width) == 0;
}

// The first count fields of the demonstration's line, then the line end:
// the whole line of a run that wrote that many. Any number stands for the
// first field, which is matched by its form.
inline std::string Demonstration_Line(std::size_t count, const std::string& line_end) {
  return "          0" + fields_2_to_7.substr(0, 11 * (count - 1)) + line_end;
}

inline bool Is_Line_Of_Fields(const std::string& out, std::size_t count,
                              const std::string& line_end) {
  const std::string line = Demonstration_Line(count, line_end);
  return out.size() == line.size() && Is_Whole_Fields_Of(out, line, line_end);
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

// The patterns of what a run writes, where a field or a line number may be
// any: the line's first count fields, then the line end,
inline std::string Fields_Pattern(std::size_t count, const std::string& line_end) {
  return field_pattern + fields_2_to_7.substr(0, 11 * (count - 1)) + line_end;
}

// a report byte for byte,
inline std::string Report_Pattern(const std::string& name, const std::string& message,
                                  const std::string& line_end) {
  return Literal(Report(name, message, line_end));
}

// the report of the demonstration's failed access check,
inline std::string Failed_Check_Pattern(const std::string& line_end) {
  return Literal(line_end + "raised CONSTRAINT_ERROR : quendorpelmavistrok:") + "[0-9]+" +
         Literal(" access check failed" + line_end);
}

// and the reports of a failed write to standard output: a field's, or the
// line end's that the shutdown writes.
inline std::string Write_Failed_Pattern(const std::string& line_end) {
  return Literal(line_end) +
         R"(raised (KEB\.IO_EXCEPTIONS\.DEVICE_ERROR : put|PROGRAM_ERROR : new_line):[0-9]+)" +
         Literal(line_end);
}

} // namespace e2e
