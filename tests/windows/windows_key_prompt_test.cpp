// The key prompt's Windows half against console input that the tests play: what counts as the
// key, the type-ahead discarded first, and a console that is gone. Built for Windows and run
// under Wine, whose console cannot be made to send these events or to go away on demand.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "services/console/console_out.h"
#include "services/report/key_prompt.h"
#include "services/system/windows/system_calls.h"
#include "support/case_name.h"

namespace tepimola {
namespace {

const HANDLE kConsole = reinterpret_cast<HANDLE>(0x4321);  // NOLINT(performance-no-int-to-ptr)
const HANDLE kFile = reinterpret_cast<HANDLE>(0x8765);     // NOLINT(performance-no-int-to-ptr)
const HANDLE kEvent = reinterpret_cast<HANDLE>(0x9abc);    // NOLINT(performance-no-int-to-ptr)

// What the console plays: an input record, or a break key, which the system hands to the
// control handlers instead (with processed input, as consoles start).
struct Played {
  INPUT_RECORD record{};
  DWORD controlEvent = 0;
  bool isControlEvent = false;
};

Played Key(WORD key, bool down, DWORD controlKeys = 0, wchar_t character = 0) {
  Played played;
  played.record.EventType = KEY_EVENT;
  played.record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  played.record.Event.KeyEvent.wVirtualKeyCode = key;
  played.record.Event.KeyEvent.dwControlKeyState = controlKeys;
  played.record.Event.KeyEvent.uChar.UnicodeChar = character;
  return played;
}

Played Other(WORD type) {
  Played played;
  played.record.EventType = type;
  return played;
}

Played Control(DWORD event) {
  Played played;
  played.controlEvent = event;
  played.isControlEvent = true;
  return played;
}

// Standard input and output are the console; its input is what is played, then a console that
// is gone (the read fails). A break key goes to the last handler set, as the system's thread
// for it would, while the prompt waits.
class PlayedConsole : public services::WindowsSystemCalls {
 public:
  explicit PlayedConsole(std::vector<Played> played) : played_(played.begin(), played.end()) {}

  std::vector<std::string> calls;
  DWORD attached = 2;           // processes on the console, this one included
  bool outputIsConsole = true;  // else standard output is a file
  bool eventsCanBeMade = true;
  PHANDLER_ROUTINE handler = nullptr;  // the last one set, while it is
  PHANDLER_ROUTINE handlerRemoved = nullptr;
  bool eventOpen = false;
  std::size_t eventsLeft() const { return played_.size(); }

  HANDLE GetStdHandle(DWORD which) override {
    return which == STD_OUTPUT_HANDLE && !outputIsConsole ? kFile : kConsole;
  }
  BOOL GetConsoleMode(HANDLE handle, DWORD* mode) override {
    *mode = ENABLE_PROCESSED_INPUT;
    return handle == kConsole ? TRUE : FALSE;
  }
  DWORD GetConsoleProcessList(DWORD* processes, DWORD count) override {
    for (DWORD i = 0; i < std::min(attached, count); ++i) {
      processes[i] = 100 + i;
    }
    return attached;
  }
  BOOL FlushConsoleInputBuffer(HANDLE) override {
    calls.emplace_back("flush");
    return TRUE;
  }
  BOOL ReadConsoleInputW(HANDLE, INPUT_RECORD* records, DWORD, DWORD* read) override {
    calls.emplace_back("read");
    *read = 0;
    // A break key never ends a read: it goes to the handlers, the read waits on.
    while (!played_.empty() && played_.front().isControlEvent) {
      if (handler != nullptr) {
        (void)handler(played_.front().controlEvent);
      }
      played_.pop_front();
    }
    if (played_.empty()) {
      return FALSE;
    }
    records[0] = played_.front().record;
    played_.pop_front();
    *read = 1;
    return TRUE;
  }
  BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE routine, BOOL add) override {
    if (add != FALSE) {
      handler = routine;
    } else if (routine == handler) {
      handler = nullptr;
      handlerRemoved = routine;
    }
    return TRUE;
  }
  HANDLE CreateEventW() override {
    eventOpen = eventsCanBeMade;
    return eventsCanBeMade ? kEvent : nullptr;
  }
  BOOL SetEvent(HANDLE event) override {
    eventSet_ = event == kEvent && eventOpen;
    return eventSet_ ? TRUE : FALSE;
  }
  BOOL CloseHandle(HANDLE handle) override {
    if (handle == kEvent) {
      eventOpen = false;
    }
    return TRUE;
  }
  // The console's input is ready, or a break key sets the event through the handler.
  DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles) override {
    calls.emplace_back("wait");
    EXPECT_EQ(count, 2U);
    EXPECT_EQ(handles[0], kConsole);
    EXPECT_EQ(handles[1], kEvent);
    while (!played_.empty() && played_.front().isControlEvent) {
      const DWORD event = played_.front().controlEvent;
      played_.pop_front();
      if (handler != nullptr && handler(event) != FALSE && eventSet_) {
        eventSet_ = false;
        return WAIT_OBJECT_0 + 1;
      }
    }
    return WAIT_OBJECT_0;
  }

 private:
  std::deque<Played> played_;
  bool eventSet_ = false;
};

class SilentConsole : public services::ConsoleOut {
 public:
  std::string stream;
  void Print(std::string_view) override {}
  void LineEnd() override {}
  void MoveToColumn1() override {}
  void WriteStream(std::string_view text) override { stream += text; }
  void Restore() override {}
};

struct PromptCase {
  const char* what;
  std::vector<Played> played;
  std::size_t taken;  // what the prompt takes of it before it ends
};

void PrintTo(const PromptCase& row, std::ostream* out) { *out << row.what; }

class KeyPromptOnTheConsole : public ::testing::TestWithParam<PromptCase> {};

TEST_P(KeyPromptOnTheConsole, EndsAtTheFirstKeyDown) {
  const PromptCase& c = GetParam();
  PlayedConsole system(c.played);
  services::KeyPrompt prompt(system);
  SilentConsole console;
  prompt.Await(console);
  ASSERT_FALSE(system.calls.empty());
  EXPECT_EQ(system.calls.front(), "flush") << "the type-ahead is discarded before any read";
  EXPECT_EQ(system.eventsLeft(), c.played.size() - c.taken);
  EXPECT_EQ(console.stream,
            "\r\nBeliebige Taste zum Fortsetzen dr\x81"
            "cken\r\n");
  // The break keys go back to the run's handler, which drops them; the event is gone.
  EXPECT_EQ(system.handler, nullptr);
  ASSERT_NE(system.handlerRemoved, nullptr);
  EXPECT_FALSE(system.eventOpen);
  EXPECT_EQ(system.handlerRemoved(CTRL_C_EVENT), FALSE) << "a break key after the prompt is taken";
}

INSTANTIATE_TEST_SUITE_P(
    Events, KeyPromptOnTheConsole,
    ::testing::Values(
        PromptCase{"a key down", {Key('A', true), Key('B', true)}, 1},
        // Ctrl-C and Ctrl-Break are the key as any other, whether the console
        // hands them to the handlers or, without processed input, as a key.
        PromptCase{"Ctrl-C", {Control(CTRL_C_EVENT), Key('A', true)}, 1},
        PromptCase{"Ctrl-Break", {Control(CTRL_BREAK_EVENT), Key('A', true)}, 1},
        PromptCase{
            "Ctrl-C after a key up", {Key('A', false), Control(CTRL_C_EVENT), Key('B', true)}, 2},
        PromptCase{"Ctrl-C as a key",
                   {Key(VK_CONTROL, true, LEFT_CTRL_PRESSED),
                    Key('C', true, LEFT_CTRL_PRESSED, L'\x03'), Key('A', true)},
                   2},
        // Not a break key: the prompt's handler leaves it to the others.
        PromptCase{"the console's close is no key", {Control(CTRL_CLOSE_EVENT), Key('A', true)}, 2},
        PromptCase{
            "a key up is no key", {Key('A', false), Key(VK_RETURN, true), Key('B', true)}, 2},
        PromptCase{
            "modifiers and lock keys alone are no key",
            {Key(VK_SHIFT, true), Key(VK_CONTROL, true), Key(VK_MENU, true), Key(VK_CAPITAL, true),
             Key(VK_NUMLOCK, true), Key(VK_SPACE, true), Key('B', true)},
            6},
        PromptCase{"the mouse, focus and a new size are no key",
                   {Other(MOUSE_EVENT), Other(FOCUS_EVENT), Other(WINDOW_BUFFER_SIZE_EVENT),
                    Key(VK_ESCAPE, true), Key('B', true)},
                   4},
        PromptCase{"a console that is gone counts as the key", {Key('A', false)}, 1},
        PromptCase{"a console gone at once", {}, 0}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// Where no event can be made the break keys stay off, and the prompt reads keys as before.
TEST(KeyPromptOnTheConsole, WithoutAnEventItStillReadsTheKey) {
  PlayedConsole system({Key('A', false), Key('B', true), Key('C', true)});
  system.eventsCanBeMade = false;
  services::KeyPrompt prompt(system);
  SilentConsole console;
  prompt.Await(console);
  EXPECT_EQ(system.calls, (std::vector<std::string>{"flush", "read", "read"}));
  EXPECT_EQ(system.handlerRemoved, nullptr) << "no handler set";
}

// After the verdict the key is awaited only on a console of the program's own: no other process
// is attached to it (the double-click), so it closes as the program ends. From a shell, or
// with standard output elsewhere, the run ends at once.
struct OwnConsoleCase {
  const char* what;
  DWORD attached;
  bool outputIsConsole;
  bool awaits;
};

void PrintTo(const OwnConsoleCase& row, std::ostream* out) { *out << row.what; }

class KeyAfterTheVerdict : public ::testing::TestWithParam<OwnConsoleCase> {};

TEST_P(KeyAfterTheVerdict, OnlyOnAConsoleOfItsOwn) {
  const OwnConsoleCase& c = GetParam();
  PlayedConsole system({Key('A', true)});
  system.attached = c.attached;
  system.outputIsConsole = c.outputIsConsole;
  services::KeyPrompt prompt(system);
  SilentConsole console;
  prompt.AwaitWhereTheConsoleCloses(console);
  EXPECT_EQ(system.eventsLeft(), c.awaits ? 0U : 1U);
  EXPECT_EQ(console.stream, c.awaits ? "\r\nBeliebige Taste zum Fortsetzen dr\x81"
                                       "cken\r\n"
                                     : "");
}

INSTANTIATE_TEST_SUITE_P(
    Windows, KeyAfterTheVerdict,
    ::testing::Values(OwnConsoleCase{"a console of its own", 1, true, true},
                      OwnConsoleCase{"started from a shell", 2, true, false},
                      OwnConsoleCase{"a shell and more", 5, true, false},
                      OwnConsoleCase{"a console of its own, output redirected", 1, false, false},
                      // No list to be had (a console that is gone): as from a shell.
                      OwnConsoleCase{"no process list", 0, true, false}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

}  // namespace
}  // namespace tepimola
