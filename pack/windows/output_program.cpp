#include "pack/output_program.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <optional>
#include <random>

#include "pack/pack_request.h"
#include "pack/shown_name.h"
#include "pack/system_files.h"
#include "pack/windows/error_text.h"
#include "pack/windows/packer_calls.h"
#include "pack/windows/wide_names.h"

namespace tepimola::tools {

namespace {

constexpr std::wstring_view kTemporaryPrefix = L".tepimola-pack-";
constexpr int kNameAttempts = 100;
// A rename that meets OUTPUT open in another process (a virus scanner or Explorer reading a
// fresh program, another packer asking its status) is tried again, in waits that grow to half
// a second, for about five seconds in all.
constexpr int kReplaceAttempts = 16;
constexpr DWORD kFirstWait = 10;
constexpr DWORD kLongestWait = 500;

// What Windows answers a rename over a file another process holds open: with FILE_SHARE_DELETE
// or without it, access denied or a sharing violation.
bool MayBeInUse(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION;
}

// The temporary file for the console control handler, which may only remove it: its path
// (empty: none). Changed, and renamed to OUTPUT, only while the lock is held; the handler takes
// the lock and keeps it, so nothing is renamed once it has run.
SRWLOCK pendingLock = SRWLOCK_INIT;
// The longest path Windows has, its end included.
wchar_t pendingPath[32768] = {};

// Ctrl-C, Ctrl-Break, the console closed, the user logging off: the temporary file is removed
// (it is open with FILE_SHARE_DELETE, so it goes with the handle at the latest), and the
// process ends as Windows ends a program interrupted so, whatever the handlers after this one
// would do (Wine's own default ends it with 0).
BOOL WINAPI RemovePendingAndEnd(DWORD /*event*/) {
  AcquireSRWLockExclusive(&pendingLock);
  if (pendingPath[0] != L'\0') {
    (void)::DeleteFileW(pendingPath);
  }
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

class PendingHeld {
 public:
  PendingHeld() { AcquireSRWLockExclusive(&pendingLock); }
  PendingHeld(const PendingHeld&) = delete;
  PendingHeld& operator=(const PendingHeld&) = delete;
  ~PendingHeld() { ReleaseSRWLockExclusive(&pendingLock); }
};

// Called with the lock held.
void RecordPending(const std::wstring& path) {
  const std::size_t length = std::min(path.size(), std::size(pendingPath) - 1);
  std::wmemcpy(pendingPath, path.c_str(), length);
  pendingPath[length] = L'\0';
}

std::wstring TemporaryName() {
  static std::mt19937_64 random(
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32U));
  std::uint64_t value = random();
  std::wstring name(kTemporaryPrefix);
  name.resize(name.size() + 16);
  for (std::size_t i = name.size(); i-- > kTemporaryPrefix.size(); value >>= 4U) {
    name[i] = L"0123456789abcdef"[value & 15U];
  }
  return name;
}

}  // namespace

// The Windows half: a temporary file beside OUTPUT (".tepimola-pack-" and 16 hex digits),
// flushed to the disk when complete and only then renamed to OUTPUT, replacing an older one in
// one step (MoveFileExW, written through; tried again for a while when another process holds
// the older one open); removed on every refusal and on Ctrl-C, Ctrl-Break
// or the console's close (a console control handler). Windows has no mode to give it.
class OutputProgram::Half {
 public:
  Half(std::string output, PackerCalls& calls);
  Half(const Half&) = delete;
  Half& operator=(const Half&) = delete;
  ~Half();

  void Write(std::string_view bytes);
  void WriteAt(std::uint64_t at, std::string_view bytes);
  void Commit();

 private:
  [[noreturn]] void Fail(std::string_view what, const std::string& why) const;
  [[noreturn]] void FailWithLastError(std::string_view what) const;
  void CreateTemporary(const std::wstring& directory);
  // What stands at OUTPUT now that the rename would replace: a directory, a link or a device
  // is refused, and left as it is.
  void CheckStillReplaceable() const;
  // Why a rename over OUTPUT failed: the file is read-only, or open in another process.
  bool ReadOnlyTarget() const;
  bool HeldElsewhere() const;
  void Release();

  std::string output_;
  PackerCalls& calls_;
  std::wstring target_;     // OUTPUT, as the system's calls take it
  std::wstring temporary_;  // the temporary file, while it exists
  HANDLE file_ = INVALID_HANDLE_VALUE;
  bool toStandardOutput_ = false;
  bool watching_ = false;
};

OutputProgram::Half::Half(std::string output, PackerCalls& calls)
    : output_(std::move(output)), calls_(calls) {
  if (output_ == "-") {
    toStandardOutput_ = true;
    file_ = calls_.GetStdHandle(STD_OUTPUT_HANDLE);
    return;
  }
  if (LastComponent(output_).empty()) {
    Fail("cannot replace", std::strerror(EISDIR));
  }
  const std::optional<std::wstring> target = SystemPath(calls_, output_);
  if (!target) {
    FailWithLastError("cannot create a file beside it");
  }
  target_ = *target;
  try {
    watching_ = calls_.SetConsoleCtrlHandler(RemovePendingAndEnd, TRUE) != 0;
    CreateTemporary(target_.substr(0, target_.rfind(L'\\') + 1));
  } catch (...) {
    Release();
    throw;
  }
}

void OutputProgram::Half::CreateTemporary(const std::wstring& directory) {
  for (int attempt = 0;; ++attempt) {
    const std::wstring path = directory + TemporaryName();
    const PendingHeld held;
    // DELETE, so that the handler can remove it while it is open.
    file_ = calls_.CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL);
    if (file_ != INVALID_HANDLE_VALUE) {
      temporary_ = path;
      RecordPending(temporary_);
      return;
    }
    const DWORD error = calls_.LastError();
    if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == kNameAttempts) {
      Fail("cannot create a file beside it", ErrorText(error));
    }
  }
}

OutputProgram::Half::~Half() { Release(); }

void OutputProgram::Half::Release() {
  if (toStandardOutput_) {
    return;
  }
  if (file_ != INVALID_HANDLE_VALUE) {
    (void)calls_.CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }
  if (!temporary_.empty()) {
    const PendingHeld held;
    (void)calls_.DeleteFileW(temporary_.c_str());
    temporary_.clear();
    pendingPath[0] = L'\0';
  }
  if (watching_) {
    (void)calls_.SetConsoleCtrlHandler(RemovePendingAndEnd, FALSE);
    watching_ = false;
  }
}

void OutputProgram::Half::Fail(std::string_view what, const std::string& why) const {
  throw PackFailure{Shown(output_) + ": " + std::string(what) + ": " + why};
}

void OutputProgram::Half::FailWithLastError(std::string_view what) const {
  Fail(what, ErrorText(calls_.LastError()));
}

void OutputProgram::Half::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD stored = 0;
    const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30U));
    if (calls_.WriteFile(file_, bytes.data(), size, &stored) == 0) {
      FailWithLastError("cannot write");
    }
    if (stored == 0) {
      Fail("cannot write", ErrorText(ERROR_DISK_FULL));
    }
    bytes.remove_prefix(stored);
  }
}

void OutputProgram::Half::WriteAt(std::uint64_t at, std::string_view bytes) {
  if (toStandardOutput_) {
    return;
  }
  while (!bytes.empty()) {
    DWORD stored = 0;
    if (calls_.WriteFileAt(file_, bytes.data(), static_cast<DWORD>(bytes.size()), at, &stored) ==
        0) {
      FailWithLastError("cannot write");
    }
    if (stored == 0) {
      Fail("cannot write", ErrorText(ERROR_DISK_FULL));
    }
    bytes.remove_prefix(stored);
    at += stored;
  }
}

void OutputProgram::Half::CheckStillReplaceable() const {
  const DWORD attributes = calls_.GetFileAttributesW(target_.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return;  // nothing there, or nothing to tell: the rename decides
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    throw PackFailure{Shown(output_) + ": is " + KindShown(FileKind::kReparsePoint) +
                      "; only a regular file is replaced, and it stays as it is"};
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    Fail("cannot replace", std::strerror(EISDIR));
  }
}

void OutputProgram::Half::Commit() {
  if (toStandardOutput_) {
    return;
  }
  // On the disk before it has the name: a power loss leaves the older OUTPUT or the new one.
  // Some file systems report a full disk only here.
  if (calls_.FlushFileBuffers(file_) == 0) {
    FailWithLastError("cannot write");
  }
  const HANDLE file = file_;
  file_ = INVALID_HANDLE_VALUE;
  if (calls_.CloseHandle(file) == 0) {
    FailWithLastError("cannot write");
  }
  DWORD wait = kFirstWait;
  for (int attempt = 1;; ++attempt) {
    DWORD error = ERROR_SUCCESS;
    {
      // Not held while it waits, so that Ctrl-C is never kept waiting.
      const PendingHeld held;
      CheckStillReplaceable();
      // The directory's entry written through too, before the call returns.
      if (calls_.MoveFileExW(temporary_.c_str(), target_.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
        temporary_.clear();
        pendingPath[0] = L'\0';
        return;
      }
      error = calls_.LastError();
    }
    if (!MayBeInUse(error) || ReadOnlyTarget()) {
      Fail("cannot replace", ErrorText(error));
    }
    if (attempt == kReplaceAttempts) {
      Fail("cannot replace", HeldElsewhere() ? "In use by another process" : ErrorText(error));
    }
    ::Sleep(wait);
    wait = std::min(wait * 2, kLongestWait);
  }
}

bool OutputProgram::Half::ReadOnlyTarget() const {
  const DWORD attributes = calls_.GetFileAttributesW(target_.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool OutputProgram::Half::HeldElsewhere() const {
  // A file this process may delete, but not replace, is open in another one (with
  // FILE_SHARE_DELETE); one it may not even open to delete, without it.
  const HANDLE file = calls_.CreateFileW(
      target_.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  if (file == INVALID_HANDLE_VALUE) {
    return calls_.LastError() == ERROR_SHARING_VIOLATION;
  }
  (void)calls_.CloseHandle(file);
  return true;
}

OutputProgram::OutputProgram(std::string output, PackerCalls& calls, OutputKind /*kind*/)
    : half_(std::make_unique<Half>(std::move(output), calls)) {}

OutputProgram::~OutputProgram() = default;

void OutputProgram::Write(std::string_view bytes) { half_->Write(bytes); }

void OutputProgram::WriteAt(std::uint64_t at, std::string_view bytes) { half_->WriteAt(at, bytes); }

void OutputProgram::Commit() { half_->Commit(); }

}  // namespace tepimola::tools
