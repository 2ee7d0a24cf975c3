#include "pack/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "pack/pack_request.h"
#include "pack/shown_name.h"
#include "pack/windows/error_text.h"
#include "pack/windows/packer_calls.h"
#include "pack/windows/status.h"
#include "pack/windows/wide_names.h"

namespace tepimola::tools {

namespace {

[[noreturn]] void FailWith(const std::string& name, const char* what, const std::string& why) {
  throw PackFailure{Shown(name) + ": " + what + ": " + why};
}

// The largest read asked of the system at once.
constexpr std::size_t kLargestRead = std::size_t{1} << 30;

}  // namespace

InputFile::InputFile(std::string path, PackerCalls& calls) : path_(std::move(path)), calls_(calls) {
  const std::optional<std::wstring> system = SystemPath(calls_, path_);
  if (!system) {
    FailWith(path_, "cannot open", ErrorText(calls_.LastError()));
  }
  // Shared with every other reader and writer, as on POSIX systems: a change meanwhile is
  // found at the end. A directory is opened too, to be refused as one.
  const HANDLE file = calls_.CreateFileW(
      system->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS);
  if (file == INVALID_HANDLE_VALUE) {
    FailWith(path_, "cannot open", ErrorText(calls_.LastError()));
  }
  handle_ = Kept(file);
  const std::optional<FileStatus> status = StatusOfHandle(calls_, file);
  if (!status) {
    FailWith(path_, "cannot open", ErrorText(calls_.LastError()));
  }
  status_ = *status;
  if (status_.kind == FileKind::kDirectory) {
    FailWith(path_, "cannot read", std::strerror(EISDIR));
  }
}

InputFile::~InputFile() {
  if (handle_ != -1) {
    (void)calls_.CloseHandle(AsHandle(handle_));
  }
}

std::size_t InputFile::Read(std::span<unsigned char> into) {
  std::size_t got = 0;
  while (got < into.size()) {
    DWORD count = 0;
    const std::size_t asked = std::min(into.size() - got, kLargestRead);
    if (calls_.ReadFile(AsHandle(handle_), into.data() + got, static_cast<DWORD>(asked), &count) ==
        0) {
      // A pipe whose writer has gone is at its end.
      const DWORD error = calls_.LastError();
      if (error == ERROR_BROKEN_PIPE) {
        break;
      }
      FailWith(path_, "cannot read", ErrorText(error));
    }
    if (count == 0) {
      break;
    }
    got += count;
  }
  return got;
}

bool InputFile::UnchangedAfterReading(std::uintmax_t read) const {
  if (status_.kind != FileKind::kRegular) {
    return true;
  }
  const std::optional<FileStatus> now = StatusOfHandle(calls_, AsHandle(handle_));
  if (!now) {
    FailWith(path_, "cannot read", ErrorText(calls_.LastError()));
  }
  // The change time too: a rewrite of the same size can set the last write time back
  // (SetFileTime), never the change time.
  return read == status_.size && now->size == status_.size && now->modified == status_.modified &&
         now->modifiedFraction == status_.modifiedFraction && now->changed == status_.changed &&
         now->changedFraction == status_.changedFraction;
}

}  // namespace tepimola::tools
