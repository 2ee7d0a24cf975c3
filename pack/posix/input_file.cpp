#include "pack/input_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "pack/pack_request.h"
#include "pack/posix/packer_calls.h"
#include "pack/posix/status.h"
#include "pack/shown_name.h"

namespace tepimola::tools {

namespace {

[[noreturn]] void FailWith(const std::string& name, const char* what, int error) {
  throw PackFailure{Shown(name) + ": " + what + ": " + std::strerror(error)};
}

int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

InputFile::InputFile(std::string path, PackerCalls& calls) : path_(std::move(path)), calls_(calls) {
  const int fd = calls_.Open(path_.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) {
    FailWith(path_, "cannot open", errno);
  }
  handle_ = fd;
  struct stat status = {};
  if (calls_.FileStatus(fd, &status) != 0) {
    FailWith(path_, "cannot open", errno);
  }
  status_ = FromPosix(status);
  if (status_.kind == FileKind::kDirectory) {
    FailWith(path_, "cannot read", EISDIR);
  }
  // The file is read once from start to end.
  (void)calls_.AdviseSequential(fd);
}

InputFile::~InputFile() {
  if (handle_ >= 0) {
    (void)calls_.Close(Descriptor(handle_));
  }
}

std::size_t InputFile::Read(std::span<unsigned char> into) {
  std::size_t got = 0;
  while (got < into.size()) {
    const ssize_t count = calls_.Read(Descriptor(handle_), into.data() + got, into.size() - got);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      FailWith(path_, "cannot read", errno);
    }
    if (count == 0) {
      break;
    }
    got += static_cast<std::size_t>(count);
  }
  return got;
}

bool InputFile::UnchangedAfterReading(std::uintmax_t read) const {
  if (status_.kind != FileKind::kRegular) {
    return true;
  }
  struct stat status = {};
  if (calls_.FileStatus(Descriptor(handle_), &status) != 0) {
    FailWith(path_, "cannot read", errno);
  }
  const FileStatus now = FromPosix(status);
  // The status-change time too: a rewrite of the same size can set the modification time back
  // (touch -r, utimensat), never the change time.
  return read == status_.size && now.size == status_.size && now.modified == status_.modified &&
         now.modifiedFraction == status_.modifiedFraction && now.changed == status_.changed &&
         now.changedFraction == status_.changedFraction;
}

}  // namespace tepimola::tools
