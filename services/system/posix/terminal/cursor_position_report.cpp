#include "services/system/posix/terminal/cursor_position_report.h"

#include <algorithm>
#include <cerrno>
#include <string>

namespace tepimola::services {

namespace {

constexpr char kEscape = '\x1B';
constexpr int kLargestCoordinate = 9999;

// Reads a decimal number of up to 4 digits at `at`; none there, or more digits, gives -1.
int Number(std::string_view s, std::size_t& at) {
  int value = 0;
  std::size_t digits = 0;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
    value = digits < 4 ? value * 10 + (s[at] - '0') : kLargestCoordinate + 1;
    ++at;
    ++digits;
  }
  return digits == 0 || value > kLargestCoordinate ? -1 : value;
}

// A position answer's body: exactly two numbers, each 1 to 9999.
std::optional<CursorPosition> Position(std::string_view body) {
  std::size_t at = 0;
  const int row = Number(body, at);
  if (row < 1 || at == body.size() || body[at] != ';') {
    return std::nullopt;
  }
  ++at;
  const int column = Number(body, at);
  if (column < 1 || at != body.size()) {
    return std::nullopt;
  }
  return CursorPosition{row, column};
}

// What may stand between ESC [ and the R of something shaped like a position answer: digits,
// signs, separators and lower-case letters (a garbled answer), however many. Upper-case
// letters and ~ end the sequences that keys send (arrows, function keys), so those stay typed
// keys.
bool InPositionBody(char c) {
  return (c >= '0' && c <= '9') || c == ';' || c == ':' || c == '-' || (c >= 'a' && c <= 'z');
}

enum class Match { kNone, kCutOff, kPosition, kAttributes, kDropped };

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
  if (at < s.size() && (s[at] == '?' || s[at] == '>')) {
    // Device attributes: ESC [ ? parameters c (or the secondary ones, ESC [ > ... c).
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
  const std::size_t bodyStart = at;
  while (at < s.size() && s[at] != 'R' && InPositionBody(s[at])) {
    ++at;
  }
  if (at == s.size()) {
    return Match::kCutOff;
  }
  if (s[at] != 'R') {
    return Match::kNone;
  }
  end = at + 1;
  if (const auto found = Position(s.substr(bodyStart, at - bodyStart))) {
    position = *found;
    return Match::kPosition;
  }
  return Match::kDropped;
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
        answers.cutOff = true;
        break;
      }
      if (match != Match::kNone) {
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

namespace {

// Appends what the terminal sends until the answers are complete and none is cut off, the
// time `until` has come, or kMostAnswerBytes are in.
void ReadUntil(SystemCalls& system, int fd, long until, std::string& received) {
  for (long now = system.MonotonicMilliseconds(); now < until && received.size() < kMostAnswerBytes;
       now = system.MonotonicMilliseconds()) {
    struct pollfd ready = {fd, POLLIN, 0};
    const int polled = system.Poll(&ready, 1, static_cast<int>(until - now));
    if (polled < 0 && errno == EINTR) {
      continue;
    }
    if (polled <= 0) {
      break;
    }
    char buffer[1024];
    const ssize_t got =
        system.Read(fd, buffer, std::min(sizeof buffer, kMostAnswerBytes - received.size()));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    received.append(buffer, static_cast<std::size_t>(got));
    const TerminalAnswers answers = FindTerminalAnswers(received);
    if (answers.complete && !answers.cutOff) {
      break;
    }
  }
}

}  // namespace

TerminalAnswers ReadTerminalAnswers(SystemCalls& system, int fd, long deadline, long bound) {
  std::string received;
  ReadUntil(system, fd, deadline, received);
  TerminalAnswers answers = FindTerminalAnswers(received);
  if (!answers.cutOff) {
    return answers;
  }
  // Begun in time, ended late: read to its end so that none of it is taken for typed keys.
  ReadUntil(system, fd, bound, received);
  TerminalAnswers late = FindTerminalAnswers(received);
  late.position = answers.position;
  return late;
}

}  // namespace tepimola::services
