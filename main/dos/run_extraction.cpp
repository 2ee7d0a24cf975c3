#include "main/dos/run_extraction.h"

#include <memory>

#include "extract/extract_payload.h"
#include "services/console/console_setup.h"
#include "services/file/output_file.h"
#include "services/report/end_of_run.h"
#include "services/report/key_prompt.h"
#include "services/system/dos/process.h"

namespace tepimola::dos {

void RunExtraction(PayloadSource& source, services::SystemCalls& system) {
  services::dos::TakeProcess(system);
  services::dos::Run& run = services::dos::CurrentRun();
  const auto files = std::make_unique<services::OutputFile>(system);
  run.files = files.get();
  const std::unique_ptr<services::ConsoleOut> console = services::OpenConsole(system);
  run.console = console.get();
  services::KeyPrompt prompt(system);
  run.prompt = &prompt;

  const payload::Payload payload = source.Load(system);
  extract::Extraction extraction{{}, *files, *console};
  extract::BeginExtraction(payload, extraction);
  source.DecodeText(payload, extraction);
  const bool good = extract::ReportResult(payload, extraction);
  files->CloseAll();
  console->Restore();
  services::dos::EndProcess(good ? services::kExitGood : services::kExitBad);
}

}  // namespace tepimola::dos
