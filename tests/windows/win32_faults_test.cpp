// The Windows half of the output file against refusals Wine cannot be made to give on demand
// (a drive not ready, an unknown medium, a write fault...): a seam that keeps one file in
// memory and fails the chosen call with the chosen Win32 error, under the real buffering,
// steps and error mapping. Built for Windows and run under Wine.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "services/failure/code_sites.h"
#include "services/failure/failure.h"
#include "services/file/output_file.h"
#include "services/system/windows/system_calls.h"
#include "support/case_name.h"

namespace tepimola {
namespace {

namespace sites = services::sites;
using services::CodeSite;

const HANDLE kFile = reinterpret_cast<HANDLE>(0x1234);  // NOLINT(performance-no-int-to-ptr)
// An open that reads the file's identity alone (for the same-file check): never failed here.
const HANDLE kQuery = reinterpret_cast<HANDLE>(0x5678);  // NOLINT(performance-no-int-to-ptr)

// One file, "C:\DIR\TEPIMOLA.ZIP", in memory. `failing` names a call and which of its calls
// (from 1) fails with `error`; a write "stores nothing" when the error is ERROR_SUCCESS. The
// length the file reports is what it holds, `lengthOff` bytes more or less.
class OneFileSystem : public services::WindowsSystemCalls {
 public:
  std::string failing;
  int failingCall = 1;
  DWORD error = 0;
  int lengthOff = 0;
  bool exists = true;
  std::string content = std::string(5000, 'x');
  bool open = false;
  long long position = 0;
  std::optional<bool> measuredOpen;  // whether the handle was open when the length was taken

  DWORD LastError() override { return lastError_; }
  HANDLE CreateFileW(const wchar_t*, DWORD access, DWORD, DWORD disposition, DWORD) override {
    if (access == 0) {
      lastError_ = ERROR_FILE_NOT_FOUND;
      return exists ? kQuery : INVALID_HANDLE_VALUE;
    }
    if (Fails("CreateFileW")) {
      return INVALID_HANDLE_VALUE;
    }
    if (disposition == OPEN_EXISTING && !exists) {
      lastError_ = ERROR_FILE_NOT_FOUND;
      return INVALID_HANDLE_VALUE;
    }
    exists = open = true;
    position = 0;
    return kFile;
  }
  BOOL WriteFile(HANDLE, const void* data, DWORD size, DWORD* written) override {
    *written = 0;
    if (Fails("WriteFile")) {
      return error == ERROR_SUCCESS ? TRUE : FALSE;
    }
    content.replace(static_cast<std::size_t>(position), size, static_cast<const char*>(data), size);
    position += size;
    *written = size;
    return TRUE;
  }
  BOOL SetFilePointerEx(HANDLE, LONGLONG distance, DWORD method) override {
    if (Fails("SetFilePointerEx")) {
      return FALSE;
    }
    position = method == FILE_END ? static_cast<long long>(content.size()) + distance : distance;
    return TRUE;
  }
  BOOL SetEndOfFile(HANDLE) override {
    if (Fails("SetEndOfFile")) {
      return FALSE;
    }
    content.resize(static_cast<std::size_t>(position));
    return TRUE;
  }
  BOOL CloseHandle(HANDLE handle) override {
    if (handle == kQuery) {
      return TRUE;
    }
    open = false;
    return Fails("CloseHandle") ? FALSE : TRUE;
  }
  BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) override {
    *information = {};
    information->nNumberOfLinks = 1;
    information->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    return file != kQuery && Fails("GetFileInformationByHandle") ? FALSE : TRUE;
  }
  DWORD GetFileType(HANDLE) override { return FILE_TYPE_DISK; }
  BOOL GetFileSizeEx(HANDLE, LONGLONG* size) override {
    measuredOpen = open;
    if (Fails("GetFileSizeEx")) {
      return FALSE;
    }
    *size = static_cast<LONGLONG>(content.size()) + lengthOff;
    return TRUE;
  }
  DWORD GetFileAttributesW(const wchar_t*) override { return FILE_ATTRIBUTE_NORMAL; }
  DWORD GetCurrentDirectoryW(DWORD size, wchar_t* buffer) override {
    if (Fails("GetCurrentDirectoryW")) {
      return 0;
    }
    const std::wstring directory = L"C:\\DIR";
    if (size <= directory.size()) {
      return static_cast<DWORD>(directory.size() + 1);
    }
    directory.copy(buffer, directory.size());
    buffer[directory.size()] = L'\0';
    return static_cast<DWORD>(directory.size());
  }
  HANDLE GetStdHandle(DWORD) override { return INVALID_HANDLE_VALUE; }

 private:
  bool Fails(const std::string& call) {
    if (call != failing || ++calls_[call] != failingCall) {
      return false;
    }
    lastError_ = error;
    return true;
  }

  std::map<std::string, int> calls_;
  DWORD lastError_ = 0;
};

struct FaultCase {
  const char* what;
  const char* call;
  int nth;
  DWORD error;
  int number;
  CodeSite site;
  bool fileLeftOpen;  // for the end of the run to close
  // What the file holds after the end of the run: "old" (as it was), "first" (the first
  // block alone) or "all" (every byte).
  const char* after;
  bool exists = true;
  int lengthOff = 0;
};

void PrintTo(const FaultCase& row, std::ostream* out) { *out << row.what; }

class InjectedWin32Fault : public ::testing::TestWithParam<FaultCase> {};

// Opens, appends 8193 bytes (two full blocks and one byte), closes all; then, as the end of
// the run does after a failure, closes all again.
TEST_P(InjectedWin32Fault, RaisesItsNumberAtItsSiteAndLeavesTheFileAsItShould) {
  const FaultCase& c = GetParam();
  OneFileSystem system;
  system.failing = c.call;
  system.failingCall = c.nth;
  system.error = c.error;
  system.exists = c.exists;
  system.lengthOff = c.lengthOff;
  const std::string bytes(8193, 'b');
  services::OutputFile files(system);
  try {
    files.Open(1, "TEPIMOLA.ZIP", 4096);
    files.AppendBytes(1, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    files.CloseAll();
    FAIL() << "nothing was refused";
  } catch (const services::RunFailure& failure) {
    EXPECT_EQ(failure.errorNumber, c.number);
    EXPECT_EQ(failure.site, c.site);
  }
  EXPECT_EQ(files.IsOpen(1), c.fileLeftOpen);
  EXPECT_EQ(system.open, c.fileLeftOpen) << "the handle and the number go together";
  try {
    files.CloseAll();
  } catch (const services::RunFailure&) {
  }
  const std::string after = c.after;
  const std::string expected = after == "old"     ? std::string(5000, 'x')
                               : after == "first" ? std::string(4096, 'b')
                                                  : bytes;
  EXPECT_EQ(system.content, expected);
}

// Nothing refused: every byte in the file, its length taken on the handle while it is still
// open (no other run can have changed the file yet), then the handle closed.
TEST(Win32OutputFile, AWholeRunMeasuresTheOpenFileAndClosesIt) {
  OneFileSystem system;
  const std::string bytes(8193, 'b');
  services::OutputFile files(system);
  files.Open(1, "TEPIMOLA.ZIP", 4096);
  files.AppendBytes(1, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  files.CloseAll();
  EXPECT_EQ(system.measuredOpen, std::optional<bool>(true));
  EXPECT_FALSE(system.open);
  EXPECT_EQ(system.content, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, InjectedWin32Fault,
    ::testing::Values(
        FaultCase{"a drive not ready at open", "CreateFileW", 1, ERROR_NOT_READY, 71,
                  sites::kOpenExisting, false, "old"},
        FaultCase{"no medium at open", "CreateFileW", 1, ERROR_NO_MEDIA_IN_DRIVE, 71,
                  sites::kOpenExisting, false, "old"},
        FaultCase{"an unknown medium at open", "CreateFileW", 1, ERROR_UNRECOGNIZED_MEDIA, 72,
                  sites::kOpenExisting, false, "old"},
        FaultCase{"a write-protected disk at open", "CreateFileW", 1, ERROR_WRITE_PROTECT, 70,
                  sites::kOpenExisting, false, "old"},
        FaultCase{"too many open files", "CreateFileW", 1, ERROR_TOO_MANY_OPEN_FILES, 67,
                  sites::kOpenExisting, false, "old"},
        FaultCase{"a bad name", "CreateFileW", 1, ERROR_INVALID_NAME, 64, sites::kOpenExisting,
                  false, "old"},
        // No file yet: the open finds none, the create is the second call.
        FaultCase{"a full directory at create", "CreateFileW", 2, ERROR_DISK_FULL, 67,
                  sites::kOpenCreate, false, "old", false},
        FaultCase{"no memory reading the directory", "GetCurrentDirectoryW", 1,
                  ERROR_NOT_ENOUGH_MEMORY, 7, sites::kOpenCurrentDirectory, false, "old"},
        FaultCase{"a directory that cannot be read", "GetCurrentDirectoryW", 1, ERROR_ACCESS_DENIED,
                  68, sites::kOpenCurrentDirectory, false, "old"},
        FaultCase{"the file's identity refused", "GetFileInformationByHandle", 1,
                  ERROR_ACCESS_DENIED, 75, sites::kOpenFileStatus, false, "old"},
        // The cut is the first write's: refused, no byte of the run reaches the file.
        FaultCase{"a locked file at the cut", "SetEndOfFile", 1, ERROR_LOCK_VIOLATION, 70,
                  sites::kTruncate, true, "old"},
        FaultCase{"a locked drive at the cut", "SetEndOfFile", 1, ERROR_DRIVE_LOCKED, 70,
                  sites::kTruncate, true, "old"},
        // A refused write: the file stays open with an empty buffer, no block written twice.
        FaultCase{"a write fault at the second write", "WriteFile", 2, ERROR_WRITE_FAULT, 25,
                  sites::kWrite, true, "first"},
        FaultCase{"a device error at the second write", "WriteFile", 2, ERROR_IO_DEVICE, 25,
                  sites::kWrite, true, "first"},
        FaultCase{"a drive gone at the second write", "WriteFile", 2, ERROR_NOT_READY, 71,
                  sites::kWrite, true, "first"},
        // A full disk closes the file at once and drops what it still owed.
        FaultCase{"a full disk at the second write", "WriteFile", 2, ERROR_DISK_FULL, 61,
                  sites::kWrite, false, "first"},
        FaultCase{"a quota at the second write", "WriteFile", 2, 1295, 61, sites::kWrite, false,
                  "first"},
        FaultCase{"a file too large at the second write", "WriteFile", 2, ERROR_FILE_TOO_LARGE, 61,
                  sites::kWrite, false, "first"},
        FaultCase{"a write that stores nothing", "WriteFile", 2, ERROR_SUCCESS, 61, sites::kWrite,
                  false, "first"},
        // The cut is SetFilePointerEx to 0 and SetEndOfFile; the second move is to the end.
        FaultCase{"the move to the end", "SetFilePointerEx", 2, ERROR_NEGATIVE_SEEK, 63,
                  sites::kCloseSeek, false, "all"},
        FaultCase{"a refused close", "CloseHandle", 1, ERROR_IO_DEVICE, 75, sites::kClose, false,
                  "all"},
        // Every byte handed over and the file closed, but the length it reports is not the
        // bytes written: shorter is a full disk, longer a cut that did not happen, unknown a
        // device error. The length is taken on the handle before the close.
        FaultCase{"a length shorter than written", "", 1, 0, 61, sites::kCloseLength, false, "all",
                  true, -1},
        FaultCase{"a length longer than written", "", 1, 0, 63, sites::kCloseLength, false, "all",
                  true, 1},
        FaultCase{"a length that cannot be learnt", "GetFileSizeEx", 1, ERROR_INVALID_FUNCTION, 57,
                  sites::kCloseLength, false, "all"}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

}  // namespace
}  // namespace tepimola
