#include "pack/file_status.h"

namespace tepimola::tools {

const char* KindShown(FileKind kind) {
  switch (kind) {
    case FileKind::kDirectory:
      return "a directory";
    case FileKind::kSymbolicLink:
      return "a symbolic link";
    case FileKind::kReparsePoint:
      return "a link (a reparse point)";
    case FileKind::kFifo:
      return "a FIFO";
    case FileKind::kPipe:
      return "a pipe";
    case FileKind::kCharacterDevice:
      return "a character device";
    case FileKind::kBlockDevice:
      return "a block device";
    case FileKind::kSocket:
      return "a socket";
    case FileKind::kRegular:
    case FileKind::kOther:
      break;
  }
  return "not a regular file";
}

}  // namespace tepimola::tools
