#include "pack/program_file.h"

#include "pack/pack_request.h"
#include "pack/shown_name.h"
#include "pack/windows/error_text.h"
#include "pack/windows/packer_calls.h"
#include "pack/windows/status.h"
#include "pack/windows/wide_names.h"

namespace tepimola::tools {

ProgramFile::ProgramFile(std::string path, PackerCalls& calls)
    : path_(std::move(path)), calls_(calls) {
  const auto fail = [this](const std::string& what) {
    throw PackFailure{Shown(path_) + ": " + what};
  };
  // A device is never opened: a port or the console's input would do something.
  if (NamesDevice(path_)) {
    fail(std::string("is ") + KindShown(FileKind::kCharacterDevice) +
         ", not a packed program; only a regular file is read");
  }
  const std::optional<std::wstring> system = SystemPath(calls_, path_);
  if (!system) {
    fail("cannot open: " + ErrorText(calls_.LastError()));
  }
  const HANDLE file = calls_.CreateFileW(system->c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (file == INVALID_HANDLE_VALUE) {
    fail("cannot open: " + ErrorText(calls_.LastError()));
  }
  // The mapping outlives the handle.
  struct Closed {
    PackerCalls& calls;
    HANDLE file;
    ~Closed() { (void)calls.CloseHandle(file); }
  } const closed{calls_, file};
  const std::optional<FileStatus> status = StatusOfHandle(calls_, file);
  if (!status) {
    fail("cannot read: " + ErrorText(calls_.LastError()));
  }
  status_ = *status;
  if (status_.kind != FileKind::kRegular) {
    fail(std::string("is ") + KindShown(status_.kind) +
         ", not a packed program; only a regular file is read");
  }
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

ProgramFile::~ProgramFile() {
  if (mapped_ != nullptr) {
    (void)calls_.UnmapViewOfFile(mapped_);
  }
  if (mapping_ != -1) {
    (void)calls_.CloseHandle(AsHandle(mapping_));
  }
}

}  // namespace tepimola::tools
