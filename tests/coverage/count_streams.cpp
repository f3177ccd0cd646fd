// The compiler keeps each object's counts in a section of their own
// (-fprofile-info-section), with no constructor or destructor of libgcov's to
// open and write files at exit and complain on standard error. They are
// turned into gcda streams here, in memory that nothing else uses, by
// libgcov's __gcov_info_to_gcda, which calls nothing but the functions it is
// handed, and handed to the system's writer at exit as at every other end
// that the writer hears of.
#include "tests/coverage/count_streams.h"

// libgcov is C, and its header says nothing of C++.
extern "C" {
#include <gcov.h>
}

extern "C" const gcov_info* const __start_quil_counts[];
extern "C" const gcov_info* const __stop_quil_counts[];

namespace coverage {

namespace {

constexpr unsigned room = 4u << 20;
char streams[room];
unsigned used = 0;
bool overflowed = false;
// What the stream's own allocations take (topn counters, which this build
// does not make).
char spare[1u << 16];
unsigned spare_used = 0;

void Put(const void* data, unsigned length) {
  if (overflowed || length > room - used) {
    overflowed = true;
    return;
  }
  __builtin_memcpy(streams + used, data, length);
  used += length;
}

unsigned length_at = 0; // where the current stream's length goes

void Begin_Stream(const char* name, void*) {
  unsigned length = name == nullptr ? 0 : static_cast<unsigned>(__builtin_strlen(name));
  Put(&length, 4);
  Put(name, length);
  length_at = used;
  unsigned none = 0;
  Put(&none, 4);
}

void Add_To_Stream(const void* data, unsigned length, void*) {
  Put(data, length);
}

void* Allocate(unsigned length, void*) {
  length = (length + 15) & ~15u;
  if (length > sizeof spare - spare_used) return nullptr;
  void* at = spare + spare_used;
  spare_used += length;
  return at;
}

} // namespace

const char* Count_Streams(unsigned& length) {
  used = 0;
  overflowed = false;
  spare_used = 0;
  for (const gcov_info* const* info = __start_quil_counts; info != __stop_quil_counts; ++info) {
    __gcov_info_to_gcda(*info, Begin_Stream, Add_To_Stream, Allocate, nullptr);
    if (overflowed) return nullptr;
    unsigned stream_length = used - length_at - 4;
    __builtin_memcpy(streams + length_at, &stream_length, 4);
  }
  length = used;
  return streams;
}

// Runs after every other destructor, when a program returns from main or
// calls exit.
[[gnu::destructor(101)]] static void At_Exit() {
  Write_Counts();
}

} // namespace coverage
