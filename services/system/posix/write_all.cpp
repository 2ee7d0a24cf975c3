#include "services/system/posix/write_all.h"

#include <poll.h>

#include <cerrno>

#include "services/system/posix/interrupted.h"

namespace tepimola::services {

namespace {

// Until fd takes bytes again. False when the wait failed or reports no room (an error or a
// hang-up on fd): the caller gives up rather than ask again without end.
bool WaitForRoom(SystemCalls& system, int fd) {
  struct pollfd room = {fd, POLLOUT, 0};
  const int ready = RetryInterrupted([&] { return system.Poll(&room, 1, -1); });
  if (ready > 0 && (room.revents & POLLOUT) != 0) {
    return true;
  }
  if (ready >= 0) {
    errno = EAGAIN;  // the write's own refusal stands
  }
  return false;
}

std::size_t Write(SystemCalls& system, int fd, const void* data, std::size_t size,
                  bool waitWhenFull) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t stored = system.Write(fd, bytes + done, size - done);
    if (stored < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (waitWhenFull && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitForRoom(system, fd)) {
        continue;
      }
      return done;
    }
    if (stored == 0) {
      errno = 0;
      return done;
    }
    done += static_cast<std::size_t>(stored);
  }
  return done;
}

}  // namespace

std::size_t WriteAll(SystemCalls& system, int fd, const void* data, std::size_t size) {
  return Write(system, fd, data, size, false);
}

std::size_t WriteAllWaiting(SystemCalls& system, int fd, const void* data, std::size_t size) {
  return Write(system, fd, data, size, true);
}

}  // namespace tepimola::services
