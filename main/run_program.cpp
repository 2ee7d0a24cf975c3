#include "main/run_program.h"

#include <memory>
#include <new>
#include <string_view>

#include "extract/extract_payload.h"
#include "extract/text_in_windows.h"
#include "services/console/console_setup.h"
#include "services/failure/code_sites.h"
#include "services/failure/error_numbers.h"
#include "services/file/output_file.h"
#include "services/report/end_of_run.h"
#include "services/report/key_prompt.h"
#include "services/start/memory_reserve.h"
#include "services/start/start_checks.h"
#include "services/system/process.h"

namespace tepimola {

namespace {

// The payload, before anything else of the run: a packed program checks its own file there, and
// until that check has passed none of its code is trusted. A failure is reported and ends the
// process at once, no console set up and no key awaited.
payload::Payload LoadedOrEnded(const PayloadLoader& load, services::SystemCalls& system) {
  try {
    return load(system);
  } catch (const services::RunFailure& failure) {
    services::ReportAndEndNow(system, failure);
  } catch (const std::bad_alloc&) {
    services::ReportAndEndNow(system, {services::kOutOfMemory, services::sites::kRunMemory});
  }
}

// The run as every system has it, once the process is set up for it and the payload is had: the
// NO87 echo and the memory checks, the console, the extraction, its verdict and the end of the
// run.
int RunPreparedProgram(const payload::Payload& payload, services::SystemCalls& system) {
  services::EchoNo87(system);
  // Memory for the way out first, then the run's data; without either the run cannot start.
  const services::MemoryReserve reserve;
  if (!reserve.Held()) {
    return services::ReportNoMemory(system);
  }
  std::unique_ptr<services::OutputFile> files;
  std::unique_ptr<services::ConsoleOut> console;
  try {
    files = std::make_unique<services::OutputFile>(system);
    console = services::OpenConsole(system);
  } catch (const std::bad_alloc&) {
    return services::ReportNoMemory(system);
  }
  services::KeyPrompt prompt(system);
  extract::Extraction run{{}, *files, *console};
  try {
    try {
      if (payload.windows != nullptr) {
        extract::BeginExtraction(payload, run);
        extract::DecodeTextWindows(*payload.windows, run);
      } else {
        extract::ExtractPayload(payload, run);
      }
      const bool good = extract::ReportResult(payload, run);
      return services::NormalEnd(good ? services::kExitGood : services::kExitBad, *console, *files,
                                 prompt);
    } catch (const std::bad_alloc&) {
      services::Fail(services::kOutOfMemory, services::sites::kRunMemory);
    }
  } catch (const services::RunFailure& failure) {
    return services::FatalErrorReport(failure, *console, *files, prompt);
  }
}

}  // namespace

int RunProgram(const payload::Payload& payload, services::SystemCalls& system) {
  return RunProgram([&payload](services::SystemCalls&) { return payload; }, system);
}

int RunProgram(const PayloadLoader& load, services::SystemCalls& system) {
  return services::InPreparedProcess(
      system, [&] { return RunPreparedProgram(LoadedOrEnded(load, system), system); });
}

}  // namespace tepimola
