#include "pack/program_file.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>

#include "pack/pack_request.h"
#include "pack/posix/cut_mapping.h"
#include "pack/posix/packer_calls.h"
#include "pack/posix/status.h"
#include "pack/shown_name.h"

namespace tepimola::tools {

ProgramFile::Held::~Held() {
  if (handle >= 0) {
    (void)calls.Close(static_cast<int>(handle));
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
  // By name first, a link followed: a device's open may do something (a terminal, a tape), a
  // socket's only fails, a FIFO's could block.
  struct stat named = {};
  if (calls_.Status(path_.c_str(), &named) != 0) {
    fail(std::string("cannot open: ") + std::strerror(errno));
  }
  const FileStatus byName = FromPosix(named);
  refuseKind(byName.kind);
  // O_NONBLOCK and O_NOCTTY for a name swapped for a FIFO or a terminal since its status.
  const int fd = calls_.Open(path_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) {
    fail(std::string("cannot open: ") + std::strerror(errno));
  }
  held_.handle = fd;
  struct stat status = {};
  if (calls_.FileStatus(fd, &status) != 0) {
    fail(std::string("cannot read: ") + std::strerror(errno));
  }
  status_ = FromPosix(status);
  refuseKind(status_.kind);
  if (status_.identity != byName.identity) {
    fail("changed while it was read (another file took its name)");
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
  WatchMapping(mapped, size);
}

bool ProgramFile::Unchanged() const {
  struct stat status = {};
  if (calls_.FileStatus(static_cast<int>(held_.handle), &status) != 0) {
    throw PackFailure{Shown(path_) + ": cannot read: " + std::strerror(errno)};
  }
  const FileStatus now = FromPosix(status);
  // The status-change time too: a rewrite of the same size can set the modification time back.
  return !MappingCut() && now.size == status_.size && now.modified == status_.modified &&
         now.modifiedFraction == status_.modifiedFraction && now.changed == status_.changed &&
         now.changedFraction == status_.changedFraction;
}

ProgramFile::~ProgramFile() {
  if (mapped_ != nullptr) {
    StopWatchingMapping();
    (void)calls_.Unmap(const_cast<void*>(mapped_), bytes_.size());
  }
}

}  // namespace tepimola::tools
