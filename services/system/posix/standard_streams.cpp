#include "services/system/posix/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "services/system/posix/interrupted.h"

namespace tepimola::services {

void OpenClosedStandardStreams(SystemCalls& system) {
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat status {};
    if (system.FileStatus(fd, &status) == 0 || errno != EBADF) {
      continue;
    }
    // The lowest free descriptor is the closed stream itself, since those below it are open.
    const int opened =
        RetryInterrupted([&] { return system.Open("/dev/null", O_RDWR | O_NOCTTY, 0); });
    if (opened != fd) {
      if (opened >= 0) {
        (void)system.Close(opened);
      }
      return;
    }
  }
}

int AboveStandardStreams(SystemCalls& system, int fd) {
  if (fd > 2) {
    return fd;
  }
  const int moved = system.Duplicate(fd);
  const int error = errno;
  (void)system.Close(fd);
  errno = error;
  return moved;
}

}  // namespace tepimola::services
