// The key prompt's system half on Windows: the console's own input, read as events.
#include <array>
#include <mutex>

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

// Ctrl-C and Ctrl-Break never reach the console's input as keys (with processed input, the
// console's default): the system hands them to the control handlers, on a thread of its own.
// While the prompt waits, its handler, called before the run's that drops them, sets the
// prompt's event, and the wait takes that as the key. Guarded: the prompt ends on its thread.
struct BreakKeyTarget {
  std::mutex guard;
  SystemCalls* system = nullptr;  // none: no prompt waits
  HANDLE event = nullptr;
};

BreakKeyTarget& Target() {
  static BreakKeyTarget target;
  return target;
}

BOOL WINAPI BreakKeyIsTheKey(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    return FALSE;
  }
  BreakKeyTarget& target = Target();
  const std::lock_guard lock(target.guard);
  if (target.system == nullptr) {
    return FALSE;
  }
  (void)target.system->SetEvent(target.event);
  return TRUE;
}

// The break keys count as the key while it lives; its event is null when they cannot.
class BreakKeysAsTheKey {
 public:
  explicit BreakKeysAsTheKey(SystemCalls& system) : system_(system), event_(system.CreateEventW()) {
    if (event_ == nullptr) {
      return;
    }
    {
      BreakKeyTarget& target = Target();
      const std::lock_guard lock(target.guard);
      target.system = &system;
      target.event = event_;
    }
    handled_ = system.SetConsoleCtrlHandler(BreakKeyIsTheKey, TRUE) != 0;
  }
  BreakKeysAsTheKey(const BreakKeysAsTheKey&) = delete;
  BreakKeysAsTheKey& operator=(const BreakKeysAsTheKey&) = delete;
  ~BreakKeysAsTheKey() {
    if (handled_) {
      (void)system_.SetConsoleCtrlHandler(BreakKeyIsTheKey, FALSE);
    }
    if (event_ == nullptr) {
      return;
    }
    {
      BreakKeyTarget& target = Target();
      const std::lock_guard lock(target.guard);
      target.system = nullptr;
      target.event = nullptr;
    }
    (void)system_.CloseHandle(event_);
  }

  HANDLE Event() const { return handled_ ? event_ : nullptr; }

 private:
  SystemCalls& system_;
  HANDLE event_;
  bool handled_ = false;
};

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
  const BreakKeysAsTheKey breakKeys(system_);
  (void)system_.FlushConsoleInputBuffer(input);
  // Key-ups, the mouse, focus and size changes are no key; a console that is gone (the read
  // fails) counts as the key, so the run still ends. A wait that fails leaves it to the read.
  for (;;) {
    if (breakKeys.Event() != nullptr) {
      const std::array<HANDLE, 2> waitFor{input, breakKeys.Event()};
      if (system_.WaitForMultipleObjects(static_cast<DWORD>(waitFor.size()), waitFor.data()) ==
          WAIT_OBJECT_0 + 1) {
        return;
      }
    }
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
