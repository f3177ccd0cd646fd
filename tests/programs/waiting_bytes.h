// What a Windows parent reads of a pipe from its program: whatever the pipe
// holds now, without waiting for more, which a pipe's end may be slow to
// bring while another program holds its writing end too.
#pragma once

#include <windows.h>

#include <string>

namespace programs {

inline void Read_Waiting_Bytes(HANDLE reader, std::string& into) {
  char buffer[4096];
  for (DWORD waiting = 0;
       PeekNamedPipe(reader, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0;) {
    DWORD got = 0;
    if (!ReadFile(reader, buffer, sizeof buffer, &got, nullptr) || got == 0) return;
    into.append(buffer, got);
  }
}

} // namespace programs
