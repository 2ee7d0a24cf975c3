#include "pack/program_file.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>

#include "pack/pack_request.h"
#include "pack/shown_name.h"

namespace tepimola::tools {

namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) {
    return "a directory";
  }
  if (S_ISFIFO(mode)) {
    return "a FIFO";
  }
  if (S_ISCHR(mode)) {
    return "a character device";
  }
  if (S_ISBLK(mode)) {
    return "a block device";
  }
  if (S_ISSOCK(mode)) {
    return "a socket";
  }
  return "not a regular file";
}

}  // namespace

ProgramFile::ProgramFile(std::string path, PackerCalls& calls)
    : path_(std::move(path)), calls_(calls) {
  const auto fail = [this](const std::string& what) {
    throw PackFailure{Shown(path_) + ": " + what};
  };
  const int fd = calls_.Open(path_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) {
    fail(std::string("cannot open: ") + std::strerror(errno));
  }
  // The mapping outlives the descriptor.
  struct Closed {
    PackerCalls& calls;
    int fd;
    ~Closed() { (void)calls.Close(fd); }
  } const closed{calls_, fd};
  if (calls_.FileStatus(fd, &status_) != 0) {
    fail(std::string("cannot read: ") + std::strerror(errno));
  }
  if (!S_ISREG(status_.st_mode)) {
    fail(std::string("is ") + KindOf(status_.st_mode) +
         ", not a packed program; only a regular file is read");
  }
  if (status_.st_size == 0) {
    fail("is empty, not a packed program of any target");
  }
  const auto size = static_cast<std::size_t>(status_.st_size);
  mapped_ = calls_.MapReadOnly(fd, size);
  if (mapped_ == MAP_FAILED) {
    mapped_ = nullptr;
    fail(std::string("cannot read: ") + std::strerror(errno));
  }
  bytes_ = std::string_view(static_cast<const char*>(mapped_), size);
}

ProgramFile::~ProgramFile() {
  if (mapped_ != nullptr) {
    (void)calls_.Unmap(mapped_, bytes_.size());
  }
}

}  // namespace tepimola::tools
