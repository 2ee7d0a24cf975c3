#include "services/system/posix/terminal/cursor_position_report.h"

#include <cerrno>
#include <string>

namespace tepimola::services {

namespace {

constexpr char kEscape = '\x1B';

// Reads a decimal number of up to 4 digits at `at`; none there gives -1.
int Number(std::string_view s, std::size_t& at) {
  int value = 0;
  std::size_t digits = 0;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9' && digits < 4) {
    value = value * 10 + (s[at] - '0');
    ++at;
    ++digits;
  }
  return digits == 0 ? -1 : value;
}

enum class Match { kNone, kCutOff, kPosition, kAttributes };

// Whether an answer starts at `start`, and where it ends.
Match MatchAnswer(std::string_view s, std::size_t start, std::size_t& end,
                  CursorPosition& position) {
  std::size_t at = start + 1;
  if (at == s.size()) {
    return Match::kCutOff;
  }
  if (s[at] != '[') {
    return Match::kNone;
  }
  ++at;
  if (at < s.size() && s[at] == '?') {
    // Device attributes: ESC [ ? parameters c.
    ++at;
    while (at < s.size() && ((s[at] >= '0' && s[at] <= '9') || s[at] == ';')) {
      ++at;
    }
    if (at == s.size()) {
      return Match::kCutOff;
    }
    end = at + 1;
    return s[at] == 'c' ? Match::kAttributes : Match::kNone;
  }
  const int row = Number(s, at);
  if (at == s.size()) {
    return Match::kCutOff;
  }
  if (row < 1 || s[at] != ';') {
    return Match::kNone;
  }
  ++at;
  const int column = Number(s, at);
  if (at == s.size()) {
    return Match::kCutOff;
  }
  if (column < 1 || s[at] != 'R') {
    return Match::kNone;
  }
  end = at + 1;
  position = CursorPosition{row, column};
  return Match::kPosition;
}

}  // namespace

TerminalAnswers FindTerminalAnswers(std::string_view received) {
  TerminalAnswers answers;
  for (std::size_t at = 0; at < received.size();) {
    if (received[at] == kEscape) {
      std::size_t end = at;
      CursorPosition position{};
      const Match match = MatchAnswer(received, at, end, position);
      if (match == Match::kCutOff) {
        break;
      }
      if (match == Match::kPosition || match == Match::kAttributes) {
        // A position after the attributes answers no request of this run's.
        if (match == Match::kPosition && !answers.position && !answers.complete) {
          answers.position = position;
        }
        answers.complete = answers.complete || match == Match::kAttributes;
        at = end;
        continue;
      }
    }
    answers.typed += received[at];
    ++at;
  }
  return answers;
}

TerminalAnswers ReadTerminalAnswers(SystemCalls& system, int fd, long deadline) {
  std::string received;
  for (long now = system.MonotonicMilliseconds(); now < deadline;
       now = system.MonotonicMilliseconds()) {
    struct pollfd ready = {fd, POLLIN, 0};
    const int polled = system.Poll(&ready, 1, static_cast<int>(deadline - now));
    if (polled < 0 && errno == EINTR) {
      continue;
    }
    if (polled <= 0) {
      break;
    }
    char buffer[256];
    const ssize_t got = system.Read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    received.append(buffer, static_cast<std::size_t>(got));
    if (FindTerminalAnswers(received).complete) {
      break;
    }
  }
  return FindTerminalAnswers(received);
}

}  // namespace tepimola::services
