#include "services/system/dos/process.h"

#include "services/console/console_out.h"
#include "services/file/output_file.h"
#include "services/report/key_prompt.h"
#include "services/report/report_line.h"
#include "services/start/start_checks.h"
#include "services/system/dos/real_mode.h"
#include "services/system/dos/system_calls.h"
#include "services/system/standard_output.h"

extern "C" {
// start.S and program.ld.
void tepimola_break_handler();
void tepimola_critical_error_handler();
extern volatile std::uint8_t tepimola_device_error_fails;
extern char tepimola_stack_top[];
}

namespace tepimola::services::dos {

namespace {

constexpr std::uint16_t kFailingVersion = 0x030A;  // 3.10: a critical error can fail the call
constexpr std::uint16_t kMemoryEndField = 0x02;    // in the program segment prefix
constexpr std::uint8_t kBreakInterrupt = 0x23;
constexpr std::uint8_t kCriticalErrorInterrupt = 0x24;
// A failure while reporting failures ends the run after this many reports.
constexpr int kMostReports = 4;

Run run;

// The segment DOS gave the program reaches past its stack.
bool EnoughMemory() {
  const std::uint16_t segment = ProgramSegment();
  const std::uint16_t end = PeekWord(segment, kMemoryEndField);
  const auto needed =
      static_cast<std::uint32_t>((reinterpret_cast<std::uintptr_t>(tepimola_stack_top) + 15) / 16);
  return end > segment && std::uint32_t{static_cast<std::uint16_t>(end - segment)} >= needed;
}

void SetVector(std::uint8_t number, void (*handler)()) {
  Registers r;
  r.ax = static_cast<std::uint16_t>(0x2500 | number);
  r.dx = Near(reinterpret_cast<const void*>(handler));
  Dos(r);
}

std::uint8_t BreakSetting() {
  Registers r;
  r.ax = 0x3300;
  Dos(r);
  return static_cast<std::uint8_t>(r.dx & 0xFF);
}

void SetBreak(std::uint8_t setting) {
  Registers r;
  r.ax = 0x3301;
  r.dx = setting;
  Dos(r);
}

}  // namespace

Run& CurrentRun() { return run; }

int CheckStart(SystemCalls& system) {
  // start.S has refused a DOS before 2.10 already.
  EchoNo87(system);
  tepimola_device_error_fails = system.Version() >= kFailingVersion ? 1 : 0;
  if (!EnoughMemory()) {
    return ReportNoMemory(system);
  }
  return -1;
}

void TakeProcess(SystemCalls& system) {
  // Taken once: a second time would read back the break setting this run switched off.
  if (run.breakSwitched) {
    return;
  }
  run.system = &system;
  run.breakSetting = BreakSetting();
  run.breakSwitched = true;
  SetBreak(0);
  SetVector(kBreakInterrupt, tepimola_break_handler);
  SetVector(kCriticalErrorInterrupt, tepimola_critical_error_handler);
}

void EndProcess(int status) {
  if (run.breakSwitched) {
    SetBreak(run.breakSetting);
  }
  Registers r;
  r.ax = static_cast<std::uint16_t>(0x4C00 | (status & 0xFF));
  Dos(r);
  __builtin_unreachable();
}

}  // namespace tepimola::services::dos

// The checks' entry from start.S, on DOS's own stack, the same for every DOS program.
extern "C" int tepimola_dos_checks() {
  tepimola::services::DosSystemCalls system;
  return tepimola::services::dos::CheckStart(system);
}

namespace tepimola::services {

// The failure report, where the failure arises: the report line, every file closed (a failure
// on the way is reported in turn and ends the run from there), the key awaited at the console
// and the console put back; the run ends with the error number.
void Fail(int errorNumber, CodeSite site) {
  dos::Run& run = dos::CurrentRun();
  if (run.console == nullptr || run.files == nullptr || run.prompt == nullptr ||
      ++run.failures > dos::kMostReports) {
    // Before the console (or a report that keeps failing): the line as it is, and the end.
    if (run.system != nullptr) {
      WriteConsoleBytes(*run.system, kStandardOutput, ReportLine({errorNumber, site}));
    }
    dos::EndProcess(errorNumber);
  }
  run.console->WriteStream(ReportLine({errorNumber, site}));
  run.files->CloseAll();
  run.prompt->Await(*run.console);
  run.console->Restore();
  dos::EndProcess(errorNumber);
}

}  // namespace tepimola::services
