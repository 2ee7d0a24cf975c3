#pragma once

// services/report: what comes before and after the extraction: the checks at the start, the
// end of the run with its failure report, and the key awaited after it.
//
// The two ways a run ends. Both close every file, put the console back and give the exit
// status the process ends with.

#include "services/console/console_out.h"
#include "services/failure/failure.h"
#include "services/file/output_file.h"
#include "services/report/key_prompt.h"
#include "services/report/report_line.h"

namespace tepimola::services {

// Exit statuses of a run that reached its verdict; after a failure the status is its number.
inline constexpr int kExitGood = 0;
inline constexpr int kExitBad = 1;

// The report line for the failure, then all files closed (a failure while closing is reported
// in turn, once), the key awaited at the terminal and the console put back. Returns the last
// error number, the run's exit status.
int FatalErrorReport(const RunFailure& failure, ConsoleOut& console, OutputFile& files,
                     KeyPrompt& prompt);

// All files still open closed (the verdict has closed them already), nothing printed, the
// console put back. Returns status. A failure while closing is raised like any other. Where the
// console closes with the run, the key is awaited first, so that the verdict can be read.
int NormalEnd(int status, ConsoleOut& console, OutputFile& files, KeyPrompt& prompt);

}  // namespace tepimola::services
