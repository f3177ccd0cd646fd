/*
 * Binds the three standard files to the platform's streams and makes them current. Each goes on
 * the front of Open_Files, so closing starts with Standard_Err.
 */
#include "platform/platform.h"
#include "textout/textout.h"

namespace textout {

namespace {

void Open_System_File(Text_File& file, platform::Stream* stream, File_Mode mode) {
  // The file must not be on the list already, or its links would form a loop.
  file = Text_File{stream, mode, 1, 1, 1, 0, 0, Open_Files};
  Open_Files = &file;
}

} // namespace

void Open_Standard_Files() {
  Current_In = &Standard_In;
  Current_Out = &Standard_Out;
  Current_Err = &Standard_Err;
  Open_System_File(Standard_In, platform::Standard_Input(), File_Mode::In_File);
  Open_System_File(Standard_Out, platform::Standard_Output(), File_Mode::Out_File);
  Open_System_File(Standard_Err, platform::Standard_Error(), File_Mode::Out_File);
  platform::Set_Unbuffered(Standard_Out.stream);
  platform::Set_Unbuffered(Standard_Err.stream);
}

} // namespace textout
