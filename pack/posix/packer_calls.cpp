#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include "pack/posix/packer_calls.h"

namespace tepimola::tools {

int PosixPackerCalls::Open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

int PosixPackerCalls::OpenAt(int directory, const char* name, int flags, mode_t mode) {
  return ::openat(directory, name, flags, mode);
}

ssize_t PosixPackerCalls::Read(int fd, void* buffer, std::size_t size) {
  return ::read(fd, buffer, size);
}

ssize_t PosixPackerCalls::Write(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}

ssize_t PosixPackerCalls::WriteAt(int fd, const void* data, std::size_t size, off_t offset) {
  return ::pwrite(fd, data, size, offset);
}

int PosixPackerCalls::Poll(struct pollfd* fds, nfds_t count, int timeoutMilliseconds) {
  return ::poll(fds, count, timeoutMilliseconds);
}

int PosixPackerCalls::Sync(int fd) { return ::fsync(fd); }

int PosixPackerCalls::Close(int fd) { return ::close(fd); }

int PosixPackerCalls::FileStatus(int fd, struct stat* status) { return ::fstat(fd, status); }

int PosixPackerCalls::Status(const char* path, struct stat* status) { return ::stat(path, status); }

int PosixPackerCalls::LinkStatus(const char* path, struct stat* status) {
  return ::lstat(path, status);
}

int PosixPackerCalls::IsTerminal(int fd) { return ::isatty(fd); }

int PosixPackerCalls::AdviseSequential(int fd) {
  return ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

ssize_t PosixPackerCalls::ReadLink(const char* path, char* buffer, std::size_t size) {
  return ::readlink(path, buffer, size);
}

int PosixPackerCalls::LinkAt(int fromDirectory, const char* from, int toDirectory, const char* to,
                             int flags) {
  return ::linkat(fromDirectory, from, toDirectory, to, flags);
}

int PosixPackerCalls::RenameAt(int fromDirectory, const char* from, int toDirectory,
                               const char* to) {
  return ::renameat(fromDirectory, from, toDirectory, to);
}

int PosixPackerCalls::UnlinkAt(int directory, const char* name, int flags) {
  return ::unlinkat(directory, name, flags);
}

void* PosixPackerCalls::MapReadOnly(int fd, std::size_t size) {
  return ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
}

int PosixPackerCalls::Unmap(void* address, std::size_t size) { return ::munmap(address, size); }

}  // namespace tepimola::tools
