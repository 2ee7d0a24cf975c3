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

INPUT_RECORD Key(WORD key, bool down) {
  INPUT_RECORD event{};
  event.EventType = KEY_EVENT;
  event.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  event.Event.KeyEvent.wVirtualKeyCode = key;
  return event;
}

INPUT_RECORD Other(WORD type) {
  INPUT_RECORD event{};
  event.EventType = type;
  return event;
}

// Standard input and output are the console; its input is the events given, then a console
// that is gone (the read fails).
class PlayedConsole : public services::WindowsSystemCalls {
 public:
  explicit PlayedConsole(std::vector<INPUT_RECORD> events)
      : events_(events.begin(), events.end()) {}

  std::vector<std::string> calls;
  DWORD attached = 2;           // processes on the console, this one included
  bool outputIsConsole = true;  // else standard output is a file
  std::size_t eventsLeft() const { return events_.size(); }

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
    if (events_.empty()) {
      return FALSE;
    }
    records[0] = events_.front();
    events_.pop_front();
    *read = 1;
    return TRUE;
  }

 private:
  std::deque<INPUT_RECORD> events_;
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
  std::vector<INPUT_RECORD> events;
  std::size_t reads;  // the events the prompt takes before it ends
};

void PrintTo(const PromptCase& row, std::ostream* out) { *out << row.what; }

class KeyPromptOnTheConsole : public ::testing::TestWithParam<PromptCase> {};

TEST_P(KeyPromptOnTheConsole, EndsAtTheFirstKeyDown) {
  PlayedConsole system(GetParam().events);
  services::KeyPrompt prompt(system);
  SilentConsole console;
  prompt.Await(console);
  ASSERT_FALSE(system.calls.empty());
  EXPECT_EQ(system.calls.front(), "flush") << "the type-ahead is discarded before any read";
  EXPECT_EQ(system.calls.size(), 1 + GetParam().reads);
  EXPECT_EQ(console.stream,
            "\r\nBeliebige Taste zum Fortsetzen dr\x81"
            "cken\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Events, KeyPromptOnTheConsole,
    ::testing::Values(PromptCase{"a key down", {Key('A', true), Key('B', true)}, 1},
                      PromptCase{"a key up is no key", {Key('A', false), Key(VK_RETURN, true)}, 2},
                      PromptCase{
                          "modifiers and lock keys alone are no key",
                          {Key(VK_SHIFT, true), Key(VK_CONTROL, true), Key(VK_MENU, true),
                           Key(VK_CAPITAL, true), Key(VK_NUMLOCK, true), Key(VK_SPACE, true)},
                          6},
                      PromptCase{"the mouse, focus and a new size are no key",
                                 {Other(MOUSE_EVENT), Other(FOCUS_EVENT),
                                  Other(WINDOW_BUFFER_SIZE_EVENT), Key(VK_ESCAPE, true)},
                                 4},
                      PromptCase{"a console that is gone counts as the key", {Key('A', false)}, 2},
                      PromptCase{"a console gone at once", {}, 1}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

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
