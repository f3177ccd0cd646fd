#include "errors/errors.h"
#include "platform/platform.h"
#include "textout/textout.h"

namespace textout {

namespace {

// The error names the line of the write that failed, so that a reader can
// tell a line end from a page mark.
void Write_Control(Text_File& file, char c, int line) {
  if (platform::Write_Char(file.stream, c) == platform::End_Of_File)
    errors::Raise_Located(errors::DEVICE_ERROR, "new_line", line, Failed_Write(file));
}

} // namespace

void New_Line(Text_File& file) {
  Write_Control(file, '\n', __LINE__);
  ++file.line;
  if (file.page_length != 0 && file.line > file.page_length) {
    Write_Control(file, '\f', __LINE__);
    file.line = 1;
    ++file.page;
  }
  file.col = 1;
}

} // namespace textout
