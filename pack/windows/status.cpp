#include "pack/windows/status.h"

namespace tepimola::tools {

namespace {

std::uint64_t Joined(DWORD high, DWORD low) {
  return static_cast<std::uint64_t>(high) << 32U | low;
}

// In 100-nanosecond units: the seconds and the rest.
constexpr std::int64_t kUnitsPerSecond = 10'000'000;

}  // namespace

std::optional<FileStatus> StatusOfHandle(PackerCalls& calls, HANDLE file) {
  FileStatus status;
  switch (calls.GetFileType(file)) {
    case FILE_TYPE_CHAR:
      status.kind = FileKind::kCharacterDevice;
      return status;
    case FILE_TYPE_PIPE:
      status.kind = FileKind::kPipe;
      return status;
    case FILE_TYPE_DISK:
      break;
    default:
      if (calls.LastError() != NO_ERROR) {
        return std::nullopt;
      }
      return status;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  FILE_BASIC_INFO basic{};
  if (calls.GetFileInformationByHandle(file, &information) == 0 ||
      calls.GetFileBasicInfo(file, &basic) == 0) {
    return std::nullopt;
  }
  const DWORD attributes = information.dwFileAttributes;
  status.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FileKind::kReparsePoint
                : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? FileKind::kDirectory
                                                                 : FileKind::kRegular;
  status.size = Joined(information.nFileSizeHigh, information.nFileSizeLow);
  status.identity = {information.dwVolumeSerialNumber,
                     Joined(information.nFileIndexHigh, information.nFileIndexLow)};
  const std::int64_t modified = basic.LastWriteTime.QuadPart;
  const std::int64_t changed = basic.ChangeTime.QuadPart;
  status.modified = modified / kUnitsPerSecond;
  status.modifiedFraction = modified % kUnitsPerSecond;
  status.changed = changed / kUnitsPerSecond;
  status.changedFraction = changed % kUnitsPerSecond;
  return status;
}

}  // namespace tepimola::tools
