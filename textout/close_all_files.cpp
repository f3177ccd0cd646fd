#include "textout/textout.h"

namespace textout {

namespace {

void Close(Text_File& file) {
  if (Current_In == &file) Current_In = nullptr;
  if (Current_Out == &file) Current_Out = nullptr;
  if (Current_Err == &file) Current_Err = nullptr;
  // No empty line for an output that never had anything on it. A failed line
  // end leaves this file and those after it on the list.
  if (file.mode == File_Mode::Out_File && file.col != 1) New_Line(file);
  Open_Files = file.next;
  // A system file keeps its stream: nothing is flushed, closed or freed.
}

} // namespace

void Close_All_Files() {
  while (Open_Files != nullptr)
    Close(*Open_Files);
}

} // namespace textout
