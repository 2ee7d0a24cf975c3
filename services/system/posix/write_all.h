#pragma once

#include <cstddef>

#include "services/system/posix/system_calls.h"

namespace tepimola::services {

// Writes all of data, again after a short write or EINTR. Returns the bytes stored; fewer
// than size means the last write failed (errno set) or stored nothing (errno 0). EAGAIN is
// final: on a regular file it means a lock, which no wait would see go.
std::size_t WriteAll(SystemCalls& system, int fd, const void* data, std::size_t size);

// The same for the console's output, which may be a pipe or terminal that someone else set
// non-blocking: when it is full (EAGAIN), waits until it takes bytes again and goes on, so a
// slow reader loses nothing. A failed wait ends the write as a failed write would.
std::size_t WriteAllWaiting(SystemCalls& system, int fd, const void* data, std::size_t size);

}  // namespace tepimola::services
