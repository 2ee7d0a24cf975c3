#include "pack/input_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "pack/pack_request.h"
#include "pack/shown_name.h"

namespace tepimola::tools {

namespace {

[[noreturn]] void FailWith(const std::string& name, const char* what, int error) {
  throw PackFailure{Shown(name) + ": " + what + ": " + std::strerror(error)};
}

}  // namespace

InputFile::InputFile(std::string path, PackerCalls& calls) : path_(std::move(path)), calls_(calls) {
  fd_ = calls_.Open(path_.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd_ < 0) {
    FailWith(path_, "cannot open", errno);
  }
  if (calls_.FileStatus(fd_, &status_) != 0) {
    FailWith(path_, "cannot open", errno);
  }
  if (S_ISDIR(status_.st_mode)) {
    FailWith(path_, "cannot read", EISDIR);
  }
  // The file is read once from start to end.
  (void)calls_.AdviseSequential(fd_);
}

InputFile::~InputFile() {
  if (fd_ >= 0) {
    (void)calls_.Close(fd_);
  }
}

std::size_t InputFile::Read(std::span<unsigned char> into) {
  std::size_t got = 0;
  while (got < into.size()) {
    const ssize_t count = calls_.Read(fd_, into.data() + got, into.size() - got);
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
  if (!S_ISREG(status_.st_mode)) {
    return true;
  }
  struct stat now = {};
  if (calls_.FileStatus(fd_, &now) != 0) {
    FailWith(path_, "cannot read", errno);
  }
  // The status-change time too: a rewrite of the same size can set the modification time back
  // (touch -r, utimensat), never the change time.
  return read == static_cast<std::uintmax_t>(status_.st_size) && now.st_size == status_.st_size &&
         now.st_mtim.tv_sec == status_.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == status_.st_mtim.tv_nsec &&
         now.st_ctim.tv_sec == status_.st_ctim.tv_sec &&
         now.st_ctim.tv_nsec == status_.st_ctim.tv_nsec;
}

}  // namespace tepimola::tools
