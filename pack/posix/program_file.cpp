#include "pack/program_file.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>

#include "pack/pack_request.h"
#include "pack/posix/packer_calls.h"
#include "pack/posix/status.h"
#include "pack/shown_name.h"

namespace tepimola::tools {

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
  struct stat status = {};
  if (calls_.FileStatus(fd, &status) != 0) {
    fail(std::string("cannot read: ") + std::strerror(errno));
  }
  status_ = FromPosix(status);
  if (status_.kind != FileKind::kRegular) {
    fail(std::string("is ") + KindShown(status_.kind) +
         ", not a packed program; only a regular file is read");
  }
  if (status_.size == 0) {
    fail("is empty, not a packed program of any target");
  }
  const auto size = static_cast<std::size_t>(status_.size);
  void* mapped = calls_.MapReadOnly(fd, size);
  if (mapped == MAP_FAILED) {
    fail(std::string("cannot read: ") + std::strerror(errno));
  }
  mapped_ = mapped;
  bytes_ = std::string_view(static_cast<const char*>(mapped), size);
}

ProgramFile::~ProgramFile() {
  if (mapped_ != nullptr) {
    (void)calls_.Unmap(const_cast<void*>(mapped_), bytes_.size());
  }
}

}  // namespace tepimola::tools
