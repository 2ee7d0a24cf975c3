#include "services/report/key_prompt.h"

#include <string_view>

namespace tepimola::services {

namespace {

// Code page 437, as every text of the program: \x81 is u-umlaut.
constexpr std::string_view kPrompt =
    "Beliebige Taste zum Fortsetzen dr\x81"
    "cken";

constexpr int kPauseRounds = 200;
constexpr int kPauseIterations = 1000;

// Every iteration stores to a volatile, so the compiler must keep the loop as it stands.
volatile int pauseSink = 0;

void BusyPause() {
  for (int round = 0; round < kPauseRounds; ++round) {
    for (int i = 0; i < kPauseIterations; ++i) {
      pauseSink = i;
    }
  }
}

}  // namespace

void KeyPrompt::Await(ConsoleOut& console) {
  if (!AtTheKeyboard()) {
    return;
  }
  console.SettleInput();
  console.WriteStream("\r\n");
  console.WriteStream(kPrompt);
  BusyPause();
  ReadOneKey();
  console.WriteStream("\r\n");
}

void KeyPrompt::AwaitWhereTheConsoleCloses(ConsoleOut& console) {
  if (consoleOfItsOwn_) {
    Await(console);
  }
}

}  // namespace tepimola::services
