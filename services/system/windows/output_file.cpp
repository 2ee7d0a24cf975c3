// The output file's system half on Windows: the Win32 file calls, error_mapping.h for
// what each refusal means. Names are resolved against the current directory with its drive
// (file_name.h); files are told apart by their identity, not by their names.
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "services/failure/error_numbers.h"
#include "services/file/file_name.h"
#include "services/file/output_file.h"
#include "services/system/windows/error_mapping.h"
#include "services/system/windows/file_name.h"
#include "services/system/windows/system_calls.h"

namespace tepimola::services {

namespace {

// Opened without sharing: while a run has the file, a second run's open is refused (a sharing
// violation, error 70) and leaves it alone, as the lock does on POSIX systems. A link at the
// name is opened as itself, never followed, and then refused.
constexpr DWORD kAccess = GENERIC_WRITE;
constexpr DWORD kShare = 0;
constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
// A create that loses the race to another process goes on as the open of the file that
// process made; this bounds the rounds should the name keep appearing and vanishing.
constexpr int kCreateRaces = 8;
// The longest name the Win32 calls take without the long-path prefix, its end included.
constexpr std::size_t kLongestName = MAX_PATH - 1;

[[noreturn]] void FailWith(FileStep step, DWORD error, CodeSite site) {
  Fail(Win32ErrorNumberFor(step, error), site);
}

HANDLE AsHandle(int handle) { return LongToHandle(handle); }

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) {
    return {};
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  (void)WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(),
                            size, nullptr, nullptr);
  return narrow;
}

// A file's identity: its volume's serial number and its index on the volume, whatever name
// (case, short name, another form of a character) it was reached by.
std::string Identity(const BY_HANDLE_FILE_INFORMATION& status) {
  char key[32];
  (void)std::snprintf(key, sizeof key, "file %08lX%08lX%08lX", status.dwVolumeSerialNumber,
                      status.nFileIndexHigh, status.nFileIndexLow);
  return key;
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& one, const BY_HANDLE_FILE_INFORMATION& other) {
  return one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
         one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

// The identity of the file at `path`, read by an open that asks for nothing but that: it is
// never refused for sharing, so a file this run holds is found too. Nothing when there is none.
std::optional<BY_HANDLE_FILE_INFORMATION> IdentityAt(SystemCalls& system,
                                                     const std::wstring& path) {
  const HANDLE file =
      system.CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
  if (file == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION status{};
  const bool known = system.GetFileInformationByHandle(file, &status) != 0;
  (void)system.CloseHandle(file);
  return known ? std::optional(status) : std::nullopt;
}

// The program's names are UTF-8; one that is not cannot be given to the system.
std::wstring Wide(const std::string& narrow) {
  if (narrow.empty()) {
    return {};
  }
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, narrow.data(),
                                       static_cast<int>(narrow.size()), nullptr, 0);
  if (size <= 0) {
    Fail(kBadFileName, sites::kOpenName);
  }
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  (void)MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, narrow.data(),
                            static_cast<int>(narrow.size()), wide.data(), size);
  return wide;
}

std::string CurrentDirectory(SystemCalls& system) {
  std::wstring directory(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        system.GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data());
    if (length == 0) {
      FailWith(FileStep::kCurrentDirectory, system.LastError(), sites::kOpenCurrentDirectory);
    }
    if (length < directory.size()) {
      directory.resize(length);
      return Utf8(directory);
    }
    directory.resize(length);  // the size it needs, its end included
  }
}

// Checks what `file` opened; on a refusal closes it and raises the number. Standard output is
// never the file here: had it the file open, the open without sharing would have failed.
// (Under Wine a Unix shell's redirection is no Windows handle: it has no identity to compare.)
void TakeOver(SystemCalls& system, HANDLE file) {
  const auto fail = [&system, file](int errorNumber, CodeSite site) {
    (void)system.CloseHandle(file);
    Fail(errorNumber, site);
  };
  // A device (NUL, CON, a port) opens like a file: it is no plain file to write.
  if (system.GetFileType(file) != FILE_TYPE_DISK) {
    fail(kAccessError, sites::kOpenNotRegular);
  }
  BY_HANDLE_FILE_INFORMATION status{};
  if (system.GetFileInformationByHandle(file, &status) == 0) {
    fail(Win32ErrorNumberFor(FileStep::kFileStatus, system.LastError()), sites::kOpenFileStatus);
  }
  if ((status.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    fail(kAccessError, sites::kOpenNotRegular);
  }
  // A second name for the same file would have the run overwrite a file elsewhere.
  if (status.nNumberOfLinks > 1) {
    fail(kAccessError, sites::kOpenLinked);
  }
}

// Whether standard output is the file at `path`. Asked only when the file is open elsewhere.
bool IsStandardOutput(SystemCalls& system, const std::wstring& path) {
  const HANDLE output = system.GetStdHandle(STD_OUTPUT_HANDLE);
  BY_HANDLE_FILE_INFORMATION console{};
  if (output == nullptr || output == INVALID_HANDLE_VALUE ||
      system.GetFileType(output) != FILE_TYPE_DISK ||
      system.GetFileInformationByHandle(output, &console) == 0) {
    return false;
  }
  const auto file = IdentityAt(system, path);
  return file.has_value() && SameFile(console, *file);
}

// A failed open at `step`. The file is opened without sharing, so standard output redirected
// into it (as in "tepimola > TEPIMOLA.ZIP") is a sharing violation: the console's bytes would
// land among the file's, so it is the file already open, as on POSIX systems; any other holder
// (another run) is refused where the lock is on POSIX systems, so both report the same site.
// A name that is not a plain file is the access error, whatever the open said.
[[noreturn]] void FailOpen(SystemCalls& system, FileStep step, DWORD error,
                           const std::wstring& path, CodeSite site) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
    if (IsStandardOutput(system, path)) {
      Fail(kFileAlreadyOpen, sites::kOpenStandardOutput);
    }
    FailWith(step, error, sites::kOpenLocked);
  }
  const DWORD attributes = system.GetFileAttributesW(path.c_str());
  if (error != ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    Fail(kAccessError, sites::kOpenNotRegular);
  }
  FailWith(step, error, site);
}

}  // namespace

// Names do not tell files apart on Windows: case is folded by rules of the volume's own, and a
// file has a short name and others besides. The file's identity does; a name where no file is
// yet is no open file, and its key matches none.
std::string OutputFile::ResolveName(std::string_view name, std::string& openable) {
  CheckFileName(name);
  openable = ResolveWindowsFileName(CurrentDirectory(system_), name, kLongestName);
  const auto existing = IdentityAt(system_, Wide(openable));
  return existing.has_value() ? Identity(*existing) : "name " + openable;
}

std::string OutputFile::OpenedFileKey(int handle, std::string resolvedName) {
  BY_HANDLE_FILE_INFORMATION status{};
  if (system_.GetFileInformationByHandle(AsHandle(handle), &status) == 0) {
    return resolvedName;  // TakeOver has read it once already: it does not fail now
  }
  return Identity(status);
}

int OutputFile::OpenHandle(const std::string& openable, bool& cutPending) {
  const std::wstring path = Wide(openable);
  for (int round = 0;; ++round) {
    HANDLE file = system_.CreateFileW(path.c_str(), kAccess, kShare, OPEN_EXISTING, kFlags);
    const bool created = file == INVALID_HANDLE_VALUE;
    if (created) {
      const DWORD error = system_.LastError();
      // A missing directory on the way is found by the create, as on POSIX systems.
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        FailOpen(system_, FileStep::kOpen, error, path, sites::kOpenExisting);
      }
      // Created new: whatever appears at the name meanwhile is never taken over by it.
      file = system_.CreateFileW(path.c_str(), kAccess, kShare, CREATE_NEW, kFlags);
      if (file == INVALID_HANDLE_VALUE) {
        const DWORD createError = system_.LastError();
        const bool lostRace =
            createError == ERROR_FILE_EXISTS || createError == ERROR_ALREADY_EXISTS;
        if (!lostRace || round == kCreateRaces) {
          FailOpen(system_, FileStep::kCreate, createError, path, sites::kOpenCreate);
        }
      }
    }
    if (file != INVALID_HANDLE_VALUE) {
      TakeOver(system_, file);
      // Handles fit in 32 bits on every Windows, for 32-bit programs to share them.
      cutPending = !created;
      return HandleToLong(file);
    }
  }
}

int OutputFile::CutHandle(int handle, const std::string& /*openable*/) {
  if (system_.SetFilePointerEx(AsHandle(handle), 0, FILE_BEGIN) == 0 ||
      system_.SetEndOfFile(AsHandle(handle)) == 0) {
    return Win32ErrorNumberFor(FileStep::kWrite, system_.LastError());
  }
  return 0;
}

int OutputFile::WriteHandle(int handle, const unsigned char* bytes, std::size_t count) {
  // A short write is followed by another for the rest; the call that finally refuses (or
  // stores nothing) decides the error.
  std::size_t done = 0;
  while (done < count) {
    DWORD written = 0;
    if (system_.WriteFile(AsHandle(handle), bytes + done, static_cast<DWORD>(count - done),
                          &written) == 0) {
      return Win32ErrorNumberFor(FileStep::kWrite, system_.LastError());
    }
    if (written == 0) {
      return Win32ErrorNumberFor(FileStep::kWrite, ERROR_SUCCESS);
    }
    done += written;
  }
  return 0;
}

int OutputFile::SeekHandleToEnd(int handle) {
  if (system_.SetFilePointerEx(AsHandle(handle), 0, FILE_END) == 0) {
    return Win32ErrorNumberFor(FileStep::kSeek, system_.LastError());
  }
  return 0;
}

int OutputFile::CloseSystemHandle(int handle) {
  if (system_.CloseHandle(AsHandle(handle)) == 0) {
    return Win32ErrorNumberFor(FileStep::kClose, system_.LastError());
  }
  return 0;
}

// Measured on the handle before it is closed, while this run still holds the file unshared:
// after the close another run may already be cutting it.
int OutputFile::CloseMeasuringLength(int handle, const std::string& /*openable*/,
                                     std::int64_t& length) {
  LONGLONG size = 0;
  if (system_.GetFileSizeEx(AsHandle(handle), &size) != 0) {
    length = size;
  }
  return CloseSystemHandle(handle);
}

}  // namespace tepimola::services
