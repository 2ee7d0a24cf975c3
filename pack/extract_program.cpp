#include "pack/extract_program.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "extract/extract_payload.h"
#include "extract/extraction.h"
#include "pack/check_program.h"
#include "pack/decoded_file.h"
#include "pack/output_program.h"
#include "pack/pack_request.h"
#include "pack/program_file.h"
#include "pack/shown_name.h"
#include "pack/system_files.h"
#include "services/console/console_out.h"
#include "services/failure/failure.h"
#include "services/file/output_file.h"

namespace tepimola::tools {

namespace {

// The bar and the verdict are shown nowhere: the packer's own line says what went wrong.
class NoConsole final : public services::ConsoleOut {
 public:
  void Print(std::string_view /*text*/) override {}
  void LineEnd() override {}
  void MoveToColumn1() override {}
  void WriteStream(std::string_view /*text*/) override {}
  void Restore() override {}
};

// Where the file goes: a new name or a regular file to replace in `directory`, never the
// program itself, nor anything the rename would put a file in place of; "-": standard output,
// when it is open, no terminal and not the program.
std::string Destination(const std::string& directory, std::string_view name,
                        const ProgramFile& program, PackerCalls& calls) {
  if (directory == "-") {
    switch (StateOfStandardOutput(calls)) {
      case StandardOutputState::kClosed:
        throw PackFailure{
            "-: standard output is closed; a file is written there only for a pipe "
            "or a file"};
      case StandardOutputState::kTerminal:
        throw PackFailure{
            "-: standard output is a terminal; a file is written there only for a "
            "pipe or a file"};
      case StandardOutputState::kUsable:
        break;
    }
    if (StandardOutputIdentity(calls) == program.Status().identity) {
      throw PackFailure{"-: standard output is " + Shown(program.Path()) +
                        " itself; it stays as it is"};
    }
    return directory;
  }
  std::string output = InDirectory(directory, name);
  const std::string shown = Shown(output);
  const NameStatus there = StatusOfName(calls, output);
  if (!there.status) {
    if (!there.missing) {
      throw PackFailure{shown + ": cannot replace: " + there.why};
    }
    return output;
  }
  if (there.status->kind == FileKind::kDirectory) {
    throw PackFailure{shown + ": cannot replace: " + std::strerror(EISDIR)};
  }
  if (there.status->kind != FileKind::kRegular) {
    throw PackFailure{shown + ": is " + KindShown(there.status->kind) +
                      "; only a regular file is replaced, and it stays as it is"};
  }
  if (there.status->identity == program.Status().identity) {
    throw PackFailure{shown + ": is " + Shown(program.Path()) + " itself; it stays as it is"};
  }
  return output;
}

}  // namespace

void ExtractProgram(const std::string& program, const std::string& directory, PackerCalls& calls) {
  const std::string shown = Shown(program);
  const ProgramFile file(program, calls);
  const payload::ProgramCheck check = CheckProgramFile(file);
  if (const std::optional<std::string> wrong = WhatIsWrong(check)) {
    throw PackFailure{shown + ": " + *wrong + "; nothing written"};
  }
  const payload::Payload& carried = check.frame.payload;
  OutputProgram out(Destination(directory, carried.outputName, file, calls), calls,
                    OutputKind::kFile);
  DecodedFile decoded(out);
  services::OutputFile files(decoded.Calls());
  NoConsole console;
  extract::Extraction run{{}, files, console};
  bool good = false;
  try {
    extract::ExtractPayload(carried, run);
    good = extract::ReportResult(carried, run);
  } catch (const services::RunFailure& failure) {
    // Within a frame whose digests hold, only a text made by hand gets here: a byte out of
    // range (error 5), where the program itself would end its run.
    throw PackFailure{shown + ": its text stops decoding after " +
                      std::to_string(run.state.bytesWritten) +
                      " bytes, where its program ends with error " +
                      std::to_string(failure.errorNumber) + "; nothing written"};
  }
  if (!good) {
    throw PackFailure{
        shown + ": its text decodes to " + std::to_string(run.state.bytesWritten) +
        " bytes with checksum " + std::to_string(run.state.checksum) + ", not the " +
        std::to_string(carried.expectedLength) + " bytes and checksum " +
        std::to_string(carried.expectedChecksum) +
        " it carries (its program writes the file and says :( Bad!); " +
        (directory == "-" ? "what went to standard output is not the file" : "nothing written")};
  }
  decoded.Flush();
  out.Commit();
}

}  // namespace tepimola::tools
