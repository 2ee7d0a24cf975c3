#include "services/report/key_prompt.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "services/system/posix/interrupted.h"
#include "services/system/posix/system_calls.h"
#include "services/system/posix/terminal/terminal_session.h"

namespace tepimola::services {

namespace {

constexpr unsigned char kEscape = 0x1B;
// The bytes of one key's sequence follow each other within this time, even over a network.
constexpr int kSequenceGapMilliseconds = 50;
constexpr int kLongestSequence = 16;  // reads, each of up to a buffer of bytes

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
  unsigned char key[32];
  const ssize_t got = RetryInterrupted([&] { return system_.Read(STDIN_FILENO, key, sizeof key); });
  // Nothing read is end of input or a hang-up: as good as the key.
  if (got > 0 && key[0] == kEscape) {
    DrainSequence();
  }
  TerminalSession::ContinueWith(nullptr);
  (void)setAttributes(before);
}

void KeyPrompt::DrainSequence() {
  unsigned char rest[32];
  for (int reads = 0; reads < kLongestSequence; ++reads) {
    struct pollfd input {
      STDIN_FILENO, POLLIN, 0
    };
    const int ready =
        RetryInterrupted([&] { return system_.Poll(&input, 1, kSequenceGapMilliseconds); });
    if (ready <= 0 || (input.revents & POLLIN) == 0) {
      return;
    }
    if (RetryInterrupted([&] { return system_.Read(STDIN_FILENO, rest, sizeof rest); }) <= 0) {
      return;
    }
  }
}

}  // namespace tepimola::services
