// The key prompt's system half on Windows: the console's own input, read as events.
#include <array>

#include "services/report/key_prompt.h"
#include "services/system/windows/system_calls.h"

namespace tepimola::services {

namespace {

bool IsConsole(SystemCalls& system, DWORD which) {
  DWORD mode = 0;
  return system.GetConsoleMode(system.GetStdHandle(which), &mode) != 0;
}

// Keys that only change what another key means: pressed alone they are no key yet.
bool IsModifier(WORD key) {
  return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_CAPITAL ||
         key == VK_NUMLOCK || key == VK_SCROLL || key == VK_LWIN || key == VK_RWIN;
}

// The console was opened for this program alone, as for a double-click in Explorer, when no
// other process is attached to it: no shell started the program there and none will show a
// prompt after it, so the console closes as soon as the program ends.
bool ConsoleOfItsOwn(SystemCalls& system) {
  std::array<DWORD, 2> processes{};
  return system.GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size())) == 1;
}

}  // namespace

KeyPrompt::KeyPrompt(SystemCalls& system)
    : system_(system),
      onTerminal_(IsConsole(system, STD_INPUT_HANDLE) && IsConsole(system, STD_OUTPUT_HANDLE)) {
  consoleOfItsOwn_ = onTerminal_ && ConsoleOfItsOwn(system);
}

// The console belongs to whoever started the run; it has no jobs in the background.
bool KeyPrompt::AtTheKeyboard() { return onTerminal_; }

void KeyPrompt::ReadOneKey() {
  const HANDLE input = system_.GetStdHandle(STD_INPUT_HANDLE);
  (void)system_.FlushConsoleInputBuffer(input);
  // Key-ups, the mouse, focus and size changes are no key; a console that is gone (the read
  // fails) counts as the key, so the run still ends.
  for (;;) {
    INPUT_RECORD event{};
    DWORD read = 0;
    if (system_.ReadConsoleInputW(input, &event, 1, &read) == 0 || read == 0) {
      return;
    }
    if (event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown != 0 &&
        !IsModifier(event.Event.KeyEvent.wVirtualKeyCode)) {
      return;
    }
  }
}

}  // namespace tepimola::services
