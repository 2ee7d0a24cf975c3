#include "pack/decoded_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace tepimola::tools {

namespace {

// Any number: the output file only hands it back.
constexpr int kHandle = 1000;
constexpr std::size_t kGatheredBytes = std::size_t{1} << 20;

}  // namespace

DecodedFileCalls::DecodedFileCalls(OutputProgram& out) : out_(out) {
  gathered_.reserve(kGatheredBytes);
}

void DecodedFileCalls::Flush() {
  out_.Write(gathered_);
  gathered_.clear();
}

int DecodedFileCalls::Open(const char* /*path*/, int flags, mode_t /*mode*/) {
  // The file is new: the output file's open of an existing one finds none, its create makes it.
  if ((flags & O_CREAT) == 0 || opened_) {
    errno = ENOENT;
    return -1;
  }
  opened_ = true;
  return kHandle;
}

ssize_t DecodedFileCalls::Write(int fd, const void* data, std::size_t size) {
  if (fd != kHandle) {
    errno = EBADF;
    return -1;
  }
  gathered_.append(static_cast<const char*>(data), size);
  if (gathered_.size() >= kGatheredBytes) {
    Flush();
  }
  written_ += static_cast<off_t>(size);
  return static_cast<ssize_t>(size);
}

off_t DecodedFileCalls::Seek(int fd, off_t /*offset*/, int /*whence*/) {
  if (fd != kHandle) {
    errno = EBADF;
    return -1;
  }
  return written_;
}

int DecodedFileCalls::Truncate(int fd, off_t /*length*/) {
  // The file is new and empty when the output file cuts it, before its first write.
  return fd == kHandle ? 0 : (errno = EBADF, -1);
}

int DecodedFileCalls::Close(int fd) { return fd == kHandle ? 0 : (errno = EBADF, -1); }

int DecodedFileCalls::Lock(int fd, int /*operation*/) {
  return fd == kHandle ? 0 : (errno = EBADF, -1);
}

int DecodedFileCalls::FileStatus(int fd, struct stat* status) {
  // Standard output is not looked at: OUTPUT is the packer's to check.
  if (fd != kHandle) {
    errno = EBADF;
    return -1;
  }
  std::memset(status, 0, sizeof *status);
  status->st_mode = S_IFREG | 0600;
  status->st_nlink = 1;
  status->st_size = written_;
  return 0;
}

int DecodedFileCalls::LinkStatus(const char* /*path*/, struct stat* /*status*/) {
  errno = ENOENT;
  return -1;
}

char* DecodedFileCalls::CurrentDirectory(char* buffer, std::size_t size) {
  // The name is resolved as a name alone, in no directory of this machine.
  constexpr std::string_view kRoot = "/";
  if (size <= kRoot.size()) {
    errno = ERANGE;
    return nullptr;
  }
  std::memcpy(buffer, kRoot.data(), kRoot.size() + 1);
  return buffer;
}

}  // namespace tepimola::tools
