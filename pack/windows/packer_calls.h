#pragma once

// The packer's seam on Windows: what pack/posix/packer_calls.h is on POSIX systems, with this
// system's own calls under the same name, so that a test can replace any of them with the real
// packer above. Each method has the contract of the Win32 function it is named after, with the
// arguments the packer never varies left out; LastError stands for GetLastError after it.
// What does not go through it: the console control handler's own removal of the temporary file
// (a handler may only call the system itself), the lock around it, the conversions between
// character sets, the threads, and the waits between attempts at the rename.

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace tepimola::tools {

class PackerCalls {
 public:
  virtual ~PackerCalls() = default;

  virtual DWORD LastError() = 0;

  virtual HANDLE CreateFileW(const wchar_t* name, DWORD access, DWORD share, DWORD disposition,
                             DWORD flags) = 0;
  virtual BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* read) = 0;
  virtual BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written) = 0;
  // WriteFile at `offset`, the file's position left where it was.
  virtual BOOL WriteFileAt(HANDLE file, const void* data, DWORD size, std::uint64_t offset,
                           DWORD* written) = 0;
  virtual BOOL FlushFileBuffers(HANDLE file) = 0;
  virtual BOOL CloseHandle(HANDLE handle) = 0;
  virtual BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) = 0;
  // GetFileInformationByHandleEx(FileBasicInfo): the change time among the times.
  virtual BOOL GetFileBasicInfo(HANDLE file, FILE_BASIC_INFO* information) = 0;
  virtual DWORD GetFileType(HANDLE file) = 0;
  // Of the name itself: a link at it is not followed.
  virtual DWORD GetFileAttributesW(const wchar_t* name) = 0;
  virtual DWORD GetFullPathNameW(const wchar_t* name, DWORD size, wchar_t* buffer) = 0;
  virtual BOOL MoveFileExW(const wchar_t* from, const wchar_t* to, DWORD flags) = 0;
  virtual BOOL DeleteFileW(const wchar_t* name) = 0;
  // A read-only mapping of the whole file (NULL on failure), and a view of its first `size`
  // bytes.
  virtual HANDLE CreateFileMappingW(HANDLE file) = 0;
  virtual const void* MapViewOfFile(HANDLE mapping, std::size_t size) = 0;
  virtual BOOL UnmapViewOfFile(const void* view) = 0;

  virtual HANDLE GetStdHandle(DWORD which) = 0;
  virtual BOOL GetConsoleMode(HANDLE console, DWORD* mode) = 0;
  virtual BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) = 0;
};

// The real system.
class WindowsPackerCalls final : public PackerCalls {
 public:
  DWORD LastError() override;
  HANDLE CreateFileW(const wchar_t* name, DWORD access, DWORD share, DWORD disposition,
                     DWORD flags) override;
  BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* read) override;
  BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written) override;
  BOOL WriteFileAt(HANDLE file, const void* data, DWORD size, std::uint64_t offset,
                   DWORD* written) override;
  BOOL FlushFileBuffers(HANDLE file) override;
  BOOL CloseHandle(HANDLE handle) override;
  BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) override;
  BOOL GetFileBasicInfo(HANDLE file, FILE_BASIC_INFO* information) override;
  DWORD GetFileType(HANDLE file) override;
  DWORD GetFileAttributesW(const wchar_t* name) override;
  DWORD GetFullPathNameW(const wchar_t* name, DWORD size, wchar_t* buffer) override;
  BOOL MoveFileExW(const wchar_t* from, const wchar_t* to, DWORD flags) override;
  BOOL DeleteFileW(const wchar_t* name) override;
  HANDLE CreateFileMappingW(HANDLE file) override;
  const void* MapViewOfFile(HANDLE mapping, std::size_t size) override;
  BOOL UnmapViewOfFile(const void* view) override;
  HANDLE GetStdHandle(DWORD which) override;
  BOOL GetConsoleMode(HANDLE console, DWORD* mode) override;
  BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) override;
};

}  // namespace tepimola::tools
