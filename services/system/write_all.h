#pragma once

#include <cstddef>

#include "services/system/system_calls.h"

namespace tepimola::services {

// Writes all of data, again after a short write or EINTR. Returns the bytes stored; fewer
// than size means the last write failed (errno set) or stored nothing (errno 0).
std::size_t WriteAll(SystemCalls& system, int fd, const void* data, std::size_t size);

}  // namespace tepimola::services
