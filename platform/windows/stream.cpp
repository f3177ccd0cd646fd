// The standard streams are the runtime library's own: entries 0, 1 and 2 of
// its stream table, in the text mode it gives them, so that each LF leaves as
// CR LF.
#include "platform/platform.h"

#include <cstdio>

namespace platform {

namespace {
std::FILE* File(Stream* stream) {
  return reinterpret_cast<std::FILE*>(stream);
}
} // namespace

Stream* Standard_Input() {
  return reinterpret_cast<Stream*>(stdin);
}
Stream* Standard_Output() {
  return reinterpret_cast<Stream*>(stdout);
}
Stream* Standard_Error() {
  return reinterpret_cast<Stream*>(stderr);
}

// One item of the whole length: the library answers 1 only when all of it was
// taken.
bool Write_Block(Stream* stream, const char* data, std::size_t length) {
  if (length == 0) return true;
  return std::fwrite(data, length, 1, File(stream)) == 1;
}

int Write_Char(Stream* stream, char c) {
  return std::fputc(static_cast<unsigned char>(c), File(stream));
}

// The library's console and pipe writes wait until they are done.
int Write_Char_Waiting(Stream* stream, char c) {
  return Write_Char(stream, c);
}

// With no buffer every write goes straight to the system, so nothing is left
// for the exit work to flush.
void Set_Unbuffered(Stream* stream) {
  std::setvbuf(File(stream), nullptr, _IONBF, 0);
}

} // namespace platform
