// errors::Set_Check_Message against the rule written out plainly, for any
// source name, line and check text.
#include "errors/errors.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Each part goes in only while the message has room for it: the name up to
// 200 characters; ':' and the line's digits whole or not at all; a blank and
// the check text only with room for the blank and one character, the text cut
// at 200.
std::string Model_Message(const std::string& source, int line, const std::string* check) {
  constexpr std::size_t limit = 200;
  std::string message = source.substr(0, limit);
  if (line > 0) {
    std::string digits = std::to_string(line);
    if (message.size() <= limit - (digits.size() + 1)) message += ":" + digits;
  }
  if (check != nullptr && message.size() <= limit - 2) {
    message += ' ';
    message += check->substr(0, limit - message.size());
  }
  return message;
}

// A NUL-terminated copy with no room to spare, so that a read past its end is
// caught.
std::unique_ptr<char[]> C_Text(const std::string& text) {
  auto copy = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  return copy;
}

} // namespace

// The input: the line (4 bytes), a byte whose low bit says whether there is a
// check text, then the source name and the check text, split at the first NUL.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  std::int32_t line;
  std::memcpy(&line, data, sizeof line);
  bool has_check = (data[4] & 1) != 0;
  std::string rest(reinterpret_cast<const char*>(data + 5), size - 5);
  std::size_t split = rest.find('\0');
  std::string source = rest.substr(0, split);
  std::string check = split == std::string::npos ? "" : rest.substr(split + 1);
  if (std::size_t end = check.find('\0'); end != std::string::npos) check.resize(end);

  auto source_text = C_Text(source);
  auto check_text = C_Text(check);
  errors::current_error = {};
  errors::current_error.num_tracebacks = 7;
  errors::Set_Check_Message(errors::CONSTRAINT_ERROR, source_text.get(), line,
                            has_check ? check_text.get() : nullptr);

  std::string expected = Model_Message(source, line, has_check ? &check : nullptr);
  const errors::Occurrence& error = errors::current_error;
  if (error.id != &errors::CONSTRAINT_ERROR || error.num_tracebacks != 0 || error.msg_length < 0 ||
      error.msg_length > errors::Max_Message_Length ||
      std::string(error.msg, static_cast<std::size_t>(error.msg_length)) != expected)
    std::abort();
  return 0;
}
