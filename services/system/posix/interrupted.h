#pragma once

#include <cerrno>

namespace tepimola::services {

// Calls `call` until it is not cut short by a signal: an interrupted call is retried, never
// reported. Not for close, whose descriptor is already gone after EINTR on Linux.
template <typename Call>
auto RetryInterrupted(Call&& call) {
  for (;;) {
    const auto result = call();
    if (!(result < 0 && errno == EINTR)) {
      return result;
    }
  }
}

}  // namespace tepimola::services
