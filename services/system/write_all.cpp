#include "services/system/write_all.h"

#include <cerrno>

namespace tepimola::services {

std::size_t WriteAll(SystemCalls& system, int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t stored = system.Write(fd, bytes + done, size - done);
    if (stored < 0) {
      if (errno == EINTR) {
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

}  // namespace tepimola::services
