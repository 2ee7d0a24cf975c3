#include "pack/program_file.h"

#include "pack/pack_request.h"
#include "pack/shown_name.h"
#include "pack/windows/error_text.h"
#include "pack/windows/packer_calls.h"
#include "pack/windows/status.h"
#include "pack/windows/wide_names.h"

namespace tepimola::tools {

ProgramFile::Held::~Held() {
  if (handle != -1) {
    (void)calls.CloseHandle(AsHandle(handle));
  }
}

ProgramFile::ProgramFile(std::string path, PackerCalls& calls)
    : path_(std::move(path)), calls_(calls) {
  const auto fail = [this](const std::string& what) {
    throw PackFailure{Shown(path_) + ": " + what};
  };
  const auto refuseKind = [&fail](FileKind kind) {
    if (kind != FileKind::kRegular) {
      fail(std::string("is ") + KindShown(kind) +
           ", not a packed program; only a regular file is read");
    }
  };
  // A device is never opened: a port or the console's input would do something.
  if (NamesDevice(path_)) {
    refuseKind(FileKind::kCharacterDevice);
  }
  const std::optional<std::wstring> system = SystemPath(calls_, path_);
  if (!system) {
    fail("cannot open: " + ErrorText(calls_.LastError()));
  }
  // By name first, as on POSIX systems: a directory (a link to one among them) is refused by its
  // kind, not opened.
  const DWORD attributes = calls_.GetFileAttributesW(system->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    fail("cannot open: " + ErrorText(calls_.LastError()));
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    refuseKind(FileKind::kDirectory);
  }
  const HANDLE file = calls_.CreateFileW(system->c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (file == INVALID_HANDLE_VALUE) {
    fail("cannot open: " + ErrorText(calls_.LastError()));
  }
  held_.handle = Kept(file);
  const std::optional<FileStatus> status = StatusOfHandle(calls_, file);
  if (!status) {
    fail("cannot read: " + ErrorText(calls_.LastError()));
  }
  status_ = *status;
  refuseKind(status_.kind);
  if (status_.size == 0) {
    fail("is empty, not a packed program of any target");
  }
  const auto size = static_cast<std::size_t>(status_.size);
  const HANDLE mapping = calls_.CreateFileMappingW(file);
  if (mapping == nullptr) {
    fail("cannot read: " + ErrorText(calls_.LastError()));
  }
  mapping_ = Kept(mapping);
  const void* view = calls_.MapViewOfFile(mapping, size);
  if (view == nullptr) {
    const DWORD error = calls_.LastError();
    (void)calls_.CloseHandle(mapping);
    mapping_ = -1;
    fail("cannot read: " + ErrorText(error));
  }
  mapped_ = view;
  bytes_ = std::string_view(static_cast<const char*>(view), size);
}

// Windows refuses to cut a file short while a view of it is mapped; a write in place still
// shows in the times.
bool ProgramFile::Unchanged() const {
  const std::optional<FileStatus> now = StatusOfHandle(calls_, AsHandle(held_.handle));
  if (!now) {
    throw PackFailure{Shown(path_) + ": cannot read: " + ErrorText(calls_.LastError())};
  }
  return now->size == status_.size && now->modified == status_.modified &&
         now->modifiedFraction == status_.modifiedFraction && now->changed == status_.changed &&
         now->changedFraction == status_.changedFraction;
}

ProgramFile::~ProgramFile() {
  if (mapped_ != nullptr) {
    (void)calls_.UnmapViewOfFile(mapped_);
  }
  if (mapping_ != -1) {
    (void)calls_.CloseHandle(AsHandle(mapping_));
  }
}

}  // namespace tepimola::tools
