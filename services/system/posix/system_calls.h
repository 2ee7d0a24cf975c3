#pragma once

// services/system/posix: the POSIX half of the services. This header is its seam to the
// operating system; beside it, the small helpers built only on it (a whole write, a retried
// call, an ignored signal), the terminal (terminal/), the output file's calls and their
// error mapping, the key prompt, the process set-up and the program entries.
//
// What goes through the seam: every call the program's own code makes on a file, a descriptor,
// the terminal, the clock, the environment, a signal or the process's end, so a test can
// replace any of them (fail the Nth, return any errno) and still run the real buffering and
// error mapping above it.
// What does not: the libraries' own calls. terminfo (setupterm) reads its database files and
// asks the terminal for its size itself; memory comes from the allocator, and the payload text of a
// program built with it is mapped by the loader with the program. Those fail as the libraries
// report it, not through here. A packed program maps its own file through Map.
// Each method has the contract of the POSIX call it is named after: -1 and errno on failure.
// This is the seam on POSIX systems; the Windows build compiles
// services/system/windows/system_calls.h instead, the same seam under the same name with that
// system's calls.

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>

namespace tepimola::services {

class SystemCalls {
 public:
  virtual ~SystemCalls() = default;

  virtual int Open(const char* path, int flags, mode_t mode) = 0;
  virtual ssize_t Write(int fd, const void* data, std::size_t size) = 0;
  virtual off_t Seek(int fd, off_t offset, int whence) = 0;
  virtual int Truncate(int fd, off_t length) = 0;
  virtual int Close(int fd) = 0;
  // An advisory lock on the whole file (flock): LOCK_EX | LOCK_NB, LOCK_UN.
  virtual int Lock(int fd, int operation) = 0;
  virtual int FileStatus(int fd, struct stat* status) = 0;
  // Status of the name itself, not of what a link at it points to.
  virtual int LinkStatus(const char* path, struct stat* status) = 0;
  // mmap and munmap: Map returns MAP_FAILED with errno set on failure.
  virtual void* Map(void* address, std::size_t length, int protection, int flags, int fd,
                    off_t offset) = 0;
  virtual int Unmap(void* address, std::size_t length) = 0;
  // Returns buffer, or nullptr with errno set.
  virtual char* CurrentDirectory(char* buffer, std::size_t size) = 0;
  // A new descriptor for what fd is, never a standard stream's (3 or more), close-on-exec;
  // or -1.
  virtual int Duplicate(int fd) = 0;
  // dup2: fd's file at descriptor `target`.
  virtual int DuplicateTo(int fd, int target) = 0;
  // A pipe whose ends do not block and close on exec: ends[0] to read, ends[1] to write.
  virtual int Pipe(int ends[2]) = 0;
  // 1 when fd is a terminal, else 0 (errno is not looked at).
  virtual int IsTerminal(int fd) = 0;
  // The variable's value, or nullptr when it is not set.
  virtual const char* Environment(const char* name) = 0;
  // geteuid: the user the run's files are created and judged as; never fails.
  virtual uid_t EffectiveUser() = 0;

  // Terminal and input.
  virtual ssize_t Read(int fd, void* buffer, std::size_t size) = 0;
  virtual int Poll(struct pollfd* fds, nfds_t count, int timeoutMilliseconds) = 0;
  // Poll with the signal mask set to `mask` while it waits (ppoll): signals held back around it
  // can come only during the wait. timeoutMilliseconds < 0 waits without end.
  virtual int PollWithMask(struct pollfd* fds, nfds_t count, int timeoutMilliseconds,
                           const sigset_t* mask) = 0;
  virtual int GetTerminalAttributes(int fd, struct termios* attributes) = 0;
  virtual int SetTerminalAttributes(int fd, int when, const struct termios* attributes) = 0;
  virtual int FlushTerminal(int fd, int queue) = 0;
  // Suspends or restarts the terminal's output (tcflow: TCOOFF, TCOON).
  virtual int FlowControl(int fd, int action) = 0;
  virtual int WindowSize(int fd, struct winsize* size) = 0;
  // The bytes the terminal has received and nobody has read yet (FIONREAD), or -1.
  virtual int PendingInput(int fd) = 0;
  // Puts one byte back into the terminal's input, as if typed (TIOCSTI); newer kernels may
  // refuse it to a user without privileges (EIO, EPERM).
  virtual int PushBackInput(int fd, char byte) = 0;
  virtual pid_t TerminalForegroundGroup(int fd) = 0;
  virtual pid_t ProcessGroup() = 0;
  // Milliseconds of a clock that never goes back.
  virtual long MonotonicMilliseconds() = 0;

  // Signals.
  virtual int SignalAction(int number, const struct sigaction* action, struct sigaction* old) = 0;
  virtual int SignalMask(int how, const sigset_t* set, sigset_t* old) = 0;
  virtual int RaiseSignal(int number) = 0;

  // The process.
  // _exit: ends the process at once with `status`; no handler, destructor or buffer of the
  // program or its libraries runs (services/system/process.h, ReportAndEndNow).
  [[noreturn]] virtual void Exit(int status) = 0;
};

// The real operating system.
class PosixSystemCalls : public SystemCalls {
 public:
  int Open(const char* path, int flags, mode_t mode) override;
  ssize_t Write(int fd, const void* data, std::size_t size) override;
  off_t Seek(int fd, off_t offset, int whence) override;
  int Truncate(int fd, off_t length) override;
  int Close(int fd) override;
  int Lock(int fd, int operation) override;
  int FileStatus(int fd, struct stat* status) override;
  char* CurrentDirectory(char* buffer, std::size_t size) override;
  int Duplicate(int fd) override;
  int DuplicateTo(int fd, int target) override;
  int Pipe(int ends[2]) override;
  int IsTerminal(int fd) override;
  const char* Environment(const char* name) override;
  uid_t EffectiveUser() override;
  int LinkStatus(const char* path, struct stat* status) override;
  void* Map(void* address, std::size_t length, int protection, int flags, int fd,
            off_t offset) override;
  int Unmap(void* address, std::size_t length) override;
  ssize_t Read(int fd, void* buffer, std::size_t size) override;
  int Poll(struct pollfd* fds, nfds_t count, int timeoutMilliseconds) override;
  int PollWithMask(struct pollfd* fds, nfds_t count, int timeoutMilliseconds,
                   const sigset_t* mask) override;
  int GetTerminalAttributes(int fd, struct termios* attributes) override;
  int SetTerminalAttributes(int fd, int when, const struct termios* attributes) override;
  int FlushTerminal(int fd, int queue) override;
  int FlowControl(int fd, int action) override;
  int WindowSize(int fd, struct winsize* size) override;
  int PendingInput(int fd) override;
  int PushBackInput(int fd, char byte) override;
  pid_t TerminalForegroundGroup(int fd) override;
  pid_t ProcessGroup() override;
  long MonotonicMilliseconds() override;
  int SignalAction(int number, const struct sigaction* action, struct sigaction* old) override;
  int SignalMask(int how, const sigset_t* set, sigset_t* old) override;
  int RaiseSignal(int number) override;
  [[noreturn]] void Exit(int status) override;
};

}  // namespace tepimola::services
