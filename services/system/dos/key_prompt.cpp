// The key prompt's system half on DOS: DOS's own keyboard input, without echo.
#include "services/report/key_prompt.h"

#include "services/system/dos/console_device.h"
#include "services/system/dos/system_calls.h"

namespace tepimola::services {

KeyPrompt::KeyPrompt(SystemCalls& system)
    : system_(system), onTerminal_(IsConsoleDevice(system, 0) && IsConsoleDevice(system, 1)) {}

// DOS has one console and no jobs in the background.
bool KeyPrompt::AtTheKeyboard() { return onTerminal_; }

void KeyPrompt::ReadOneKey() {
  // An extended key (an arrow, a function key) comes as 0 and its scan code.
  if (system_.DiscardTypeAheadAndReadKey() == 0) {
    DrainSequence();
  }
}

void KeyPrompt::DrainSequence() { (void)system_.ReadKey(); }

}  // namespace tepimola::services
