#pragma once

// The terminal's answer to "where is the cursor", asked with the device attributes right
// behind it: the second answer shows that the first has come if it ever will, so nothing of
// either is left behind for whoever reads the terminal next.

#include <optional>
#include <string_view>

#include "services/system/system_calls.h"

namespace tepimola::services {

struct CursorPosition {
  int row;  // 1-based, as the terminal reports it
  int column;
};

struct TerminalAnswers {
  std::optional<CursorPosition> position;  // ESC [ row ; column R
  bool complete = false;                   // the device attributes' ESC [ ? ... c has come
};

// The answers anywhere in what the terminal sent, typed-ahead keys before them included.
TerminalAnswers FindTerminalAnswers(std::string_view received);

// Sends `request` (the position request, then the device attributes request) to the
// terminal fd and reads until the attributes answer or the timeout.
// REQUIRES: fd is in non-canonical mode without echo, reads not blocking (VMIN 0, VTIME 0).
std::optional<CursorPosition> AskCursorPosition(SystemCalls& system, int fd,
                                                std::string_view request, int timeoutMilliseconds);

}  // namespace tepimola::services
