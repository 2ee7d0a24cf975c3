#include "pack/posix/status.h"

namespace tepimola::tools {

namespace {

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) {
    return FileKind::kRegular;
  }
  if (S_ISDIR(mode)) {
    return FileKind::kDirectory;
  }
  if (S_ISLNK(mode)) {
    return FileKind::kSymbolicLink;
  }
  if (S_ISFIFO(mode)) {
    return FileKind::kFifo;
  }
  if (S_ISCHR(mode)) {
    return FileKind::kCharacterDevice;
  }
  if (S_ISBLK(mode)) {
    return FileKind::kBlockDevice;
  }
  if (S_ISSOCK(mode)) {
    return FileKind::kSocket;
  }
  return FileKind::kOther;
}

}  // namespace

FileStatus FromPosix(const struct stat& status) {
  FileStatus converted;
  converted.kind = KindOf(status.st_mode);
  converted.size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  converted.identity = {static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
  converted.modified = status.st_mtim.tv_sec;
  converted.modifiedFraction = status.st_mtim.tv_nsec;
  converted.changed = status.st_ctim.tv_sec;
  converted.changedFraction = status.st_ctim.tv_nsec;
  return converted;
}

}  // namespace tepimola::tools
