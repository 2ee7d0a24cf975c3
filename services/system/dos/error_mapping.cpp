#include "services/system/dos/error_mapping.h"

#include "services/failure/error_numbers.h"

namespace tepimola::services::dos {

namespace {

// DOS's error codes that the program tells apart.
namespace code {
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInsufficientMemory = 8;
constexpr int kInvalidDrive = 15;
constexpr int kWriteProtected = 19;
constexpr int kUnknownUnit = 20;
constexpr int kDriveNotReady = 21;
constexpr int kUnknownCommand = 22;
constexpr int kCrcError = 23;
constexpr int kBadRequestLength = 24;
constexpr int kSeekError = 25;
constexpr int kUnknownMedia = 26;
constexpr int kSectorNotFound = 27;
constexpr int kOutOfPaper = 28;
constexpr int kWriteFault = 29;
constexpr int kReadFault = 30;
constexpr int kGeneralFailure = 31;
constexpr int kSharingViolation = 32;
constexpr int kLockViolation = 33;
constexpr int kInvalidDiskChange = 34;
constexpr int kSharingBufferExceeded = 36;
constexpr int kDiskFull = 39;
constexpr int kCannotMakeDirectoryEntry = 82;
}  // namespace code

// A device's condition means the same at every step; -1 for a code that is none.
int DeviceErrorNumber(int dosError) {
  switch (dosError) {
    case code::kWriteProtected:
    case code::kSharingViolation:
    case code::kLockViolation:
    case code::kSharingBufferExceeded:
      return kPermissionDenied;
    case code::kDriveNotReady:
      return kDiskNotReady;
    case code::kUnknownMedia:
    case code::kInvalidDiskChange:
      return kDiskMediaError;
    case code::kWriteFault:
      return kWriteFault;
    case code::kUnknownUnit:
    case code::kUnknownCommand:
    case code::kCrcError:
    case code::kBadRequestLength:
    case code::kSeekError:
    case code::kSectorNotFound:
    case code::kOutOfPaper:
    case code::kReadFault:
    case code::kGeneralFailure:
      return kDeviceIo;
    default:
      return -1;
  }
}

// Opening a file, new or existing.
int OpenErrorNumber(DosStep step, int dosError) {
  switch (dosError) {
    case code::kFileNotFound:
      // Right after the create it is the file that was not found; at the create itself, its
      // directory entry could not be found (a drive that refuses to create).
      return step == DosStep::kOpen ? kPathNotFound : kFileNotFound;
    case code::kPathNotFound:
      return kPathNotFound;
    case code::kTooManyOpenFiles:
    case code::kCannotMakeDirectoryEntry:
      return kTooManyFiles;
    case code::kAccessDenied:
      // A create refused with access denied is a full directory: the name did not exist.
      return step == DosStep::kCreate ? kTooManyFiles : kAccessError;
    case code::kInvalidDrive:
      return kDeviceUnavailable;
    case code::kInsufficientMemory:
      return kOutOfMemory;
    default:
      return kAccessError;
  }
}

}  // namespace

int ErrorNumberFor(DosStep step, int dosError) {
  if (const int device = DeviceErrorNumber(dosError); device != -1) {
    return device;
  }
  switch (step) {
    case DosStep::kCurrentDirectory:
      return kDeviceUnavailable;
    case DosStep::kOpen:
    case DosStep::kCreate:
    case DosStep::kReopen:
      return OpenErrorNumber(step, dosError);
    case DosStep::kWrite:
      return dosError == code::kDiskFull ? kDiskFull : kAccessError;
    case DosStep::kSeek:
      return kBadRecordNumber;
    case DosStep::kClose:
      return kAccessError;
  }
  return kDeviceIo;
}

}  // namespace tepimola::services::dos
