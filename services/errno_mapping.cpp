#include "services/errno_mapping.h"

#include <cerrno>

namespace tepimola::services {

namespace {

constexpr int kOutOfMemory = 7;
constexpr int kWriteFault = 25;
constexpr int kFileNotFound = 53;
constexpr int kDeviceIo = 57;
constexpr int kDiskFull = 61;
constexpr int kBadRecordNumber = 63;
constexpr int kBadFileName = 64;
constexpr int kTooManyFiles = 67;
constexpr int kDeviceUnavailable = 68;
constexpr int kPermissionDenied = 70;
constexpr int kDiskNotReady = 71;
constexpr int kDiskMediaError = 72;
constexpr int kAccessError = 75;
constexpr int kPathNotFound = 76;

bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// Conditions that mean the same at every step.
int CommonErrorNumber(int error) {
  switch (error) {
    case ENOMEM:
      return kOutOfMemory;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:  // a symbolic link at the name, refused by the open
      return kAccessError;
    case EROFS:  // a read-only file system is the write-protected disk
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:  // a mandatory lock held by another process
      return kPermissionDenied;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENAMETOOLONG:
      return kBadFileName;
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

}  // namespace

int ErrorNumberFor(FileStep step, int error) {
  switch (step) {
    case FileStep::kCurrentDirectory:
      return error == ENOMEM ? kOutOfMemory : kDeviceUnavailable;
    case FileStep::kOpen:
    case FileStep::kCreate:
    case FileStep::kOpenAgain:
      if (error == ENOENT || error == ENOTDIR) {
        return step == FileStep::kOpenAgain ? kFileNotFound : kPathNotFound;
      }
      if (step == FileStep::kCreate && (error == ENOSPC || error == EDQUOT)) {
        return kTooManyFiles;  // no directory entry free
      }
      return CommonErrorNumber(error);
    case FileStep::kTruncate:
    case FileStep::kWrite:
      if (IsDiskFull(error)) {
        return kDiskFull;
      }
      if (error == EIO) {
        return kWriteFault;
      }
      return CommonErrorNumber(error);
    case FileStep::kSeek:
      return kBadRecordNumber;
    case FileStep::kClose:
      // Some file systems report a full disk only when the last data is flushed at close.
      return (error == ENOSPC || error == EDQUOT) ? kDiskFull : kAccessError;
  }
  return kDeviceIo;
}

}  // namespace tepimola::services
