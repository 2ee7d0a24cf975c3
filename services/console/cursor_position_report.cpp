#include "services/console/cursor_position_report.h"

#include <cerrno>
#include <string>

#include "services/system/write_all.h"

namespace tepimola::services {

namespace {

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

}  // namespace

TerminalAnswers FindTerminalAnswers(std::string_view received) {
  TerminalAnswers answers;
  for (std::size_t start = received.find("\x1B["); start != std::string_view::npos;
       start = received.find("\x1B[", start + 1)) {
    std::size_t at = start + 2;
    if (at < received.size() && received[at] == '?') {
      // Device attributes: ESC [ ? parameters c.
      ++at;
      while (at < received.size() &&
             ((received[at] >= '0' && received[at] <= '9') || received[at] == ';')) {
        ++at;
      }
      if (at < received.size() && received[at] == 'c') {
        answers.complete = true;
        return answers;
      }
      continue;
    }
    const int row = Number(received, at);
    if (row < 1 || at >= received.size() || received[at] != ';') {
      continue;
    }
    ++at;
    const int column = Number(received, at);
    if (column >= 1 && at < received.size() && received[at] == 'R' && !answers.position) {
      answers.position = CursorPosition{row, column};
    }
  }
  return answers;
}

std::optional<CursorPosition> AskCursorPosition(SystemCalls& system, int fd,
                                                std::string_view request, int timeoutMilliseconds) {
  if (WriteAll(system, fd, request.data(), request.size()) != request.size()) {
    return std::nullopt;
  }
  const long deadline = system.MonotonicMilliseconds() + timeoutMilliseconds;
  std::string received;
  TerminalAnswers answers;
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
    answers = FindTerminalAnswers(received);
    if (answers.complete) {
      break;
    }
  }
  return answers.position;
}

}  // namespace tepimola::services
