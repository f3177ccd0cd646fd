// Linked into each Windows program of the coverage build, and into nothing
// else: it hands the counts of the run-time's instrumented code over to the
// leg, as ../count_writer.cpp does on Linux. The failing-calls tests count and
// fail every call that goes through the program's imports and the C
// library's, so this file imports nothing: it finds ntdll.dll in the loader's
// list of modules, which the process environment block holds, and the
// functions it calls in ntdll's export table, and calls them there, where no
// import slot leads. It takes no storage, and leaves the thread's last error
// as it was (ntdll's functions answer with a status and set none).
//
// Wine shows the Linux root as drive Z, so the leg's folder is named there.
#include "tests/coverage/count_streams.h"

#include <intrin.h>
#include <stdint.h>
#include <windows.h>
#include <winternl.h>

extern "C" [[noreturn]] void __real__Exit(int status);

namespace {

// ntdll's own, as it exports them.
using Nt_Create_File = NTSTATUS(NTAPI*)(HANDLE* file, ACCESS_MASK access,
                                        OBJECT_ATTRIBUTES* attributes, IO_STATUS_BLOCK* io,
                                        LARGE_INTEGER* size, ULONG file_attributes, ULONG share,
                                        ULONG disposition, ULONG options, void* ea,
                                        ULONG ea_length);
using Nt_Write_File = NTSTATUS(NTAPI*)(HANDLE file, HANDLE event, void* apc, void* apc_context,
                                       IO_STATUS_BLOCK* io, const void* data, ULONG length,
                                       LARGE_INTEGER* offset, ULONG* key);
using Nt_Close = NTSTATUS(NTAPI*)(HANDLE handle);
using Set_Filter = LPTOP_LEVEL_EXCEPTION_FILTER(WINAPI*)(LPTOP_LEVEL_EXCEPTION_FILTER filter);

// From the thread's information block: the process environment block, and
// the number of the process (the first word of the thread's client id).
PEB* Process_Block() {
#if defined(_WIN64)
  return reinterpret_cast<PEB*>(__readgsqword(0x60));
#else
  return reinterpret_cast<PEB*>(__readfsdword(0x30));
#endif
}

uint64_t Process_Number() {
#if defined(_WIN64)
  return __readgsqword(0x40);
#else
  return __readfsdword(0x20);
#endif
}

// Whether a module's full name ends in name (lower case), as Windows compares
// names: without regard to case.
bool Named(const UNICODE_STRING& full, const char* name) {
  const size_t length = __builtin_strlen(name);
  const size_t full_length = full.Length / sizeof(wchar_t);
  if (full.Buffer == nullptr || full_length < length + 1) return false;
  const wchar_t* at = full.Buffer + full_length - length;
  if (at[-1] != L'\\' && at[-1] != L'/') return false;
  for (size_t i = 0; i < length; ++i) {
    wchar_t c = at[i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != static_cast<wchar_t>(name[i])) return false;
  }
  return true;
}

uintptr_t Module(const char* name) {
  const PEB* peb = Process_Block();
  if (peb == nullptr || peb->Ldr == nullptr) return 0;
  const LIST_ENTRY* head = &peb->Ldr->InMemoryOrderModuleList;
  for (const LIST_ENTRY* link = head->Flink; link != nullptr && link != head; link = link->Flink) {
    const auto* module = CONTAINING_RECORD(link, LDR_DATA_TABLE_ENTRY, InMemoryOrderLinks);
    if (Named(module->FullDllName, name)) return reinterpret_cast<uintptr_t>(module->DllBase);
  }
  return 0;
}

// A function that a module exports by name, or null; one that the module
// hands on to another (a forwarder) is not taken.
void* Export(uintptr_t base, const char* name) {
  if (base == 0) return nullptr;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (directory.VirtualAddress == 0) return nullptr;
  const auto* exports =
      reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
  const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  const auto* ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
  const auto* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    if (__builtin_strcmp(reinterpret_cast<const char*>(base + names[i]), name) != 0) continue;
    const DWORD at = functions[ordinals[i]];
    if (at >= directory.VirtualAddress && at < directory.VirtualAddress + directory.Size)
      return nullptr;
    return reinterpret_cast<void*>(base + at);
  }
  return nullptr;
}

// The leg's folder as the system names a path, \??\Z:\...\, and room after it
// for the run's file.
constexpr char folder[] = QUIL_COUNTS_FOLDER;
constexpr size_t name_length = 32;
wchar_t path[sizeof "\\??\\Z:" + sizeof folder + name_length];

// A name that no other file of the run or of another run takes: the
// processor's time stamp counter, the process's number and how many files the
// run has written before, read without a call.
size_t Run_Path() {
  size_t at = 0;
  for (const char c : "\\??\\Z:")
    if (c != '\0') path[at++] = static_cast<wchar_t>(c);
  for (const char c : folder)
    if (c != '\0') path[at++] = c == '/' ? L'\\' : static_cast<wchar_t>(c);
  path[at++] = L'\\';
  static unsigned files = 0;
  const uint64_t parts[2] = {__rdtsc(), (Process_Number() << 32) + files++};
  static const char digits[] = "0123456789abcdef";
  for (const uint64_t part : parts)
    for (int shift = 60; shift >= 0; shift -= 4)
      path[at++] = static_cast<wchar_t>(digits[(part >> shift) & 15]);
  return at;
}

// Found at the first write. Not a function's static, whose guard would call
// the C++ library's lock, and through it the system.
Nt_Create_File nt_create_file;
Nt_Write_File nt_write_file;
Nt_Close nt_close;

} // namespace

void coverage::Write_Counts() {
  if (nt_create_file == nullptr) {
    const uintptr_t ntdll = Module("ntdll.dll");
    nt_write_file = reinterpret_cast<Nt_Write_File>(Export(ntdll, "NtWriteFile"));
    nt_close = reinterpret_cast<Nt_Close>(Export(ntdll, "NtClose"));
    nt_create_file = reinterpret_cast<Nt_Create_File>(Export(ntdll, "NtCreateFile"));
  }
  if (nt_create_file == nullptr || nt_write_file == nullptr || nt_close == nullptr) return;
  unsigned length = 0;
  const char* streams = coverage::Count_Streams(length);
  if (streams == nullptr) return;
  HANDLE file = nullptr;
  IO_STATUS_BLOCK io = {};
  for (int tries = 0; tries < 4 && file == nullptr; ++tries) {
    UNICODE_STRING name;
    name.Buffer = path;
    name.Length = static_cast<USHORT>(Run_Path() * sizeof(wchar_t));
    name.MaximumLength = name.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    constexpr ULONG create_new = 2;        // FILE_CREATE
    constexpr ULONG options = 0x20 | 0x40; // FILE_SYNCHRONOUS_IO_NONALERT, FILE_NON_DIRECTORY_FILE
    if (nt_create_file(&file, FILE_GENERIC_WRITE | SYNCHRONIZE, &attributes, &io, nullptr,
                       FILE_ATTRIBUTE_NORMAL, 0, create_new, options, nullptr, 0) < 0)
      file = nullptr;
  }
  if (file == nullptr) return;
  for (unsigned at = 0, tries = 0; at < length && tries < 100; ++tries) {
    LARGE_INTEGER offset;
    offset.QuadPart = at;
    io = {};
    if (nt_write_file(file, nullptr, nullptr, nullptr, &io, streams + at, length - at, &offset,
                      nullptr) < 0 ||
        io.Information == 0)
      break;
    at += static_cast<unsigned>(io.Information);
  }
  nt_close(file);
}

namespace {

// The runtime library's last-resort filter, which the library's start-up put
// in force before main: an exception that no frame takes (one that the fault
// handler passes on) ends the process there, with no call of the program's
// after it. The writer's filter is put in front of it as the program's own
// code begins, and hands every exception on to it after the counts are
// written, so that what it answers is the library's.
LPTOP_LEVEL_EXCEPTION_FILTER library_filter;

LONG WINAPI Write_Then_Filter(EXCEPTION_POINTERS* exception) {
  coverage::Write_Counts();
  return library_filter == nullptr ? EXCEPTION_CONTINUE_SEARCH : library_filter(exception);
}

// The system's own: kernel32.dll's hands the call on to kernelbase.dll's,
// where there is one.
[[gnu::constructor(101)]] void Put_Filter_In_Front() {
  auto set =
      reinterpret_cast<Set_Filter>(Export(Module("kernelbase.dll"), "SetUnhandledExceptionFilter"));
  if (set == nullptr)
    set =
        reinterpret_cast<Set_Filter>(Export(Module("kernel32.dll"), "SetUnhandledExceptionFilter"));
  if (set != nullptr) library_filter = set(Write_Then_Filter);
}

} // namespace

// The coverage build's link sends _Exit here first (--wrap), by which the
// programs end at once where a report has been written.
extern "C" [[noreturn]] void __wrap__Exit(int status) {
  coverage::Write_Counts();
  __real__Exit(status);
}
