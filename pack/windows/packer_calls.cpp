#include "pack/windows/packer_calls.h"

namespace tepimola::tools {

DWORD WindowsPackerCalls::LastError() { return ::GetLastError(); }

HANDLE WindowsPackerCalls::CreateFileW(const wchar_t* name, DWORD access, DWORD share,
                                       DWORD disposition, DWORD flags) {
  return ::CreateFileW(name, access, share, nullptr, disposition, flags, nullptr);
}

BOOL WindowsPackerCalls::ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* read) {
  return ::ReadFile(file, buffer, size, read, nullptr);
}

BOOL WindowsPackerCalls::WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written) {
  return ::WriteFile(file, data, size, written, nullptr);
}

BOOL WindowsPackerCalls::WriteFileAt(HANDLE file, const void* data, DWORD size,
                                     std::uint64_t offset, DWORD* written) {
  // A write at an offset moves a synchronous handle's position: it is put back.
  LARGE_INTEGER position{};
  if (::SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT) == 0) {
    return FALSE;
  }
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32U);
  const BOOL wrote = ::WriteFile(file, data, size, written, &at);
  const DWORD error = ::GetLastError();
  if (::SetFilePointerEx(file, position, nullptr, FILE_BEGIN) == 0) {
    return FALSE;
  }
  ::SetLastError(error);
  return wrote;
}

BOOL WindowsPackerCalls::FlushFileBuffers(HANDLE file) { return ::FlushFileBuffers(file); }

BOOL WindowsPackerCalls::CloseHandle(HANDLE handle) { return ::CloseHandle(handle); }

BOOL WindowsPackerCalls::GetFileInformationByHandle(HANDLE file,
                                                    BY_HANDLE_FILE_INFORMATION* information) {
  return ::GetFileInformationByHandle(file, information);
}

BOOL WindowsPackerCalls::GetFileBasicInfo(HANDLE file, FILE_BASIC_INFO* information) {
  return ::GetFileInformationByHandleEx(file, FileBasicInfo, information, sizeof *information);
}

DWORD WindowsPackerCalls::GetFileType(HANDLE file) { return ::GetFileType(file); }

DWORD WindowsPackerCalls::GetFileAttributesW(const wchar_t* name) {
  return ::GetFileAttributesW(name);
}

DWORD WindowsPackerCalls::GetFullPathNameW(const wchar_t* name, DWORD size, wchar_t* buffer) {
  return ::GetFullPathNameW(name, size, buffer, nullptr);
}

BOOL WindowsPackerCalls::MoveFileExW(const wchar_t* from, const wchar_t* to, DWORD flags) {
  return ::MoveFileExW(from, to, flags);
}

BOOL WindowsPackerCalls::DeleteFileW(const wchar_t* name) { return ::DeleteFileW(name); }

HANDLE WindowsPackerCalls::CreateFileMappingW(HANDLE file) {
  return ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
}

const void* WindowsPackerCalls::MapViewOfFile(HANDLE mapping, std::size_t size) {
  return ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
}

BOOL WindowsPackerCalls::UnmapViewOfFile(const void* view) { return ::UnmapViewOfFile(view); }

HANDLE WindowsPackerCalls::GetStdHandle(DWORD which) { return ::GetStdHandle(which); }

BOOL WindowsPackerCalls::GetConsoleMode(HANDLE console, DWORD* mode) {
  return ::GetConsoleMode(console, mode);
}

BOOL WindowsPackerCalls::SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
  return ::SetConsoleCtrlHandler(handler, add);
}

}  // namespace tepimola::tools
