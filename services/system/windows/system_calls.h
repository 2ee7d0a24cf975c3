#pragma once

// The seam to the operating system on Windows: what system_calls.h is on POSIX systems, with
// this system's own calls. The Windows build compiles this one in its place; the services that
// differ by system take it under the same name, SystemCalls.
//
// What goes through the seam: every Win32 call the program's own code makes on a file, a
// standard handle, the console or the environment, so a test can replace any of them and
// still run the real buffering and error mapping above it. What does not: the C and C++
// runtimes' own calls (the allocator, the start of the process) and the conversions between
// character sets (MultiByteToWideChar, WideCharToMultiByte), which ask nothing of a file or
// device. Each method has the contract of the Win32 function it is named after, with the
// arguments the program never varies left out; LastError stands for GetLastError after it.

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace tepimola::services {

class SystemCalls {
 public:
  virtual ~SystemCalls() = default;

  virtual DWORD LastError() = 0;

  // Files.
  virtual HANDLE CreateFileW(const wchar_t* name, DWORD access, DWORD share, DWORD disposition,
                             DWORD flags) = 0;
  virtual BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written) = 0;
  virtual BOOL SetFilePointerEx(HANDLE file, LONGLONG distance, DWORD method) = 0;
  virtual BOOL SetEndOfFile(HANDLE file) = 0;
  virtual BOOL CloseHandle(HANDLE handle) = 0;
  virtual BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) = 0;
  virtual DWORD GetFileType(HANDLE file) = 0;
  // Of the name itself: a link at it is not followed.
  virtual DWORD GetFileAttributesW(const wchar_t* name) = 0;
  virtual DWORD GetCurrentDirectoryW(DWORD size, wchar_t* buffer) = 0;
  // Of the program's own file, for a packed program to find its payload.
  virtual DWORD GetModuleFileNameW(wchar_t* buffer, DWORD size) = 0;
  virtual BOOL GetFileSizeEx(HANDLE file, LONGLONG* size) = 0;
  // A read-only mapping of the whole file, and a view of `size` bytes of it from `offset` on (a
  // multiple of the system's allocation granularity).
  virtual HANDLE CreateFileMappingW(HANDLE file) = 0;
  virtual const void* MapViewOfFile(HANDLE mapping, std::uint64_t offset, std::size_t size) = 0;
  virtual BOOL UnmapViewOfFile(const void* view) = 0;

  // The process.
  virtual HANDLE GetStdHandle(DWORD which) = 0;
  virtual DWORD GetEnvironmentVariableW(const wchar_t* name, wchar_t* buffer, DWORD size) = 0;
  virtual UINT SetErrorMode(UINT mode) = 0;

  // The console.
  virtual BOOL GetConsoleMode(HANDLE console, DWORD* mode) = 0;
  virtual BOOL GetConsoleScreenBufferInfo(HANDLE console, CONSOLE_SCREEN_BUFFER_INFO* info) = 0;
  virtual BOOL SetConsoleCursorPosition(HANDLE console, COORD position) = 0;
  virtual BOOL GetConsoleCursorInfo(HANDLE console, CONSOLE_CURSOR_INFO* info) = 0;
  virtual BOOL SetConsoleCursorInfo(HANDLE console, const CONSOLE_CURSOR_INFO* info) = 0;
  virtual BOOL WriteConsoleOutputCharacterW(HANDLE console, const wchar_t* text, DWORD length,
                                            COORD start, DWORD* written) = 0;
  virtual BOOL FillConsoleOutputAttribute(HANDLE console, WORD attribute, DWORD length, COORD start,
                                          DWORD* written) = 0;
  virtual BOOL ScrollConsoleScreenBufferW(HANDLE console, const SMALL_RECT* scroll,
                                          const SMALL_RECT* clip, COORD destination,
                                          const CHAR_INFO* fill) = 0;
  virtual BOOL WriteConsoleW(HANDLE console, const wchar_t* text, DWORD length, DWORD* written) = 0;
  virtual DWORD GetConsoleProcessList(DWORD* processes, DWORD count) = 0;
  virtual BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) = 0;
  virtual BOOL FlushConsoleInputBuffer(HANDLE console) = 0;
  virtual BOOL ReadConsoleInputW(HANDLE console, INPUT_RECORD* records, DWORD length,
                                 DWORD* read) = 0;
  virtual BOOL Beep(DWORD frequency, DWORD milliseconds) = 0;

  // Waiting. An unnamed event that resets itself when a wait takes it, not set at first; a wait
  // for any one of `handles`, as long as it takes.
  virtual HANDLE CreateEventW() = 0;
  virtual BOOL SetEvent(HANDLE event) = 0;
  virtual DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles) = 0;
  // The process: this process ended at once with `exitCode`, no code of the program's own (its
  // runtime's exit, its thread-local callbacks) run on the way.
  [[noreturn]] virtual void TerminateProcess(UINT exitCode) = 0;
};

// The real operating system.
class WindowsSystemCalls : public SystemCalls {
 public:
  DWORD LastError() override;
  HANDLE CreateFileW(const wchar_t* name, DWORD access, DWORD share, DWORD disposition,
                     DWORD flags) override;
  BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written) override;
  BOOL SetFilePointerEx(HANDLE file, LONGLONG distance, DWORD method) override;
  BOOL SetEndOfFile(HANDLE file) override;
  BOOL CloseHandle(HANDLE handle) override;
  BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) override;
  DWORD GetFileType(HANDLE file) override;
  DWORD GetFileAttributesW(const wchar_t* name) override;
  DWORD GetCurrentDirectoryW(DWORD size, wchar_t* buffer) override;
  DWORD GetModuleFileNameW(wchar_t* buffer, DWORD size) override;
  BOOL GetFileSizeEx(HANDLE file, LONGLONG* size) override;
  HANDLE CreateFileMappingW(HANDLE file) override;
  const void* MapViewOfFile(HANDLE mapping, std::uint64_t offset, std::size_t size) override;
  BOOL UnmapViewOfFile(const void* view) override;
  HANDLE GetStdHandle(DWORD which) override;
  DWORD GetEnvironmentVariableW(const wchar_t* name, wchar_t* buffer, DWORD size) override;
  UINT SetErrorMode(UINT mode) override;
  BOOL GetConsoleMode(HANDLE console, DWORD* mode) override;
  BOOL GetConsoleScreenBufferInfo(HANDLE console, CONSOLE_SCREEN_BUFFER_INFO* info) override;
  BOOL SetConsoleCursorPosition(HANDLE console, COORD position) override;
  BOOL GetConsoleCursorInfo(HANDLE console, CONSOLE_CURSOR_INFO* info) override;
  BOOL SetConsoleCursorInfo(HANDLE console, const CONSOLE_CURSOR_INFO* info) override;
  BOOL WriteConsoleOutputCharacterW(HANDLE console, const wchar_t* text, DWORD length, COORD start,
                                    DWORD* written) override;
  BOOL FillConsoleOutputAttribute(HANDLE console, WORD attribute, DWORD length, COORD start,
                                  DWORD* written) override;
  BOOL ScrollConsoleScreenBufferW(HANDLE console, const SMALL_RECT* scroll, const SMALL_RECT* clip,
                                  COORD destination, const CHAR_INFO* fill) override;
  BOOL WriteConsoleW(HANDLE console, const wchar_t* text, DWORD length, DWORD* written) override;
  DWORD GetConsoleProcessList(DWORD* processes, DWORD count) override;
  BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) override;
  BOOL FlushConsoleInputBuffer(HANDLE console) override;
  BOOL ReadConsoleInputW(HANDLE console, INPUT_RECORD* records, DWORD length, DWORD* read) override;
  BOOL Beep(DWORD frequency, DWORD milliseconds) override;
  HANDLE CreateEventW() override;
  BOOL SetEvent(HANDLE event) override;
  DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles) override;
  [[noreturn]] void TerminateProcess(UINT exitCode) override;
};

}  // namespace tepimola::services
