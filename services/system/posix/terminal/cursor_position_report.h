#pragma once

// The terminal's answer to "where is the cursor", asked with the device attributes right
// behind it: the second answer shows that the first has come if it ever will, so nothing of
// either is left behind for whoever reads the terminal next.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "services/system/posix/system_calls.h"

namespace tepimola::services {

// The device attributes request, sent right behind the position request: its answer marks
// the end of what the terminal sends back.
constexpr std::string_view kDeviceAttributesRequest = "\x1B[c";

struct CursorPosition {
  int row;  // 1-based, as the terminal reports it
  int column;
};

struct TerminalAnswers {
  std::optional<CursorPosition> position;  // ESC [ row ; column R
  bool complete = false;                   // the device attributes' ESC [ ? ... c has come
  bool cutOff = false;                     // an answer has begun at the end and not ended
  // Every byte that cannot be part of an answer: typed keys. Bytes shaped like an answer (a
  // CSI sequence ending in R, or ESC [ ? ... c) are the terminal's even when their numbers
  // make no position, and are dropped, however long.
  std::string typed;
};

// The answers anywhere in what the terminal sent, and the keys typed before, between and after
// them. The start of an answer cut off at the end of `received` counts as neither.
TerminalAnswers FindTerminalAnswers(std::string_view received);

// What one wait for answers reads at most: an answer-shaped sequence of any length within it is
// dropped whole; what a terminal sends beyond it is left unread.
constexpr std::size_t kMostAnswerBytes = std::size_t{64} * 1024;

// Reads from the terminal fd until the device attributes answer or the deadline (a monotonic
// time in milliseconds), and returns what came. An answer begun by the deadline is read on to
// its end, up to `bound`, and dropped: the position is the one that had come by the deadline.
// REQUIRES: fd is in non-canonical mode without echo, reads not blocking (VMIN 0, VTIME 0);
// deadline <= bound.
TerminalAnswers ReadTerminalAnswers(SystemCalls& system, int fd, long deadline, long bound);

}  // namespace tepimola::services
