#pragma once

// The key awaited after a failure report, so that a user at the terminal can read the report
// before anything else happens there.

#include "services/console/console_out.h"

namespace tepimola::services {

// The seam to the system (services/system).
class SystemCalls;

class KeyPrompt {
 public:
  // Looks once, at the start of the run, whether standard input and standard output are both
  // the terminal: only then is anybody there to press a key.
  explicit KeyPrompt(SystemCalls& system);

  // The prompt, a short busy pause, keys typed ahead discarded, one key read without echo and a
  // line end. An arrow key's whole sequence is one key, and so is a paste where the system can
  // tell one. End of input or a hang-up counts as the key. The terminal's settings are as
  // before afterwards. Does nothing off the terminal or in a job in the background.
  void Await(ConsoleOut& console);

  // After the verdict, the same prompt and key, but only where the console goes away with the
  // run: one that was opened for this program alone (a double-click on Windows), which would
  // take the verdict with it unread. Nothing anywhere else.
  void AwaitWhereTheConsoleCloses(ConsoleOut& console);

 private:
  // Each system's own half (key_prompt.cpp in its folder under services/system/). Whether somebody
  // is there to press a key: standard input and output the terminal, the run in the foreground.
  bool AtTheKeyboard();
  // Keys typed ahead discarded, then one key awaited without echo.
  void ReadOneKey();
  // The rest of a key that sends several bytes, so none of it is left for the shell.
  void DrainSequence();

  SystemCalls& system_;
  bool onTerminal_;
  // Set by the system's half: the console is this program's alone and closes when it ends.
  bool consoleOfItsOwn_ = false;
};

}  // namespace tepimola::services
