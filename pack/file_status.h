#pragma once

// What the packer knows of a file, in terms every system can give: its kind, its size, which
// file it is, and the times that tell a rewrite. Each system's half fills it in.

#include <cstdint>
#include <optional>
#include <string>

namespace tepimola::tools {

enum class FileKind {
  kRegular,
  kDirectory,
  kSymbolicLink,
  kReparsePoint,  // a Windows link or junction, not followed
  kFifo,
  kPipe,  // a Windows pipe
  kCharacterDevice,
  kBlockDevice,
  kSocket,
  kOther,
};

// A file whatever name it is reached by: its device or volume and its number there.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
  FileKind kind = FileKind::kOther;
  std::uint64_t size = 0;
  FileIdentity identity;
  // The modification and the status-change times, each in seconds and a fraction, as the
  // system keeps them: a rewrite of the same size can set the first back, never the second.
  std::int64_t modified = 0;
  std::int64_t modifiedFraction = 0;
  std::int64_t changed = 0;
  std::int64_t changedFraction = 0;
};

// "a symbolic link", "a FIFO": a kind other than a regular file, for a refusal.
const char* KindShown(FileKind kind);

// What the system says of a name: its file, nothing there (missing), or why it cannot tell.
struct NameStatus {
  std::optional<FileStatus> status;
  bool missing = false;
  std::string why;
};

}  // namespace tepimola::tools
