#include "errors/errors.h"
#include "platform/platform.h"
#include "textout/textout.h"

namespace textout {

namespace {

[[noreturn]] void Fail(const errors::Identity& id, int line, const char* check = nullptr) {
  errors::Raise_At(id, "put", line, check);
}

} // namespace

void Put(int32_t item, Field width, Number_Base base) {
  // Checked before formatting, because the width decides how much of the fixed buffer is filled.
  if (width < 0 || width > Max_Field_Length || base < 2 || base > 16)
    Fail(errors::CONSTRAINT_ERROR, __LINE__, "range check failed");
  char field[Max_Field_Length];
  int length = Integer_Field(field, item, width, base);

  Text_File* file = Current_Out;
  if (file == nullptr) Fail(errors::STATUS_ERROR, __LINE__);
  if (file->mode != File_Mode::Out_File) Fail(errors::MODE_ERROR, __LINE__);
  if (file->line_length != 0) {
    if (length > file->line_length) Fail(errors::LAYOUT_ERROR, __LINE__);
    // Eleven characters from column 10 end exactly at column 20, so a limit of 20 still takes
    // them: 21 is not above 21.
    if (file->col + length > file->line_length + 1) New_Line(*file);
  }
  // Whatever part of the field the stream took stays written. Only a write that
  // was interrupted or found no room is tried again, and never the part taken.
  if (!platform::Write_Block(file->stream, field, static_cast<unsigned>(length)))
    errors::Raise_Located(errors::DEVICE_ERROR, "put", __LINE__, Failed_Write(*file));
  file->col += length;
}

} // namespace textout
