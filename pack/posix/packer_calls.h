#pragma once

// The packer's seam on POSIX systems: every call it makes on a file, a descriptor or a
// directory (the input, OUTPUT's directory, the temporary file, standard output), so that a
// test can fail any of them, the syncs among them, and count them, with the real packer above.
// Each method has the contract of the POSIX call it is named after: -1 and errno on failure.
// What does not go through it: the handler that removes a named temporary file on a signal
// (a handler may only call the system itself), the signal mask around the renames, and the
// threads. Windows has a seam of its own under the same name (pack/windows/packer_calls.h).

#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace tepimola::tools {

class PackerCalls {
 public:
  virtual ~PackerCalls() = default;

  virtual int Open(const char* path, int flags, mode_t mode) = 0;
  // openat: `name` in the directory open at `directory`.
  virtual int OpenAt(int directory, const char* name, int flags, mode_t mode) = 0;
  virtual ssize_t Read(int fd, void* buffer, std::size_t size) = 0;
  virtual ssize_t Write(int fd, const void* data, std::size_t size) = 0;
  // pwrite: bytes written at `offset`, the file's position left as it is.
  virtual ssize_t WriteAt(int fd, const void* data, std::size_t size, off_t offset) = 0;
  virtual int Poll(struct pollfd* fds, nfds_t count, int timeoutMilliseconds) = 0;
  // fsync: a file's bytes, or a directory's names, on the disk.
  virtual int Sync(int fd) = 0;
  virtual int Close(int fd) = 0;
  virtual int FileStatus(int fd, struct stat* status) = 0;
  // stat, following a link at the name; LinkStatus is lstat, of the name itself.
  virtual int Status(const char* path, struct stat* status) = 0;
  virtual int LinkStatus(const char* path, struct stat* status) = 0;
  // 1 when fd is a terminal, else 0.
  virtual int IsTerminal(int fd) = 0;
  // posix_fadvise(POSIX_FADV_SEQUENTIAL) on the whole file: 0, or an error number.
  virtual int AdviseSequential(int fd) = 0;
  virtual ssize_t ReadLink(const char* path, char* buffer, std::size_t size) = 0;
  virtual int LinkAt(int fromDirectory, const char* from, int toDirectory, const char* to,
                     int flags) = 0;
  virtual int RenameAt(int fromDirectory, const char* from, int toDirectory, const char* to) = 0;
  virtual int UnlinkAt(int directory, const char* name, int flags) = 0;
  // mmap of a whole file, read-only and private (a packed program read for --check and
  // --extract): MAP_FAILED and errno on failure; munmap.
  virtual void* MapReadOnly(int fd, std::size_t size) = 0;
  virtual int Unmap(void* address, std::size_t size) = 0;
};

// The real system.
class PosixPackerCalls final : public PackerCalls {
 public:
  int Open(const char* path, int flags, mode_t mode) override;
  int OpenAt(int directory, const char* name, int flags, mode_t mode) override;
  ssize_t Read(int fd, void* buffer, std::size_t size) override;
  ssize_t Write(int fd, const void* data, std::size_t size) override;
  ssize_t WriteAt(int fd, const void* data, std::size_t size, off_t offset) override;
  int Poll(struct pollfd* fds, nfds_t count, int timeoutMilliseconds) override;
  int Sync(int fd) override;
  int Close(int fd) override;
  int FileStatus(int fd, struct stat* status) override;
  int Status(const char* path, struct stat* status) override;
  int LinkStatus(const char* path, struct stat* status) override;
  int IsTerminal(int fd) override;
  int AdviseSequential(int fd) override;
  ssize_t ReadLink(const char* path, char* buffer, std::size_t size) override;
  int LinkAt(int fromDirectory, const char* from, int toDirectory, const char* to,
             int flags) override;
  int RenameAt(int fromDirectory, const char* from, int toDirectory, const char* to) override;
  int UnlinkAt(int directory, const char* name, int flags) override;
  void* MapReadOnly(int fd, std::size_t size) override;
  int Unmap(void* address, std::size_t size) override;
};

}  // namespace tepimola::tools
