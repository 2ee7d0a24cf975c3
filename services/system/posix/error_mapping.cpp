#include "services/system/posix/error_mapping.h"

#include <cerrno>

#include "services/failure/error_numbers.h"

namespace tepimola::services {

namespace {

// Conditions that mean the same at every step that reaches the file itself.
int CommonErrorNumber(int error) {
  switch (error) {
    case ENOMEM:
      return kOutOfMemory;
    case EACCES:
    case EPERM:  // also an append-only or immutable file
    case EISDIR:
      return kAccessError;
    case EROFS:  // a read-only file system is the write-protected disk
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:  // the lock conflicts: a lease at a non-blocking open, a mandatory lock at write
      return kPermissionDenied;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
      return kDiskNotReady;
#ifdef EMEDIUMTYPE
    case EMEDIUMTYPE:
      return kDiskMediaError;
#endif
    default:
      return kDeviceIo;
  }
}

int OpenErrorNumber(FileStep step, int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kPathNotFound;
    case ENOSPC:
    case EDQUOT:
      // At create: no directory entry (or inode) free. Elsewhere the system never says it.
      return step == FileStep::kCreate ? kTooManyFiles : kDeviceIo;
    case ENAMETOOLONG:
      return kBadFileName;  // the system's own limit on names stands for the 129 characters
    case ELOOP:
      return kAccessError;  // a symbolic link at the name, refused by the open
    default:
      return CommonErrorNumber(error);
  }
}

}  // namespace

int ErrorNumberFor(FileStep step, int error) {
  switch (step) {
    case FileStep::kCurrentDirectory:
      if (error == ENOMEM) {
        return kOutOfMemory;
      }
      // A directory whose name is longer than the system allows yields a resolved name that is
      // too long: the invalid name, rather than a directory that cannot be read.
      return error == ENAMETOOLONG ? kBadFileName : kDeviceUnavailable;
    case FileStep::kOpen:
    case FileStep::kCreate:
      return OpenErrorNumber(step, error);
    case FileStep::kFileStatus:
    case FileStep::kLock:  // EWOULDBLOCK (EAGAIN): another run holds it, a lock conflict
      return CommonErrorNumber(error);
    case FileStep::kWrite:
      // 0: a write that stored nothing and said nothing, as a full device does. EFBIG: the
      // file-size limit, which ends the file like a full disk.
      if (error == 0 || error == ENOSPC || error == EDQUOT || error == EFBIG) {
        return kDiskFull;
      }
      return error == EIO ? kWriteFault : CommonErrorNumber(error);
    case FileStep::kSeek:
      return kBadRecordNumber;
    case FileStep::kClose:
      // Some file systems report a full disk only when the last data is flushed at close.
      // An EIO here is a write fault at heart, but a refused close is the access error.
      return (error == ENOSPC || error == EDQUOT) ? kDiskFull : kAccessError;
  }
  return kDeviceIo;
}

}  // namespace tepimola::services
