#pragma once

// The real system below the packer's seam, with any call made to fail on demand and every call
// recorded, from whichever of the packer's threads it comes: for the faults a file system
// cannot be made to give on demand (a sync that fails, EIO at the Nth call).

#include <sys/mman.h>
#include <algorithm>

#include <cerrno>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pack/posix/packer_calls.h"

namespace tepimola::testing {

struct PackerCall {
  std::string name;  // open, openat, read, write, poll, fsync, close, fstat, stat, lstat, ...
  int fd = -1;       // the descriptor it is made on (openat's, linkat's, ...: the directory's)
  std::string path;  // the name it is given (renameat's and linkat's: the new one)
  int flags = 0;
  long result = 0;
  int error = 0;  // errno when result is -1
  std::size_t index = 0;
};

class InjectingPackerCalls : public tools::PackerCalls {
 public:
  // Asked before each call: nullopt makes the real call; an errno fails it without making it.
  std::function<std::optional<int>(const PackerCall& call)> fault;

  static PackerCall Describe(std::string name, int fd = -1, std::string path = "", int flags = 0) {
    PackerCall call;
    call.name = std::move(name);
    call.fd = fd;
    call.path = std::move(path);
    call.flags = flags;
    return call;
  }

  // In the order they were asked of the hook.
  std::vector<PackerCall> Calls() {
    const std::lock_guard lock(mutex_);
    std::vector<PackerCall> calls = calls_;
    std::sort(calls.begin(), calls.end(),
              [](const PackerCall& a, const PackerCall& b) { return a.index < b.index; });
    return calls;
  }

  int Open(const char* path, int flags, mode_t mode) override {
    return static_cast<int>(
        Make(Describe("open", -1, path, flags), [&] { return real_.Open(path, flags, mode); }));
  }
  int OpenAt(int directory, const char* name, int flags, mode_t mode) override {
    return static_cast<int>(Make(Describe("openat", directory, name, flags),
                                 [&] { return real_.OpenAt(directory, name, flags, mode); }));
  }
  ssize_t Read(int fd, void* buffer, std::size_t size) override {
    return Make(Describe("read", fd), [&] { return real_.Read(fd, buffer, size); });
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    return Make(Describe("write", fd), [&] { return real_.Write(fd, data, size); });
  }
  ssize_t WriteAt(int fd, const void* data, std::size_t size, off_t offset) override {
    return Make(Describe("pwrite", fd), [&] { return real_.WriteAt(fd, data, size, offset); });
  }
  int Poll(struct pollfd* fds, nfds_t count, int timeoutMilliseconds) override {
    return static_cast<int>(
        Make(Describe("poll"), [&] { return real_.Poll(fds, count, timeoutMilliseconds); }));
  }
  int Sync(int fd) override {
    return static_cast<int>(Make(Describe("fsync", fd), [&] { return real_.Sync(fd); }));
  }
  // As on Linux, a close that fails has closed the descriptor all the same.
  int Close(int fd) override {
    const int closed = real_.Close(fd);
    return static_cast<int>(Make(Describe("close", fd), [&] { return closed; }));
  }
  int FileStatus(int fd, struct stat* status) override {
    return static_cast<int>(
        Make(Describe("fstat", fd), [&] { return real_.FileStatus(fd, status); }));
  }
  int Status(const char* path, struct stat* status) override {
    return static_cast<int>(
        Make(Describe("stat", -1, path), [&] { return real_.Status(path, status); }));
  }
  int LinkStatus(const char* path, struct stat* status) override {
    return static_cast<int>(
        Make(Describe("lstat", -1, path), [&] { return real_.LinkStatus(path, status); }));
  }
  int IsTerminal(int fd) override {
    return static_cast<int>(Make(
        Describe("isatty", fd), [&] { return real_.IsTerminal(fd); }, 0));
  }
  // Its error number is its answer, not errno.
  int AdviseSequential(int fd) override {
    std::optional<int> error;
    const long made = Make(
        Describe("fadvise", fd), [&] { return real_.AdviseSequential(fd); }, -1, &error);
    return error ? *error : static_cast<int>(made);
  }
  ssize_t ReadLink(const char* path, char* buffer, std::size_t size) override {
    return Make(Describe("readlink", -1, path), [&] { return real_.ReadLink(path, buffer, size); });
  }
  int LinkAt(int fromDirectory, const char* from, int toDirectory, const char* to,
             int flags) override {
    return static_cast<int>(Make(Describe("linkat", toDirectory, to, flags), [&] {
      return real_.LinkAt(fromDirectory, from, toDirectory, to, flags);
    }));
  }
  int RenameAt(int fromDirectory, const char* from, int toDirectory, const char* to) override {
    return static_cast<int>(Make(Describe("renameat", toDirectory, to), [&] {
      return real_.RenameAt(fromDirectory, from, toDirectory, to);
    }));
  }
  int UnlinkAt(int directory, const char* name, int flags) override {
    return static_cast<int>(Make(Describe("unlinkat", directory, name, flags),
                                 [&] { return real_.UnlinkAt(directory, name, flags); }));
  }
  void* MapReadOnly(int fd, std::size_t size) override {
    void* mapped = MAP_FAILED;
    (void)Make(Describe("mmap", fd), [&] {
      mapped = real_.MapReadOnly(fd, size);
      return mapped == MAP_FAILED ? -1L : 0L;
    });
    return mapped;
  }
  int Unmap(void* address, std::size_t size) override {
    return static_cast<int>(Make(Describe("munmap"), [&] { return real_.Unmap(address, size); }));
  }

 private:
  // Records the call, and makes it unless the hook fails it: then `failed` (-1, or 0 for
  // isatty) with errno set, or the error number given back in `error` when asked for it.
  template <typename Real>
  long Make(PackerCall call, Real real, long failed = -1, std::optional<int>* error = nullptr) {
    std::optional<int> injected;
    {
      const std::lock_guard lock(mutex_);
      call.index = next_++;
      injected = fault ? fault(call) : std::nullopt;
    }
    long result = 0;
    int saved = 0;
    if (injected) {
      result = failed;
      saved = *injected;
      if (error != nullptr) {
        *error = injected;
      }
    } else {
      result = static_cast<long>(real());
      saved = errno;
    }
    call.result = result;
    call.error = result == -1 ? saved : 0;
    {
      const std::lock_guard lock(mutex_);
      calls_.push_back(std::move(call));
    }
    errno = saved;
    return result;
  }

  tools::PosixPackerCalls real_;
  std::mutex mutex_;
  std::vector<PackerCall> calls_;
  std::size_t next_ = 0;
};

}  // namespace tepimola::testing
