#pragma once

// Whether a process waits in a read of the given descriptor now: the kernel tells the system
// call it is blocked in. A test types only then, so that no flush of typed-ahead keys can come
// after it.

#include <sys/syscall.h>
#include <sys/types.h>

#include <fstream>
#include <string>

namespace tepimola::testing {

inline bool BlockedInRead(pid_t pid, int fd) {
  std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  std::string first;
  return call >> number >> first && number == std::to_string(SYS_read) &&
         std::stoul(first, nullptr, 16) == static_cast<unsigned long>(fd);
}

}  // namespace tepimola::testing
