// Console text output: the standard text files, their line state, integer
// fields, and the closing of the files that ends the last line.
#pragma once

#include "errors/errors.h"

#include <stdint.h>

namespace platform {
struct Stream;
}

namespace textout {

using Field = int;       // 0 to 255
using Number_Base = int; // 2 to 16

// Read afresh by each Put that leaves width or base out.
extern Field Default_Width;      // 11: the longest 32-bit image
extern Number_Base Default_Base; // 10

enum class File_Mode { In_File, Out_File };

struct Text_File {
  // The platform's. Only the standard files exist, and closing one of them
  // never flushes or closes its stream.
  platform::Stream* stream;
  File_Mode mode;
  int col, line, page;          // where the next character goes, all from 1
  int line_length, page_length; // 0: unbounded
  Text_File* next;              // in the open-file list
};

extern Text_File Standard_In;
extern Text_File Standard_Out;
extern Text_File Standard_Err;

extern Text_File* Current_In;
extern Text_File* Current_Out;
extern Text_File* Current_Err;

// The open files, the most recently opened first.
extern Text_File* Open_Files;

void Open_Standard_Files();
void Close_All_Files();

// Puts everything this subsystem keeps back as it was at process start: the
// defaults, the standard files, the current files and the open-file list. For
// tests, between one and the next; no program calls it.
void Reset_For_Test();

// Writes item on the current output in one block write, right-justified in
// width characters; a longer image is written whole.
void Put(int32_t item, Field width = Default_Width, Number_Base base = Default_Base);

// The longest field: the width can be no more, and no image is longer.
constexpr int Max_Field_Length = 255;

// Forms the text of a field in buffer, which must hold Max_Field_Length
// characters, and returns its length. Width and base must be in range.
int Integer_Field(char* buffer, int32_t item, Field width, Number_Base base);

// Ends the file's current line with LF.
void New_Line(Text_File& file);

// Where a write to the file that has just failed came from, for the error
// that it raises: the stream, and the system's error, asked at once.
errors::Origin Failed_Write(const Text_File& file);

} // namespace textout
