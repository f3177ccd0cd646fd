// textout::Put over the substitute platform, for any value, width and base:
// in range it writes the model's field in one block and moves the column on by
// its length; out of range it raises CONSTRAINT_ERROR for the range check and
// writes nothing.
#include "errors/errors.h"
#include "tests/fake_platform.h"
#include "tests/fuzz/field_model.h"
#include "textout/textout.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

namespace {

struct Call {
  std::int32_t item, width, base;
};

void Put_Call(void* context) {
  const auto& call = *static_cast<const Call*>(context);
  textout::Put(call.item, call.width, call.base);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Call call;
  if (size < sizeof call) return 0;
  std::memcpy(&call, data, sizeof call);

  fake::Reset_For_Test();
  textout::Reset_For_Test();
  textout::Open_Standard_Files();
  bool in_range = call.width >= 0 && call.width <= 255 && call.base >= 2 && call.base <= 16;
  bool returned = errors::Run_Protected(Put_Call, &call);

  if (in_range) {
    std::string expected = fuzz::Model_Field(call.item, call.width, call.base);
    if (!returned || fake::output.written != expected || fake::output.block_writes != 1 ||
        textout::Standard_Out.col != 1 + static_cast<int>(expected.size()))
      std::abort();
  } else {
    static const std::regex range_check("put:[1-9][0-9]* range check failed");
    const errors::Occurrence& error = errors::current_error;
    if (returned || error.id != &errors::CONSTRAINT_ERROR ||
        !std::regex_match(std::string(error.msg, static_cast<std::size_t>(error.msg_length)),
                          range_check) ||
        !fake::output.written.empty() || textout::Standard_Out.col != 1)
      std::abort();
  }
  return 0;
}
