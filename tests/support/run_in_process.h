#pragma once

// A whole run in this process, on any SystemCalls, with standard output caught in a file.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "main/run_program.h"
#include "payload/payload.h"
#include "services/system/posix/system_calls.h"
#include "support/injecting_system_calls.h"
#include "support/temp_dir.h"

namespace tepimola::testing {

// The shipped payload text and its constants.
inline payload::Payload ShippedPayload() {
  static const std::string text = ReadFile(TEPIMOLA_PAYLOAD_TEXT_FILE);
  return {text, 9836, 214};
}

struct InProcessRun {
  int status = -1;
  std::string output;  // what the run wrote to standard output
};

// `around(true)` is called just before the run and `around(false)` just after it.
inline InProcessRun RunLoadedInProcess(services::SystemCalls& system, const PayloadLoader& load,
                                       const std::function<void(bool)>& around = nullptr) {
  std::fflush(stdout);
  std::FILE* capture = std::tmpfile();
  const int saved = dup(STDOUT_FILENO);
  if (capture == nullptr || saved < 0 || dup2(fileno(capture), STDOUT_FILENO) < 0) {
    std::abort();
  }
  InProcessRun run;
  if (around) {
    around(true);
  }
  try {
    run.status = RunProgram(load, system);
  } catch (const ProcessExit& exit) {
    run.status = exit.status;  // the process would have ended here
  }
  if (around) {
    around(false);
  }
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::rewind(capture);
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, capture)) > 0;) {
    run.output.append(chunk, got);
  }
  std::fclose(capture);
  return run;
}

inline InProcessRun RunInProcess(services::SystemCalls& system,
                                 const payload::Payload& payload = ShippedPayload(),
                                 const std::function<void(bool)>& around = nullptr) {
  return RunLoadedInProcess(
      system, [&payload](services::SystemCalls&) { return payload; }, around);
}

}  // namespace tepimola::testing
