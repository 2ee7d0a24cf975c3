#include "services/report/key_prompt.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "services/system/posix/interrupted.h"
#include "services/system/posix/paste_tracker.h"
#include "services/system/posix/system_calls.h"
#include "services/system/posix/terminal/terminal_session.h"

namespace tepimola::services {

namespace {

// The bytes of one key's sequence, and of a paste the terminal does not mark, follow each other
// within this time, even over a network; a person's next key comes later.
constexpr int kBurstGapMilliseconds = 50;
// Within a marked paste, the time its next piece may take before its end mark is given up on.
constexpr int kPasteGapMilliseconds = 1000;
// However the bytes keep coming (a key held down, a terminal that never ends its paste), the
// key is over after this long.
constexpr long kLongestKeyMilliseconds = 10000;

// Reads, after a key's first bytes, all that comes with it: the rest of its sequence, and of a
// paste, so none of it is left for the shell. A marked paste is read to its end mark; anything
// else ends at the first pause of kBurstGapMilliseconds.
void ReadRestOfKey(SystemCalls& system, PasteTracker& paste) {
  const long until = system.MonotonicMilliseconds() + kLongestKeyMilliseconds;
  for (long now = system.MonotonicMilliseconds(); now < until;
       now = system.MonotonicMilliseconds()) {
    const long gap = paste.Open() ? kPasteGapMilliseconds : kBurstGapMilliseconds;
    struct pollfd input {
      STDIN_FILENO, POLLIN, 0
    };
    const int ready = RetryInterrupted(
        [&] { return system.Poll(&input, 1, static_cast<int>(std::min(gap, until - now))); });
    if (ready <= 0 || (input.revents & POLLIN) == 0) {
      return;
    }
    char rest[1024];
    const ssize_t got =
        RetryInterrupted([&] { return system.Read(STDIN_FILENO, rest, sizeof rest); });
    if (got <= 0) {
      return;
    }
    paste.Feed(std::string_view(rest, static_cast<std::size_t>(got)));
  }
}

}  // namespace

KeyPrompt::KeyPrompt(SystemCalls& system)
    : system_(system),
      onTerminal_(system.IsTerminal(STDIN_FILENO) == 1 && system.IsTerminal(STDOUT_FILENO) == 1) {}

bool KeyPrompt::AtTheKeyboard() {
  // A job in the background would be stopped by the terminal as soon as it read: nobody is
  // waiting there to answer.
  return onTerminal_ && system_.TerminalForegroundGroup(STDIN_FILENO) == system_.ProcessGroup();
}

void KeyPrompt::ReadOneKey() {
  struct termios before {};
  if (system_.GetTerminalAttributes(STDIN_FILENO, &before) != 0) {
    return;
  }
  struct termios oneKey = before;
  // No echo, no line editing and no signal keys: whatever is pressed is the key.
  oneKey.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  oneKey.c_cc[VMIN] = 1;
  oneKey.c_cc[VTIME] = 0;
  const auto setAttributes = [this](const struct termios& attributes) {
    return RetryInterrupted(
        [&] { return system_.SetTerminalAttributes(STDIN_FILENO, TCSANOW, &attributes); });
  };
  if (setAttributes(oneKey) != 0) {
    return;
  }
  // A stop and a continue in between give the prompt its single keys again, not the run's lines.
  TerminalSession::ContinueWith(&oneKey);
  (void)RetryInterrupted([this] { return system_.FlushTerminal(STDIN_FILENO, TCIFLUSH); });
  // A paste is one action: the terminal is asked to mark it where it can, and it is read whole.
  TerminalSession::MarkPastes(true);
  PasteTracker paste(TerminalSession::PasteStart(), TerminalSession::PasteEnd());
  char key[256];
  const ssize_t got = RetryInterrupted([&] { return system_.Read(STDIN_FILENO, key, sizeof key); });
  // Nothing read is end of input or a hang-up: as good as the key.
  if (got > 0) {
    paste.Feed(std::string_view(key, static_cast<std::size_t>(got)));
    ReadRestOfKey(system_, paste);
  }
  // The prompt's settings no longer taken by a continue first, so that none turns the mode on
  // again once it is off.
  TerminalSession::ContinueWith(nullptr);
  TerminalSession::MarkPastes(false);
  (void)setAttributes(before);
}

}  // namespace tepimola::services
