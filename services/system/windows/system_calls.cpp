#include "services/system/windows/system_calls.h"
#include "services/file/own_file_check.h"

namespace tepimola::services {

DWORD WindowsSystemCalls::LastError() { return ::GetLastError(); }

HANDLE WindowsSystemCalls::CreateFileW(const wchar_t* name, DWORD access, DWORD share,
                                       DWORD disposition, DWORD flags) {
  // Nothing is created or cut before a packed program's check has passed, even by a call that
  // code gone astray reached without the output file's own test.
  if (!ownFileChecked && disposition != OPEN_EXISTING) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return ::CreateFileW(name, access, share, nullptr, disposition, flags, nullptr);
}

BOOL WindowsSystemCalls::WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written) {
  return ::WriteFile(file, data, size, written, nullptr);
}

BOOL WindowsSystemCalls::SetFilePointerEx(HANDLE file, LONGLONG distance, DWORD method) {
  LARGE_INTEGER move;
  move.QuadPart = distance;
  return ::SetFilePointerEx(file, move, nullptr, method);
}

BOOL WindowsSystemCalls::SetEndOfFile(HANDLE file) {
  if (!ownFileChecked) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return ::SetEndOfFile(file);
}

BOOL WindowsSystemCalls::CloseHandle(HANDLE handle) { return ::CloseHandle(handle); }

BOOL WindowsSystemCalls::GetFileInformationByHandle(HANDLE file,
                                                    BY_HANDLE_FILE_INFORMATION* information) {
  return ::GetFileInformationByHandle(file, information);
}

DWORD WindowsSystemCalls::GetFileType(HANDLE file) { return ::GetFileType(file); }

DWORD WindowsSystemCalls::GetFileAttributesW(const wchar_t* name) {
  return ::GetFileAttributesW(name);
}

DWORD WindowsSystemCalls::GetCurrentDirectoryW(DWORD size, wchar_t* buffer) {
  return ::GetCurrentDirectoryW(size, buffer);
}

DWORD WindowsSystemCalls::GetModuleFileNameW(wchar_t* buffer, DWORD size) {
  return ::GetModuleFileNameW(nullptr, buffer, size);
}

BOOL WindowsSystemCalls::GetFileSizeEx(HANDLE file, LONGLONG* size) {
  LARGE_INTEGER bytes;
  const BOOL done = ::GetFileSizeEx(file, &bytes);
  // Left as it was when the call fails: the structure holds nothing then.
  if (done != 0) {
    *size = bytes.QuadPart;
  }
  return done;
}

HANDLE WindowsSystemCalls::CreateFileMappingW(HANDLE file) {
  return ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
}

const void* WindowsSystemCalls::MapViewOfFile(HANDLE mapping, std::uint64_t offset,
                                              std::size_t size) {
  return ::MapViewOfFile(mapping, FILE_MAP_READ, static_cast<DWORD>(offset >> 32),
                         static_cast<DWORD>(offset & 0xFFFFFFFF), size);
}

BOOL WindowsSystemCalls::UnmapViewOfFile(const void* view) { return ::UnmapViewOfFile(view); }

HANDLE WindowsSystemCalls::GetStdHandle(DWORD which) { return ::GetStdHandle(which); }

DWORD WindowsSystemCalls::GetEnvironmentVariableW(const wchar_t* name, wchar_t* buffer,
                                                  DWORD size) {
  return ::GetEnvironmentVariableW(name, buffer, size);
}

UINT WindowsSystemCalls::SetErrorMode(UINT mode) { return ::SetErrorMode(mode); }

BOOL WindowsSystemCalls::GetConsoleMode(HANDLE console, DWORD* mode) {
  return ::GetConsoleMode(console, mode);
}

BOOL WindowsSystemCalls::GetConsoleScreenBufferInfo(HANDLE console,
                                                    CONSOLE_SCREEN_BUFFER_INFO* info) {
  return ::GetConsoleScreenBufferInfo(console, info);
}

BOOL WindowsSystemCalls::SetConsoleCursorPosition(HANDLE console, COORD position) {
  return ::SetConsoleCursorPosition(console, position);
}

BOOL WindowsSystemCalls::GetConsoleCursorInfo(HANDLE console, CONSOLE_CURSOR_INFO* info) {
  return ::GetConsoleCursorInfo(console, info);
}

BOOL WindowsSystemCalls::SetConsoleCursorInfo(HANDLE console, const CONSOLE_CURSOR_INFO* info) {
  return ::SetConsoleCursorInfo(console, info);
}

BOOL WindowsSystemCalls::WriteConsoleOutputCharacterW(HANDLE console, const wchar_t* text,
                                                      DWORD length, COORD start, DWORD* written) {
  return ::WriteConsoleOutputCharacterW(console, text, length, start, written);
}

BOOL WindowsSystemCalls::FillConsoleOutputAttribute(HANDLE console, WORD attribute, DWORD length,
                                                    COORD start, DWORD* written) {
  return ::FillConsoleOutputAttribute(console, attribute, length, start, written);
}

BOOL WindowsSystemCalls::ScrollConsoleScreenBufferW(HANDLE console, const SMALL_RECT* scroll,
                                                    const SMALL_RECT* clip, COORD destination,
                                                    const CHAR_INFO* fill) {
  return ::ScrollConsoleScreenBufferW(console, scroll, clip, destination, fill);
}

BOOL WindowsSystemCalls::WriteConsoleW(HANDLE console, const wchar_t* text, DWORD length,
                                       DWORD* written) {
  return ::WriteConsoleW(console, text, length, written, nullptr);
}

DWORD WindowsSystemCalls::GetConsoleProcessList(DWORD* processes, DWORD count) {
  return ::GetConsoleProcessList(processes, count);
}

BOOL WindowsSystemCalls::SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
  return ::SetConsoleCtrlHandler(handler, add);
}

BOOL WindowsSystemCalls::FlushConsoleInputBuffer(HANDLE console) {
  return ::FlushConsoleInputBuffer(console);
}

BOOL WindowsSystemCalls::ReadConsoleInputW(HANDLE console, INPUT_RECORD* records, DWORD length,
                                           DWORD* read) {
  return ::ReadConsoleInputW(console, records, length, read);
}

BOOL WindowsSystemCalls::Beep(DWORD frequency, DWORD milliseconds) {
  return ::Beep(frequency, milliseconds);
}

HANDLE WindowsSystemCalls::CreateEventW() { return ::CreateEventW(nullptr, FALSE, FALSE, nullptr); }

BOOL WindowsSystemCalls::SetEvent(HANDLE event) { return ::SetEvent(event); }

DWORD WindowsSystemCalls::WaitForMultipleObjects(DWORD count, const HANDLE* handles) {
  return ::WaitForMultipleObjects(count, handles, FALSE, INFINITE);
}

void WindowsSystemCalls::TerminateProcess(UINT exitCode) {
  (void)::TerminateProcess(::GetCurrentProcess(), exitCode);
  // Not reached: a process that ends itself does not come back from the call.
  ::ExitProcess(exitCode);
}

}  // namespace tepimola::services
