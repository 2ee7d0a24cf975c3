#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include <cerrno>

#include "services/file/own_file_check.h"
#include "services/system/posix/system_calls.h"

namespace tepimola::services {

// Nothing is created or cut before a packed program's check has passed, even by a call that
// code gone astray reached without the output file's own test.
int PosixSystemCalls::Open(const char* path, int flags, mode_t mode) {
  if (!ownFileChecked && (flags & (O_CREAT | O_TRUNC)) != 0) {
    errno = EACCES;
    return -1;
  }
  return ::open(path, flags, mode);
}

ssize_t PosixSystemCalls::Write(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}

off_t PosixSystemCalls::Seek(int fd, off_t offset, int whence) {
  return ::lseek(fd, offset, whence);
}

int PosixSystemCalls::Truncate(int fd, off_t length) {
  if (!ownFileChecked) {
    errno = EACCES;
    return -1;
  }
  return ::ftruncate(fd, length);
}

int PosixSystemCalls::Close(int fd) { return ::close(fd); }

int PosixSystemCalls::Lock(int fd, int operation) { return ::flock(fd, operation); }

int PosixSystemCalls::FileStatus(int fd, struct stat* status) { return ::fstat(fd, status); }

char* PosixSystemCalls::CurrentDirectory(char* buffer, std::size_t size) {
  return ::getcwd(buffer, size);
}

int PosixSystemCalls::IsTerminal(int fd) { return ::isatty(fd); }

const char* PosixSystemCalls::Environment(const char* name) { return std::getenv(name); }

uid_t PosixSystemCalls::EffectiveUser() { return ::geteuid(); }

int PosixSystemCalls::LinkStatus(const char* path, struct stat* status) {
  return ::lstat(path, status);
}

void* PosixSystemCalls::Map(void* address, std::size_t length, int protection, int flags, int fd,
                            off_t offset) {
  return ::mmap(address, length, protection, flags, fd, offset);
}

int PosixSystemCalls::Unmap(void* address, std::size_t length) { return ::munmap(address, length); }

ssize_t PosixSystemCalls::Read(int fd, void* buffer, std::size_t size) {
  return ::read(fd, buffer, size);
}

int PosixSystemCalls::Poll(struct pollfd* fds, nfds_t count, int timeoutMilliseconds) {
  return ::poll(fds, count, timeoutMilliseconds);
}

int PosixSystemCalls::Duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 3); }

int PosixSystemCalls::DuplicateTo(int fd, int target) { return ::dup2(fd, target); }

int PosixSystemCalls::Pipe(int ends[2]) { return ::pipe2(ends, O_CLOEXEC | O_NONBLOCK); }

int PosixSystemCalls::PollWithMask(struct pollfd* fds, nfds_t count, int timeoutMilliseconds,
                                   const sigset_t* mask) {
  struct timespec timeout = {timeoutMilliseconds / 1000, (timeoutMilliseconds % 1000) * 1000000L};
  return ::ppoll(fds, count, timeoutMilliseconds < 0 ? nullptr : &timeout, mask);
}

int PosixSystemCalls::GetTerminalAttributes(int fd, struct termios* attributes) {
  return ::tcgetattr(fd, attributes);
}

int PosixSystemCalls::SetTerminalAttributes(int fd, int when, const struct termios* attributes) {
  return ::tcsetattr(fd, when, attributes);
}

int PosixSystemCalls::FlushTerminal(int fd, int queue) { return ::tcflush(fd, queue); }

int PosixSystemCalls::FlowControl(int fd, int action) { return ::tcflow(fd, action); }

int PosixSystemCalls::WindowSize(int fd, struct winsize* size) {
  return ::ioctl(fd, TIOCGWINSZ, size);
}

int PosixSystemCalls::PendingInput(int fd) {
  int pending = 0;
  return ::ioctl(fd, FIONREAD, &pending) == 0 ? pending : -1;
}

int PosixSystemCalls::PushBackInput(int fd, char byte) { return ::ioctl(fd, TIOCSTI, &byte); }

pid_t PosixSystemCalls::TerminalForegroundGroup(int fd) { return ::tcgetpgrp(fd); }

pid_t PosixSystemCalls::ProcessGroup() { return ::getpgrp(); }

long PosixSystemCalls::MonotonicMilliseconds() {
  struct timespec now = {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int PosixSystemCalls::SignalAction(int number, const struct sigaction* action,
                                   struct sigaction* old) {
  return ::sigaction(number, action, old);
}

int PosixSystemCalls::SignalMask(int how, const sigset_t* set, sigset_t* old) {
  return ::pthread_sigmask(how, set, old);
}

int PosixSystemCalls::RaiseSignal(int number) { return ::raise(number); }

void PosixSystemCalls::Exit(int status) { ::_exit(status); }

}  // namespace tepimola::services
