#pragma once

// The process around the run on DOS: what the start set aside to put back at the end, the
// run's parts for the failure report (which ends the run where it is raised), and the end.

#include <cstdint>

namespace tepimola::services {

class ConsoleOut;
class KeyPrompt;
class OutputFile;
class SystemCalls;

namespace dos {

struct Run {
  SystemCalls* system = nullptr;
  ConsoleOut* console = nullptr;
  OutputFile* files = nullptr;
  KeyPrompt* prompt = nullptr;
  std::uint8_t breakSetting = 0;
  bool breakSwitched = false;
  int failures = 0;
};

// The run in progress; its parts are set as they are made.
Run& CurrentRun();

// The checks before the program's own code: the NO87 echo and the memory.
// Returns -1 to go on, or the exit status to end with.
int CheckStart(SystemCalls& system);

// The process taken for the run on `system`: the break setting switched off and the handlers
// of Ctrl-Break and critical errors in place. The run's parts are set in CurrentRun as they
// are made. Once taken, taking it again does nothing.
void TakeProcess(SystemCalls& system);

// The break setting put back, then the process ended with `status`.
[[noreturn]] void EndProcess(int status);

}  // namespace dos
}  // namespace tepimola::services
