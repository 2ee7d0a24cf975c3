#include "pack/decoded_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "services/system/posix/system_calls.h"

namespace tepimola::tools {

namespace {

// Any number: the output file only hands it back.
constexpr int kHandle = 1000;
constexpr std::size_t kGatheredBytes = std::size_t{1} << 20;

}  // namespace

// The POSIX half: the program's own seam with its calls on the one file turned to OUTPUT.
class DecodedFile::Seam final : public services::PosixSystemCalls {
 public:
  explicit Seam(OutputProgram& out);

  void Flush();

  int Open(const char* path, int flags, mode_t mode) override;
  ssize_t Write(int fd, const void* data, std::size_t size) override;
  off_t Seek(int fd, off_t offset, int whence) override;
  int Truncate(int fd, off_t length) override;
  int Close(int fd) override;
  int Lock(int fd, int operation) override;
  int FileStatus(int fd, struct stat* status) override;
  int LinkStatus(const char* path, struct stat* status) override;
  char* CurrentDirectory(char* buffer, std::size_t size) override;

 private:
  OutputProgram& out_;
  // The program's blocks gathered into larger writes: one system call for each megabyte.
  std::string gathered_;
  off_t written_ = 0;
  bool opened_ = false;
};

DecodedFile::DecodedFile(OutputProgram& out) : seam_(std::make_unique<Seam>(out)) {}

DecodedFile::~DecodedFile() = default;

services::SystemCalls& DecodedFile::Calls() { return *seam_; }

void DecodedFile::Flush() { seam_->Flush(); }

DecodedFile::Seam::Seam(OutputProgram& out) : out_(out) { gathered_.reserve(kGatheredBytes); }

void DecodedFile::Seam::Flush() {
  out_.Write(gathered_);
  gathered_.clear();
}

int DecodedFile::Seam::Open(const char* /*path*/, int flags, mode_t /*mode*/) {
  // The file is new: the output file's open of an existing one finds none, its create makes it.
  if ((flags & O_CREAT) == 0 || opened_) {
    errno = ENOENT;
    return -1;
  }
  opened_ = true;
  return kHandle;
}

ssize_t DecodedFile::Seam::Write(int fd, const void* data, std::size_t size) {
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

off_t DecodedFile::Seam::Seek(int fd, off_t /*offset*/, int /*whence*/) {
  if (fd != kHandle) {
    errno = EBADF;
    return -1;
  }
  return written_;
}

int DecodedFile::Seam::Truncate(int fd, off_t /*length*/) {
  // The file is new and empty when the output file cuts it, before its first write.
  return fd == kHandle ? 0 : (errno = EBADF, -1);
}

int DecodedFile::Seam::Close(int fd) { return fd == kHandle ? 0 : (errno = EBADF, -1); }

int DecodedFile::Seam::Lock(int fd, int /*operation*/) {
  return fd == kHandle ? 0 : (errno = EBADF, -1);
}

int DecodedFile::Seam::FileStatus(int fd, struct stat* status) {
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

int DecodedFile::Seam::LinkStatus(const char* /*path*/, struct stat* /*status*/) {
  errno = ENOENT;
  return -1;
}

char* DecodedFile::Seam::CurrentDirectory(char* buffer, std::size_t size) {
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
