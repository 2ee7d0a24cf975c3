#include "pack/system_files.h"

#include <cerrno>
#include <cstring>

#include "pack/windows/error_text.h"
#include "pack/windows/packer_calls.h"
#include "pack/windows/status.h"
#include "pack/windows/wide_names.h"

namespace tepimola::tools {

namespace {

// Whether a directory above `path` is a file: Windows then says the path is not found, where a
// POSIX system says, as the Linux packer does, that it is not a directory.
bool ThroughAFile(PackerCalls& calls, const std::wstring& path) {
  for (std::size_t end = path.find_last_of(L"\\/"); end != std::wstring::npos && end > 0;
       end = path.find_last_of(L"\\/", end - 1)) {
    const DWORD attributes = calls.GetFileAttributesW(path.substr(0, end).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
  }
  return false;
}

NameStatus Refused(PackerCalls& calls, const std::wstring& path = {}) {
  const DWORD error = calls.LastError();
  NameStatus answer;
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    if (!path.empty() && ThroughAFile(calls, path)) {
      answer.why = std::strerror(ENOTDIR);
    } else {
      answer.missing = true;
    }
  } else {
    answer.why = ErrorText(error);
  }
  return answer;
}

NameStatus Found(FileKind kind) {
  FileStatus status;
  status.kind = kind;
  return {status, false, {}};
}

// The status of what the name opens, asked by an open that reads nothing: no sharing refuses
// it. A link at the name is opened as itself unless `follow`.
NameStatus Opened(PackerCalls& calls, const std::wstring& path, bool follow) {
  const HANDLE file = calls.CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT));
  if (file == INVALID_HANDLE_VALUE) {
    return Refused(calls, path);
  }
  const std::optional<FileStatus> status = StatusOfHandle(calls, file);
  NameStatus answer = status ? NameStatus{status, false, {}} : Refused(calls);
  (void)calls.CloseHandle(file);
  return answer;
}

}  // namespace

NameStatus StatusOfName(PackerCalls& calls, const std::string& path) {
  if (NamesDevice(path)) {
    return Found(FileKind::kCharacterDevice);
  }
  const std::optional<std::wstring> system = SystemPath(calls, path);
  if (!system) {
    return Refused(calls);
  }
  const DWORD attributes = calls.GetFileAttributesW(system->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return Refused(calls, *system);
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return Found(FileKind::kReparsePoint);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Found(FileKind::kDirectory);
  }
  return Opened(calls, *system, false);
}

NameStatus StatusFollowed(PackerCalls& calls, const std::string& path) {
  if (NamesDevice(path)) {
    return Found(FileKind::kCharacterDevice);
  }
  const std::optional<std::wstring> system = SystemPath(calls, path);
  if (!system) {
    return Refused(calls);
  }
  return Opened(calls, *system, true);
}

StandardOutputState StateOfStandardOutput(PackerCalls& calls) {
  const HANDLE output = calls.GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) {
    return StandardOutputState::kClosed;
  }
  DWORD mode = 0;
  if (calls.GetFileType(output) == FILE_TYPE_CHAR && calls.GetConsoleMode(output, &mode) != 0) {
    return StandardOutputState::kTerminal;
  }
  return StandardOutputState::kUsable;
}

std::optional<FileIdentity> StandardOutputIdentity(PackerCalls& calls) {
  const HANDLE output = calls.GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  const std::optional<FileStatus> status = StatusOfHandle(calls, output);
  if (!status || status->kind != FileKind::kRegular) {
    return std::nullopt;
  }
  return status->identity;
}

std::string LastComponent(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  if (separator != std::string::npos) {
    return path.substr(separator + 1);
  }
  // A name on a drive's current directory: "D:report.pdf".
  if (path.size() >= 2 && path[1] == ':') {
    return path.substr(2);
  }
  return path;
}

std::string InDirectory(const std::string& directory, std::string_view name) {
  const bool separated = directory.ends_with('\\') || directory.ends_with('/') ||
                         (directory.size() == 2 && directory[1] == ':');
  return directory + (separated ? "" : "\\") + std::string(name);
}

}  // namespace tepimola::tools
