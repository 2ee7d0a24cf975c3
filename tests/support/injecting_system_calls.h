#pragma once

// The real system below the seam, with any call made to fail on demand and every call
// recorded: for what the system cannot be made to do on demand (EIO, a failing seek, ENOENT
// right after a create), with the real buffering and error mapping above it.

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/system/posix/system_calls.h"

namespace tepimola::testing {

struct SystemCall {
  std::string name;  // open, write, seek, truncate, close, fstat, lstat, mmap, getcwd, ...
  int fd = -1;
  std::size_t size = 0;  // bytes asked of a write
  std::string path;
  int flags = 0;  // open's flags, seek's whence, tcflush's queue, poll's events
  long result = 0;
  int error = 0;          // errno when result is -1
  std::string stored;     // the bytes a write stored
  std::size_t index = 0;  // from 0, in the order of the run
};

// What the fault hook may answer besides an errno to fail with.
inline constexpr int kStoreNothing = -1;       // a write that returns 0
inline constexpr int kCallThenInterrupt = -2;  // the real call, then -1 with EINTR (close)
// A close that fails has still closed the descriptor, as on Linux: it is always made.

// What a run that ended the process at once (SystemCalls::Exit) throws in a test.
struct ProcessExit {
  int status;
};

class InjectingSystemCalls : public services::SystemCalls {
 public:
  static SystemCall Describe(std::string name, int fd = -1, std::size_t size = 0,
                             std::string path = "", int flags = 0) {
    SystemCall call;
    call.name = std::move(name);
    call.fd = fd;
    call.size = size;
    call.path = std::move(path);
    call.flags = flags;
    return call;
  }

  // Asked before each call: nullopt makes the real call; an errno fails it without making it,
  // or one of the answers above. The hook may lower call.size for a short write.
  std::function<std::optional<int>(SystemCall& call)> fault;
  std::vector<SystemCall> calls;

  int Open(const char* path, int flags, mode_t mode) override {
    SystemCall call = Describe("open", -1, 0, path, flags);
    return static_cast<int>(Make(call, [&] { return real_.Open(path, flags, mode); }));
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    SystemCall call = Describe("write", fd, size);
    return Make(call, [&] {
      const ssize_t stored = real_.Write(fd, data, call.size);
      if (stored > 0) {
        call.stored.assign(static_cast<const char*>(data), static_cast<std::size_t>(stored));
      }
      return stored;
    });
  }
  off_t Seek(int fd, off_t offset, int whence) override {
    SystemCall call = Describe("seek", fd, 0, "", whence);
    return Make(call, [&] { return real_.Seek(fd, offset, whence); });
  }
  int Truncate(int fd, off_t length) override {
    SystemCall call = Describe("truncate", fd, static_cast<std::size_t>(length));
    return static_cast<int>(Make(call, [&] { return real_.Truncate(fd, length); }));
  }
  int Close(int fd) override {
    SystemCall call = Describe("close", fd);
    return static_cast<int>(Make(
        call, [&] { return real_.Close(fd); }, -1, true));
  }
  int Lock(int fd, int operation) override {
    SystemCall call = Describe("flock", fd, 0, "", operation);
    return static_cast<int>(Make(call, [&] { return real_.Lock(fd, operation); }));
  }
  int FileStatus(int fd, struct stat* status) override {
    SystemCall call = Describe("fstat", fd);
    return static_cast<int>(Make(call, [&] { return real_.FileStatus(fd, status); }));
  }
  // Not a call on a file: neither recorded nor failed.
  uid_t EffectiveUser() override { return real_.EffectiveUser(); }
  int LinkStatus(const char* path, struct stat* status) override {
    SystemCall call = Describe("lstat", -1, 0, path);
    return static_cast<int>(Make(call, [&] { return real_.LinkStatus(path, status); }));
  }
  void* Map(void* address, std::size_t length, int protection, int flags, int fd,
            off_t offset) override {
    SystemCall call = Describe("mmap", fd, length, "", flags);
    void* mapped = MAP_FAILED;
    (void)Make(call, [&] {
      mapped = real_.Map(address, length, protection, flags, fd, offset);
      return mapped == MAP_FAILED ? -1L : 0L;
    });
    return call.result == 0 ? mapped : MAP_FAILED;
  }
  int Unmap(void* address, std::size_t length) override {
    SystemCall call = Describe("munmap", -1, length);
    return static_cast<int>(Make(call, [&] { return real_.Unmap(address, length); }));
  }
  char* CurrentDirectory(char* buffer, std::size_t size) override {
    SystemCall call = Describe("getcwd");
    const long result =
        Make(call, [&] { return real_.CurrentDirectory(buffer, size) == nullptr ? -1 : 0; });
    return result == 0 ? buffer : nullptr;
  }
  int IsTerminal(int fd) override {
    SystemCall call = Describe("isatty", fd);
    return static_cast<int>(Make(
        call, [&] { return real_.IsTerminal(fd); }, 0));
  }
  const char* Environment(const char* name) override {
    SystemCall call = Describe("getenv", -1, 0, name);
    const char* value = nullptr;
    (void)Make(call, [&] {
      value = environment ? environment(name) : real_.Environment(name);
      return 0L;
    });
    return value;
  }
  int SignalAction(int signal, const struct sigaction* action,
                   struct sigaction* previous) override {
    SystemCall call = Describe("sigaction", -1, 0, "", signal);
    return static_cast<int>(
        Make(call, [&] { return real_.SignalAction(signal, action, previous); }));
  }
  int SignalMask(int how, const sigset_t* set, sigset_t* old) override {
    SystemCall call = Describe("sigprocmask", -1, 0, "", how);
    return static_cast<int>(Make(call, [&] { return real_.SignalMask(how, set, old); }));
  }
  int RaiseSignal(int signal) override {
    SystemCall call = Describe("raise", -1, 0, "", signal);
    return static_cast<int>(Make(call, [&] { return real_.RaiseSignal(signal); }));
  }
  // A clock is not a refusal the program has to survive: always the real one, not recorded.
  long MonotonicMilliseconds() override { return real_.MonotonicMilliseconds(); }
  ssize_t Read(int fd, void* buffer, std::size_t size) override {
    SystemCall call = Describe("read", fd, size);
    return Make(call, [&] { return real_.Read(fd, buffer, size); });
  }
  int Poll(struct pollfd* fds, nfds_t count, int timeoutMilliseconds) override {
    // The first descriptor and what is waited for on it: room to write, or input.
    SystemCall call =
        count > 0 ? Describe("poll", fds[0].fd, 0, "", fds[0].events) : Describe("poll");
    return static_cast<int>(
        Make(call, [&] { return real_.Poll(fds, count, timeoutMilliseconds); }));
  }
  int Duplicate(int fd) override {
    SystemCall call = Describe("dup", fd);
    return static_cast<int>(Make(call, [&] { return real_.Duplicate(fd); }));
  }
  int DuplicateTo(int fd, int target) override {
    SystemCall call = Describe("dup2", fd, 0, "", target);
    return static_cast<int>(Make(call, [&] { return real_.DuplicateTo(fd, target); }));
  }
  int Pipe(int ends[2]) override {
    SystemCall call = Describe("pipe");
    return static_cast<int>(Make(call, [&] { return real_.Pipe(ends); }));
  }
  int PollWithMask(struct pollfd* fds, nfds_t count, int timeoutMilliseconds,
                   const sigset_t* mask) override {
    SystemCall call =
        count > 0 ? Describe("ppoll", fds[0].fd, 0, "", fds[0].events) : Describe("ppoll");
    return static_cast<int>(
        Make(call, [&] { return real_.PollWithMask(fds, count, timeoutMilliseconds, mask); }));
  }
  int GetTerminalAttributes(int fd, struct termios* attributes) override {
    SystemCall call = Describe("tcgetattr", fd);
    return static_cast<int>(
        Make(call, [&] { return real_.GetTerminalAttributes(fd, attributes); }));
  }
  int SetTerminalAttributes(int fd, int when, const struct termios* attributes) override {
    SystemCall call = Describe("tcsetattr", fd);
    return static_cast<int>(
        Make(call, [&] { return real_.SetTerminalAttributes(fd, when, attributes); }));
  }
  int FlushTerminal(int fd, int queue) override {
    SystemCall call = Describe("tcflush", fd, 0, "", queue);
    return static_cast<int>(Make(call, [&] { return real_.FlushTerminal(fd, queue); }));
  }
  int FlowControl(int fd, int action) override {
    SystemCall call = Describe("tcflow", fd, 0, "", action);
    return static_cast<int>(Make(call, [&] { return real_.FlowControl(fd, action); }));
  }
  int WindowSize(int fd, struct winsize* size) override {
    SystemCall call = Describe("winsize", fd);
    return static_cast<int>(Make(call, [&] { return real_.WindowSize(fd, size); }));
  }
  int PendingInput(int fd) override {
    SystemCall call = Describe("fionread", fd);
    return static_cast<int>(Make(call, [&] { return real_.PendingInput(fd); }));
  }
  int PushBackInput(int fd, char byte) override {
    SystemCall call = Describe("tiocsti", fd);
    return static_cast<int>(Make(call, [&] { return real_.PushBackInput(fd, byte); }));
  }
  pid_t TerminalForegroundGroup(int fd) override {
    SystemCall call = Describe("tcgetpgrp", fd);
    return static_cast<pid_t>(Make(call, [&] { return real_.TerminalForegroundGroup(fd); }));
  }
  pid_t ProcessGroup() override {
    SystemCall call = Describe("getpgrp");
    return static_cast<pid_t>(Make(call, [&] { return real_.ProcessGroup(); }));
  }

  // Recorded and thrown as ProcessExit rather than made, so that the test's own process goes on
  // (support/run_in_process.h catches it as the run's status).
  [[noreturn]] void Exit(int status) override {
    SystemCall call = Describe("exit", -1, static_cast<std::size_t>(status));
    call.index = calls.size();
    calls.push_back(call);
    throw ProcessExit{status};
  }

  // Where set, answers the environment in place of the process's own.
  std::function<const char*(const char* name)> environment;

 private:
  // `failed` is what the call returns when it is failed: -1 for most, 0 for isatty.
  template <typename Real>
  long Make(SystemCall& call, Real&& real, long failed = -1, bool alwaysMade = false) {
    call.index = calls.size();
    const std::optional<int> error = fault ? fault(call) : std::nullopt;
    if (!error.has_value()) {
      call.result = static_cast<long>(real());
      call.error = call.result < 0 ? errno : 0;
    } else if (*error == kStoreNothing) {
      call.result = 0;
    } else if (*error == kCallThenInterrupt) {
      (void)real();
      call.result = -1;
      call.error = EINTR;
    } else {
      if (alwaysMade) {
        (void)real();
      }
      call.result = failed;
      call.error = *error;
    }
    calls.push_back(call);
    errno = call.error;
    return call.result;
  }

  services::PosixSystemCalls real_;
};

}  // namespace tepimola::testing
