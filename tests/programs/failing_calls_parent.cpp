// A parent that makes a Windows program's calls to the system fail, one at a
// time, as the Linux test does with strace.
//
//   failing_calls_parent FOLDER SECONDS pipe|broken PROGRAM [CALL OCCURRENCE ERROR]
//
// It starts PROGRAM with pipes of its own as standard output and standard
// error (with broken, a standard output whose reader has gone), and points
// each import of the program's own and of the C library's (msvcrt.dll's) at
// a stub in memory shared with the program; the program's imports from the C
// library itself are left alone. Each stub counts its calls and goes on to
// the function. Given CALL, the stub fails its OCCURRENCE'th call instead: it
// sets the thread's last error to ERROR (a name from `errors` below) and
// returns what the function documents for a failure. The program has SECONDS
// to end, or it is ended.
//
// What the program wrote on each stream goes, byte for byte, to the files out
// and err in FOLDER, and the parent ends with 0. The file findings there says
// how the program ended (`status` and its exit code in hex, or `hung`); then,
// as `called`, each import that was called, its count of calls and whether it
// is failed here (`fails`, `never`, or `unknown` for one missing from the
// tables below); then, as `call`, each call in the order they were made, with
// its occurrence and, for a write, its stream (out, err or other) and its
// length. A run that could not be set up
// ends with 125 and says why on standard error; with 3 where the system
// cannot map the shared memory into the program. Wine's own messages, such as
// those of a fault that nothing handled, go to the parent's standard error.
//
// The imports are bound and the libraries initialised by the time the
// program's entry point runs: the program is started suspended, its main
// thread is parked at the entry on a jump to itself until it is there, and
// only then are the import slots pointed at the stubs. Calls made before the
// entry (the libraries' own start-up) are out of reach, and so are those that
// the system's libraries make of one another, and those of a function found
// by GetProcAddress rather than imported.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <psapi.h>
#include <winternl.h>

#include <string>
#include <vector>

// From ntdll, which maps a section into another process.
extern "C" NTSTATUS NTAPI NtMapViewOfSection(HANDLE section, HANDLE process, void** base,
                                             ULONG_PTR zero_bits, SIZE_T commit,
                                             LARGE_INTEGER* offset, SIZE_T* size, DWORD inherit,
                                             ULONG type, ULONG protection);

namespace {

constexpr int set_up_failed = 125;
constexpr int cannot_share = 3;

// The layout of the shared memory, which the stubs' code reads by these
// offsets: the code first, then the data.
#define STUBS 256
#define CODE_SIZE 0x2000
#define LOG_ENTRIES 65536

struct Log_Entry {
  uint32_t stub;
  uint32_t occurrence;
  uintptr_t first; // the call's first argument
  uintptr_t third; // and its third
#if defined(_WIN64)
  uintptr_t unused; // a power of two in all
#endif
};

struct Shared {
  uint32_t failing_stub;       // of STUBS when none fails
  uint32_t failing_occurrence; // counted from 1
  uint32_t error;
  uint32_t log_used; // may pass LOG_ENTRIES: the entries after it are not kept
  uintptr_t failure_value;
  uintptr_t argument_bytes; // that the failing function takes off the stack (32-bit)
  uint32_t counts[STUBS];
  uintptr_t real[STUBS];
  Log_Entry log[LOG_ENTRIES];
};

#if defined(_WIN64)
#define PTR 8
#else
#define PTR 4
#endif
#define FAILING_STUB 0
#define FAILING_OCCURRENCE 4
#define ERROR_VALUE 8
#define LOG_USED 12
#define FAILURE_VALUE 16
#define ARGUMENT_BYTES (16 + PTR)
#define COUNTS (16 + 2 * PTR)
#define REAL (COUNTS + 4 * STUBS)
#define LOG (REAL + PTR * STUBS)
static_assert(offsetof(Shared, failing_stub) == FAILING_STUB);
static_assert(offsetof(Shared, failing_occurrence) == FAILING_OCCURRENCE);
static_assert(offsetof(Shared, error) == ERROR_VALUE);
static_assert(offsetof(Shared, log_used) == LOG_USED);
static_assert(offsetof(Shared, failure_value) == FAILURE_VALUE);
static_assert(offsetof(Shared, argument_bytes) == ARGUMENT_BYTES);
static_assert(offsetof(Shared, counts) == COUNTS);
static_assert(offsetof(Shared, real) == REAL);
static_assert(offsetof(Shared, log) == LOG);
static_assert(sizeof(Log_Entry) == (PTR == 8 ? 32 : 16));

#define ASM_TEXT_OF(x) #x
#define ASM_TEXT(x) ASM_TEXT_OF(x)

// The stubs, copied into the shared memory and run there, so they reach the
// data by their own address. Stub i is at 16 * i: it names itself and goes
// to the common part, which counts the call, logs it, and either fails it or
// jumps to the function with every register and the stack as the caller left
// them. Failing sets the thread's last error in its environment block, where
// SetLastError keeps it. Either width has the same table of stubs and the
// same steps on the data, but for the registers: the data's address in base,
// the stub's number in stub, the call's occurrence in occurrence. The
// macros come first, in a statement of their own: top-level statements reach
// the assembler in the order written.
asm(R"(
  .macro failing_stub_table stub
  .text
  .balign 16
failing_stubs:
  stub_number = 0
  .rept )" ASM_TEXT(STUBS) R"(
  .balign 16
  movl $stub_number, \stub
  jmp failing_stub_common
  stub_number = stub_number + 1
  .endr
failing_stub_common:
  .endm

  # The stub's count goes up by one, and the call's occurrence, from 1, is
  # the new count.
  .macro count_call base, stub, occurrence
  movl $1, \occurrence
  lock xaddl \occurrence, )" ASM_TEXT(COUNTS) R"((\base,\stub,4)
  incl \occurrence
  .endm

  # The number of the log's next entry in index, or on to full where the
  # log has no room.
  .macro take_log_entry base, index, full
  movl $1, \index
  lock xaddl \index, )" ASM_TEXT(LOG_USED) R"((\base)
  cmpl $)" ASM_TEXT(LOG_ENTRIES) R"(, \index
  jae \full
  .endm

  # On to real unless this occurrence of this stub is the one to fail.
  .macro unless_failing base, stub, occurrence, real
  cmpl )" ASM_TEXT(FAILING_STUB) R"((\base), \stub
  jne \real
  cmpl )" ASM_TEXT(FAILING_OCCURRENCE) R"((\base), \occurrence
  jne \real
  .endm
)");
#if defined(_WIN64)
// The arguments are in rcx, rdx, r8 and r9; rax, r10 and r11 are free.
asm(R"(
  failing_stub_table %r10d
  leaq failing_stubs+)" ASM_TEXT(CODE_SIZE) R"((%rip), %r11
  count_call %r11, %r10, %eax
  pushq %rdx
  take_log_entry %r11, %edx, 1f
  shlq $5, %rdx
  leaq )" ASM_TEXT(LOG) R"((%r11,%rdx), %rdx
  movl %r10d, (%rdx)
  movl %eax, 4(%rdx)
  movq %rcx, 8(%rdx)
  movq %r8, 16(%rdx)
1:
  popq %rdx
  unless_failing %r11, %r10d, %eax, 2f
  movl )" ASM_TEXT(ERROR_VALUE) R"((%r11), %eax
  movl %eax, %gs:0x68
  movq )" ASM_TEXT(FAILURE_VALUE) R"((%r11), %rax
  ret
2:
  jmpq *)" ASM_TEXT(REAL) R"((%r11,%r10,8)
failing_stubs_end:
)");
#else
// The arguments are on the stack; eax, ecx and edx are free, and a function
// that fails takes its arguments off the stack as it would have.
asm(R"(
  failing_stub_table %eax
  pushl %ebx
  pushl %esi
  call 0f
0:
  popl %ebx
  addl $(failing_stubs+)" ASM_TEXT(CODE_SIZE) R"(-0b), %ebx
  count_call %ebx, %eax, %ecx
  take_log_entry %ebx, %edx, 1f
  shll $4, %edx
  leal )" ASM_TEXT(LOG) R"((%ebx,%edx), %edx
  movl %eax, (%edx)
  movl %ecx, 4(%edx)
  movl 12(%esp), %esi
  movl %esi, 8(%edx)
  movl 20(%esp), %esi
  movl %esi, 12(%edx)
1:
  unless_failing %ebx, %eax, %ecx, 2f
  movl )" ASM_TEXT(ERROR_VALUE) R"((%ebx), %ecx
  movl %ecx, %fs:0x34
  movl )" ASM_TEXT(FAILURE_VALUE) R"((%ebx), %eax
  movl )" ASM_TEXT(ARGUMENT_BYTES) R"((%ebx), %ecx
  popl %esi
  popl %ebx
  popl %edx
  addl %ecx, %esp
  jmp *%edx
2:
  movl )" ASM_TEXT(REAL) R"((%ebx,%eax,4), %eax
  popl %esi
  popl %ebx
  jmp *%eax
failing_stubs_end:
)");
#endif
extern "C" const unsigned char failing_stubs[] asm("failing_stubs");
extern "C" const unsigned char failing_stubs_end[] asm("failing_stubs_end");
constexpr size_t stub_size = 16;

// The imports that this parent fails, each with what it returns on failure
// and its count of arguments.
struct Failure {
  const char* name;
  uintptr_t value;
  unsigned arguments;
};
const Failure failures[] = {
    {"AddVectoredExceptionHandler", 0, 2},
    {"CloseHandle", FALSE, 1},
    {"CreateSemaphoreW", 0, 4},
    {"GetFileType", FILE_TYPE_UNKNOWN, 1},
    {"GetModuleHandleA", 0, 1},
    {"GetModuleHandleW", 0, 1},
    {"HeapAlloc", 0, 3},
    {"HeapFree", FALSE, 3},
    {"HeapSize", static_cast<uintptr_t>(-1), 3},
    {"SetThreadStackGuarantee", FALSE, 1},
    {"TlsGetValue", 0, 1},
    {"VirtualProtect", FALSE, 4},
    {"VirtualQuery", 0, 3},
    {"WideCharToMultiByte", 0, 8},
    {"WriteFile", FALSE, 5},
};

// The imports that are counted but never failed: those that return nothing,
// or cannot fail, or answer something that is not a failure.
const char* const never_failed[] = {
    // No result at all.
    "DeleteCriticalSection", "EnterCriticalSection", "InitializeCriticalSection",
    "LeaveCriticalSection",
    // Cannot fail.
    "GetLastError", "SetUnhandledExceptionFilter",
    // Answers a question: either answer is no failure.
    "IsBadStringPtrA",
    // Does not return.
    "ExitProcess",
    // Wine's own tracing, which no Windows has.
    "__wine_dbg_header", "__wine_dbg_strdup"};

// The errors a failed call may be given.
const std::pair<const char*, DWORD> errors[] = {
    {"ERROR_NOT_ENOUGH_MEMORY", ERROR_NOT_ENOUGH_MEMORY},
    {"ERROR_NO_DATA", ERROR_NO_DATA},
};

[[noreturn]] void Fail(int status, const std::string& what) {
  fprintf(stderr, "failing_calls_parent: %s (error %lu)\n", what.c_str(), GetLastError());
  fflush(stderr);
  ExitProcess(static_cast<UINT>(status));
}

// The program's memory, read from here.
void Read_Into(HANDLE process, uintptr_t address, void* into, size_t size) {
  if (!ReadProcessMemory(process, reinterpret_cast<const void*>(address), into, size, nullptr))
    Fail(set_up_failed, "the program's memory cannot be read");
}

template <typename T> T Read(HANDLE process, uintptr_t address) {
  T value{};
  Read_Into(process, address, &value, sizeof value);
  return value;
}

// Each read asks the system, so a name is read in pieces that stop at the
// end of a page, where the memory that can be read may end.
std::string Read_Name(HANDLE process, uintptr_t address) {
  std::string name;
  for (;;) {
    char piece[256];
    const size_t in_page = 4096 - (address + name.size()) % 4096;
    const size_t size = in_page < sizeof piece ? in_page : sizeof piece;
    Read_Into(process, address + name.size(), piece, size);
    const size_t length = strnlen(piece, size);
    name.append(piece, length);
    if (length < size) return name;
  }
}

void Write(HANDLE process, uintptr_t address, const void* data, size_t size) {
  void* at = reinterpret_cast<void*>(address);
  DWORD protection = 0;
  if (!VirtualProtectEx(process, at, size, PAGE_EXECUTE_READWRITE, &protection) ||
      !WriteProcessMemory(process, at, data, size, nullptr) ||
      !VirtualProtectEx(process, at, size, protection, &protection))
    Fail(set_up_failed, "the program's memory cannot be written");
  FlushInstructionCache(process, at, size);
}

IMAGE_NT_HEADERS Headers(HANDLE process, uintptr_t base) {
  const auto dos = Read<IMAGE_DOS_HEADER>(process, base);
  return Read<IMAGE_NT_HEADERS>(process, base + static_cast<uintptr_t>(dos.e_lfanew));
}

bool Same_Name(const std::string& a, const char* b) {
  return _stricmp(a.c_str(), b) == 0;
}

// The stubs and the import slots pointed at them, one stub for each name.
struct Stubs {
  Shared* shared;
  uintptr_t code; // where the program sees them
  std::vector<std::string> names;

  uint32_t For(const std::string& name, uintptr_t real) {
    for (uint32_t i = 0; i < names.size(); ++i)
      if (names[i] == name) {
        if (shared->real[i] != real) Fail(set_up_failed, name + " is bound to two functions");
        return i;
      }
    if (names.size() == STUBS) Fail(set_up_failed, "more imports than stubs");
    shared->real[names.size()] = real;
    names.push_back(name);
    return static_cast<uint32_t>(names.size() - 1);
  }

  // Every named import of a module, except those from the library left out.
  void Take_Imports(HANDLE process, uintptr_t base, const char* left_out) {
    const IMAGE_DATA_DIRECTORY directory =
        Headers(process, base).OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (uintptr_t at = base + directory.VirtualAddress;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
      const auto library = Read<IMAGE_IMPORT_DESCRIPTOR>(process, at);
      if (library.Name == 0) break;
      if (left_out != nullptr && Same_Name(Read_Name(process, base + library.Name), left_out))
        continue;
      if (library.OriginalFirstThunk == 0) Fail(set_up_failed, "an import table without names");
      std::vector<uintptr_t> names;
      for (uintptr_t at = base + library.OriginalFirstThunk;; at += sizeof(uintptr_t)) {
        names.push_back(Read<uintptr_t>(process, at));
        if (names.back() == 0) break;
      }
      // The slots, all written at once.
      std::vector<uintptr_t> slots(names.size() - 1);
      const uintptr_t slots_at = base + library.FirstThunk;
      Read_Into(process, slots_at, slots.data(), slots.size() * sizeof(uintptr_t));
      for (size_t k = 0; k < slots.size(); ++k)
        if (!IMAGE_SNAP_BY_ORDINAL(names[k])) // otherwise no name to go by
          slots[k] = code + stub_size * For(Read_Name(process, base + names[k] + 2), slots[k]);
      Write(process, slots_at, slots.data(), slots.size() * sizeof(uintptr_t));
    }
  }
};

// Where a module is loaded in the program, or 0.
uintptr_t Module_Base(HANDLE process, const char* name) {
  HMODULE modules[1024];
  DWORD needed = 0;
  if (!K32EnumProcessModules(process, modules, sizeof modules, &needed))
    Fail(set_up_failed, "the program's modules cannot be listed");
  for (DWORD i = 0; i < needed / sizeof(HMODULE) && i < 1024; ++i) {
    char module_name[MAX_PATH];
    if (K32GetModuleBaseNameA(process, modules[i], module_name, sizeof module_name) != 0 &&
        Same_Name(module_name, name))
      return reinterpret_cast<uintptr_t>(modules[i]);
  }
  return 0;
}

struct Reader {
  HANDLE pipe;
  std::string bytes;
};

DWORD WINAPI Read_All(void* argument) {
  auto* reader = static_cast<Reader*>(argument);
  char buffer[4096];
  for (DWORD got = 0; ReadFile(reader->pipe, buffer, sizeof buffer, &got, nullptr) && got > 0;)
    reader->bytes.append(buffer, got);
  return 0;
}

// A pipe whose writing end the program inherits.
void Make_Pipe(HANDLE& reader, HANDLE& writer) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  if (!CreatePipe(&reader, &writer, &inherited, 0) ||
      !SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0))
    Fail(set_up_failed, "CreatePipe failed");
}

FILE* Open(const std::string& path) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) Fail(set_up_failed, "cannot write " + path);
  return file;
}

void Close(FILE* file, const std::string& path) {
  if (fclose(file) != 0) Fail(set_up_failed, "cannot write " + path);
}

void Write_File(const std::string& path, const std::string& bytes) {
  FILE* file = Open(path);
  fwrite(bytes.data(), 1, bytes.size(), file);
  Close(file, path);
}

const char* Kind(const std::string& name) {
  for (const Failure& failure : failures)
    if (name == failure.name) return "fails";
  for (const char* never : never_failed)
    if (name == never) return "never";
  return "unknown";
}

// The program, started suspended, with the pipes as its standard streams.
struct Program {
  PROCESS_INFORMATION process = {};
  HANDLE out_reader = nullptr, out_writer = nullptr, err_reader = nullptr, err_writer = nullptr;

  Program(const char* path, bool broken_out) {
    Make_Pipe(out_reader, out_writer);
    Make_Pipe(err_reader, err_writer);
    if (broken_out) {
      CloseHandle(out_reader);
      out_reader = nullptr;
    }
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = out_writer;
    start.hStdError = err_writer;
    std::string command = std::string("\"") + path + "\"";
    if (!CreateProcessA(path, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                        nullptr, &start, &process))
      Fail(set_up_failed, "the program cannot be started");
    // The program goes with the parent, however the parent ends.
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION kill_on_close = {};
    kill_on_close.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job != nullptr && SetInformationJobObject(job, JobObjectExtendedLimitInformation,
                                                  &kill_on_close, sizeof kill_on_close))
      AssignProcessToJobObject(job, process.hProcess);
    // Only the program holds the writing ends now, so each pipe ends with it.
    // Their numbers stay those of the program's own handles, which it
    // inherited.
    CloseHandle(out_writer);
    CloseHandle(err_writer);
  }

  [[noreturn]] void Fail_Set_Up(int status, const std::string& what) {
    TerminateProcess(process.hProcess, set_up_failed);
    Fail(status, what);
  }

  // The image's base: the process environment block's third word, after its
  // flags and a handle.
  uintptr_t Base() {
    PROCESS_BASIC_INFORMATION basic = {};
    if (NtQueryInformationProcess(process.hProcess, ProcessBasicInformation, &basic, sizeof basic,
                                  nullptr) < 0)
      Fail_Set_Up(set_up_failed, "the program's environment block cannot be found");
    return Read<uintptr_t>(process.hProcess,
                           reinterpret_cast<uintptr_t>(basic.PebBaseAddress) + 2 * sizeof(void*));
  }

  // Lets the thread run until it is at the entry, and holds it there: by then
  // the loader has bound every import and initialised every library.
  void Park_At_Entry(ULONGLONG deadline) {
    const uintptr_t base = Base();
    const uintptr_t entry =
        base + Headers(process.hProcess, base).OptionalHeader.AddressOfEntryPoint;
    entry_bytes = Read<uint16_t>(process.hProcess, entry);
    const unsigned char jump_to_itself[2] = {0xEB, 0xFE};
    Write(process.hProcess, entry, jump_to_itself, sizeof jump_to_itself);
    for (;;) {
      ResumeThread(process.hThread);
      Sleep(1);
      SuspendThread(process.hThread);
      CONTEXT context = {};
      context.ContextFlags = CONTEXT_CONTROL;
      if (!GetThreadContext(process.hThread, &context))
        Fail_Set_Up(set_up_failed, "the program's thread cannot be seen");
#if defined(_WIN64)
      if (context.Rip == entry) break;
#else
      if (context.Eip == entry) break;
#endif
      if (GetTickCount64() > deadline)
        Fail_Set_Up(set_up_failed, "the program never reached its entry");
    }
    parked_at = entry;
  }

  void Resume() {
    Write(process.hProcess, parked_at, &entry_bytes, sizeof entry_bytes);
    ResumeThread(process.hThread);
  }

  uintptr_t parked_at = 0;
  uint16_t entry_bytes = 0;
};

} // namespace

int main(int argc, char** argv) {
  if ((argc != 5 && argc != 8) ||
      (strcmp(argv[3], "pipe") != 0 && strcmp(argv[3], "broken") != 0)) {
    fputs(
        "usage: failing_calls_parent FOLDER SECONDS pipe|broken PROGRAM [CALL OCCURRENCE ERROR]\n",
        stderr);
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  const ULONGLONG deadline = GetTickCount64() + strtoull(argv[2], nullptr, 10) * 1000;

  const size_t size = CODE_SIZE + sizeof(Shared);
  HANDLE section = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_EXECUTE_READWRITE, 0,
                                      static_cast<DWORD>(size), nullptr);
  auto* view = static_cast<unsigned char*>(
      section == nullptr ? nullptr : MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, size));
  if (view == nullptr) Fail(cannot_share, "shared memory cannot be made");
  const auto code_size = static_cast<size_t>(failing_stubs_end - failing_stubs);
  if (code_size > CODE_SIZE) Fail(set_up_failed, "the stubs outgrow their room");
  memcpy(view, failing_stubs, code_size);
  auto* shared = reinterpret_cast<Shared*>(view + CODE_SIZE);
  shared->failing_stub = STUBS;

  Program program(argv[4], strcmp(argv[3], "broken") == 0);
  const HANDLE process = program.process.hProcess;
  void* program_view = nullptr;
  SIZE_T view_size = 0;
  constexpr DWORD view_unmap = 2;
  if (NtMapViewOfSection(section, process, &program_view, 0, 0, nullptr, &view_size, view_unmap, 0,
                         PAGE_EXECUTE_READWRITE) < 0)
    program.Fail_Set_Up(cannot_share, "the shared memory cannot be mapped into the program");

  program.Park_At_Entry(deadline);
  Stubs stubs = {shared, reinterpret_cast<uintptr_t>(program_view), {}};
  stubs.Take_Imports(process, program.Base(), "msvcrt.dll");
  if (const uintptr_t library = Module_Base(process, "msvcrt.dll"))
    stubs.Take_Imports(process, library, nullptr);

  if (argc == 8) {
    const std::string call = argv[5];
    uint32_t stub = 0;
    while (stub < stubs.names.size() && stubs.names[stub] != call)
      ++stub;
    const Failure* failure = nullptr;
    for (const Failure& f : failures)
      if (call == f.name) failure = &f;
    const std::pair<const char*, DWORD>* error = nullptr;
    for (const auto& e : errors)
      if (strcmp(argv[7], e.first) == 0) error = &e;
    if (stub == stubs.names.size() || failure == nullptr || error == nullptr)
      program.Fail_Set_Up(set_up_failed, "nothing to fail by " + call + " " + argv[7]);
    shared->failure_value = failure->value;
    shared->argument_bytes = failure->arguments * sizeof(void*);
    shared->error = error->second;
    shared->failing_occurrence = static_cast<uint32_t>(strtoul(argv[6], nullptr, 10));
    shared->failing_stub = stub;
  }

  Reader out = {program.out_reader, {}}, err = {program.err_reader, {}};
  HANDLE readers[2] = {out.pipe == nullptr ? nullptr
                                           : CreateThread(nullptr, 0, Read_All, &out, 0, nullptr),
                       CreateThread(nullptr, 0, Read_All, &err, 0, nullptr)};
  program.Resume();
  const ULONGLONG now = GetTickCount64();
  const bool hung =
      WaitForSingleObject(process, static_cast<DWORD>(now < deadline ? deadline - now : 0)) ==
      WAIT_TIMEOUT;
  if (hung) TerminateProcess(process, 1);
  for (HANDLE reader : readers)
    if (reader != nullptr) WaitForSingleObject(reader, 5000);
  DWORD status = 0;
  GetExitCodeProcess(process, &status);
  if (shared->log_used > LOG_ENTRIES) Fail(set_up_failed, "more calls than the log holds");

  Write_File(folder + "out", out.bytes);
  Write_File(folder + "err", err.bytes);
  FILE* findings = Open(folder + "findings");
  if (hung)
    fputs("hung\n", findings);
  else
    fprintf(findings, "status %lX\n", status);
  for (uint32_t i = 0; i < stubs.names.size(); ++i)
    if (shared->counts[i] > 0)
      fprintf(findings, "called %s %u %s\n", stubs.names[i].c_str(), shared->counts[i],
              Kind(stubs.names[i]));
  for (uint32_t i = 0; i < shared->log_used; ++i) {
    const Log_Entry& call = shared->log[i];
    const std::string& name = stubs.names[call.stub];
    fprintf(findings, "call %s %u", name.c_str(), call.occurrence);
    if (name == "WriteFile") {
      const auto handle = reinterpret_cast<HANDLE>(call.first);
      fprintf(findings, " %s %lu",
              handle == program.out_writer   ? "out"
              : handle == program.err_writer ? "err"
                                             : "other",
              static_cast<unsigned long>(call.third));
    }
    fputc('\n', findings);
  }
  Close(findings, folder + "findings");
  return 0;
}
