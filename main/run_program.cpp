#include "main/run_program.h"

#include <memory>
#include <string_view>

#include "extract/extract_payload.h"
#include "services/console_setup.h"
#include "services/end_of_run.h"
#include "services/output_file.h"

namespace tepimola {

int RunProgram(const payload::Payload& payload, services::SystemCalls& system) {
  const std::unique_ptr<services::ConsoleOut> console = services::OpenConsole(system);
  services::OutputFile files(system);
  extract::Extraction run{{}, files, *console};
  try {
    extract::ExtractPayload(payload, run);
    const bool good = extract::ReportResult(payload, run);
    return services::NormalEnd(good ? services::kExitGood : services::kExitBad, *console, files);
  } catch (const services::RunFailure& failure) {
    return services::FatalErrorReport(failure, *console, files);
  }
}

}  // namespace tepimola
