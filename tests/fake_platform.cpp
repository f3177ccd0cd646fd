/*
 * Keeps the process's streams, heap, environment and exit in plain globals, which a test sets
 * before a run and reads after it. Streams hold pointers to their state, so a reset assigns over
 * that state and leaves them valid. Both ways of writing pass through one routine, which decides
 * on failure, and both ways of exiting jump to the landing that Exit_Of set.
 */
#include "tests/fake_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace fake {

Stream_State input, output, error;
std::string written_in_order;
Heap_State heap;
std::map<std::string, std::string> environment;
int environment_reads;
platform::Fault_Handler fault_handler;
int write_error;
void (*interrupt_standard_output)();
platform::Landing* exit_landing;
Exited exited;

// The exited record keeps its old value, since Exit_Of reads it only after Leave has filled it.
void Reset_For_Test() {
  input = output = error = Stream_State{};
  written_in_order.clear();
  heap = Heap_State{};
  environment.clear();
  environment_reads = 0;
  fault_handler = nullptr;
  write_error = 0;
  interrupt_standard_output = nullptr;
  exit_landing = nullptr; // left set by an error that jumped past its Exit_Of
}

} // namespace fake

namespace platform {

struct Stream {
  fake::Stream_State* state;
};

namespace {
Stream streams[3] = {{&fake::input}, {&fake::output}, {&fake::error}};

bool Accept_Until_Full(Stream* stream, const char* data, std::size_t length) {
  fake::Stream_State& s = *stream->state;
  // Callers count the write first, so the sum less one is its index from 0: after one block, a
  // first char gives 1 + 1 - 1 = 1.
  const int write = s.block_writes + s.char_writes - 1;
  if (std::ranges::find(s.failing_writes, write) != s.failing_writes.end()) return false;
  for (std::size_t i = 0; i < length; ++i) {
    // Tested for each byte, so a block that does not fit leaves its beginning: with capacity 3,
    // "hello" stores "hel" and fails.
    if (s.capacity >= 0 && static_cast<long>(s.written.size()) >= s.capacity) return false;
    s.written += data[i];
    fake::written_in_order += data[i];
  }
  return true;
}
} // namespace

Stream* Standard_Input() {
  return &streams[0];
}
Stream* Standard_Output() {
  // Cleared before the call, which does not come back to do it.
  if (auto* interrupt = std::exchange(fake::interrupt_standard_output, nullptr)) interrupt();
  return &streams[1];
}
Stream* Standard_Error() {
  return &streams[2];
}

bool Write_Block(Stream* stream, const char* data, std::size_t length) {
  ++stream->state->block_writes;
  return Accept_Until_Full(stream, data, length);
}

int Write_Char(Stream* stream, char c) {
  ++stream->state->char_writes;
  return Accept_Until_Full(stream, &c, 1) ? static_cast<unsigned char>(c) : End_Of_File;
}

void Set_Unbuffered(Stream* stream) {
  stream->state->unbuffered = true;
}

int Write_Error() {
  return fake::write_error;
}

void* Heap_Allocate(std::size_t size) {
  int index = static_cast<int>(fake::heap.requests.size());
  fake::heap.requests.push_back(size);
  // A refused request is already recorded, so it counts too: refuse_from 2 grants requests 0 and 1
  // only.
  if (fake::heap.refuse_from >= 0 && index >= fake::heap.refuse_from) return nullptr;
  // Blocks are kept for the whole test program, as the run-time keeps its own.
  static auto* kept = new std::vector<void*>; // never destroyed: still there at exit
  // One word ahead of the block holds the size that Heap_Block_Size reads back: 24 bytes with
  // slack 8 report 32.
  auto* block = static_cast<std::size_t*>(std::malloc(sizeof(std::size_t) + size));
  kept->push_back(block);
  *block = size + fake::heap.slack;
  if (fake::heap.fill >= 0) std::memset(block + 1, fake::heap.fill, size);
  return block + 1;
}

std::size_t Heap_Block_Size(void* block) {
  return static_cast<std::size_t*>(block)[-1];
}

const char* Environment_Value(const char* name) {
  ++fake::environment_reads;
  auto found = fake::environment.find(name);
  // The pointer lasts only until the entry is changed or the map cleared.
  return found == fake::environment.end() ? nullptr : found->second.c_str();
}

void Reset_Floating_Point() {}

namespace {
[[noreturn]] void Leave(int status, bool at_once) {
  if (fake::exit_landing == nullptr) {
    // NOLINTNEXTLINE(cert-err33-c): the test aborts next, whether this was written or not
    std::fprintf(stderr, "the run-time ended the process (status %d) outside fake::Exit_Of\n",
                 status);
    std::abort();
  }
  fake::exited = {status, at_once};
  Jump_To_Landing(*fake::exit_landing);
}
} // namespace

void Exit(int status) {
  Leave(status, false);
}

void Exit_Now(int status) {
  Leave(status, true);
}

// The test's own stack has room enough.
void Run_On_Spare_Stack(void (*body)()) {
  // The body has to leave by a jump; returning aborts the test.
  body();
  std::abort();
}

void Install_Fault_Handler(Fault_Handler handler) {
  fake::fault_handler = handler;
}

void Restore_After_Fault() {}

} // namespace platform
