#include "services/system/windows/error_mapping.h"

#include <windows.h>

#include "services/failure/error_numbers.h"

namespace tepimola::services {

namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers do not name.
constexpr unsigned long kQuotaExceeded = 1295;

// Conditions that mean the same at every step that reaches the file itself.
int CommonErrorNumber(unsigned long error) {
  switch (error) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kOutOfMemory;
    case ERROR_INVALID_HANDLE:
      return kBadFileNameOrNumber;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return kAccessError;
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_DRIVE_LOCKED:
    case ERROR_BUSY:
    case ERROR_USER_MAPPED_FILE:  // a file someone has mapped cannot be cut
      return kPermissionDenied;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kTooManyFiles;
    case ERROR_NOT_READY:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NO_MEDIA_IN_DRIVE:
      return kDiskNotReady;
    case ERROR_NOT_DOS_DISK:
    case ERROR_UNRECOGNIZED_MEDIA:
    case ERROR_UNRECOGNIZED_VOLUME:
    case ERROR_WRONG_DISK:
      return kDiskMediaError;
    case ERROR_WRITE_FAULT:
      return kWriteFault;
    default:
      return kDeviceIo;
  }
}

bool IsFull(unsigned long error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == kQuotaExceeded ||
         error == ERROR_FILE_TOO_LARGE;
}

int OpenErrorNumber(FileStep step, unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:  // a file where a directory of the path should be
      return kPathNotFound;
    case ERROR_INVALID_DRIVE:
      return kDeviceUnavailable;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return kBadFileName;
    case ERROR_CANNOT_MAKE:  // no directory entry free
      return kTooManyFiles;
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:  // a link at the name that leads nowhere or in a loop
      return kAccessError;
    default:
      // At create a full disk is no directory entry free; elsewhere the system never says it.
      if (IsFull(error)) {
        return step == FileStep::kCreate ? kTooManyFiles : kDeviceIo;
      }
      return CommonErrorNumber(error);
  }
}

}  // namespace

int Win32ErrorNumberFor(FileStep step, unsigned long error) {
  switch (step) {
    case FileStep::kCurrentDirectory:
      if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY) {
        return kOutOfMemory;
      }
      return error == ERROR_FILENAME_EXCED_RANGE ? kBadFileName : kDeviceUnavailable;
    case FileStep::kOpen:
    case FileStep::kCreate:
      return OpenErrorNumber(step, error);
    case FileStep::kFileStatus:
    case FileStep::kLock:
      return CommonErrorNumber(error);
    case FileStep::kWrite:
      // ERROR_SUCCESS: a write that stored nothing and said nothing, as a full device does.
      if (error == ERROR_SUCCESS || IsFull(error)) {
        return kDiskFull;
      }
      // The device's own failure during the write, as EIO is on POSIX systems.
      if (error == ERROR_IO_DEVICE || error == ERROR_CRC || error == ERROR_SECTOR_NOT_FOUND) {
        return kWriteFault;
      }
      return CommonErrorNumber(error);
    case FileStep::kSeek:
      return kBadRecordNumber;
    case FileStep::kClose:
      return IsFull(error) ? kDiskFull : kAccessError;
  }
  return kDeviceIo;
}

}  // namespace tepimola::services
