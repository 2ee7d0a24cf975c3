#include "pack/extract_program.h"

#include <sys/stat.h>
#include <unistd.h>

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
#include "services/console/console_out.h"
#include "services/failure/failure.h"
#include "services/file/output_file.h"

namespace tepimola::tools {

namespace {

// A new file's mode, as the program creates its file, less the umask.
constexpr mode_t kFileMode = 0666;

// The bar and the verdict are shown nowhere: the packer's own line says what went wrong.
class NoConsole final : public services::ConsoleOut {
 public:
  void Print(std::string_view /*text*/) override {}
  void LineEnd() override {}
  void MoveToColumn1() override {}
  void WriteStream(std::string_view /*text*/) override {}
  void Restore() override {}
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

const char* KindOf(mode_t mode) {
  if (S_ISLNK(mode)) {
    return "a symbolic link";
  }
  if (S_ISFIFO(mode)) {
    return "a FIFO";
  }
  if (S_ISCHR(mode)) {
    return "a character device";
  }
  if (S_ISBLK(mode)) {
    return "a block device";
  }
  if (S_ISSOCK(mode)) {
    return "a socket";
  }
  return "not a regular file";
}

// Where the file goes: a new name or a regular file to replace in `directory`, never the
// program itself, nor anything the rename would put a file in place of; "-": standard output,
// when it is open, no terminal and not the program.
std::string Destination(const std::string& directory, std::string_view name,
                        const ProgramFile& program, PackerCalls& calls) {
  struct stat status = {};
  if (directory == "-") {
    if (calls.FileStatus(STDOUT_FILENO, &status) != 0 && errno == EBADF) {
      throw PackFailure{
          "-: standard output is closed; a file is written there only for a pipe "
          "or a file"};
    }
    if (calls.IsTerminal(STDOUT_FILENO) == 1) {
      throw PackFailure{
          "-: standard output is a terminal; a file is written there only for a "
          "pipe or a file"};
    }
    if (SameFile(status, program.Status())) {
      throw PackFailure{"-: standard output is " + Shown(program.Path()) +
                        " itself; it stays as it is"};
    }
    return directory;
  }
  std::string output = directory + (directory.ends_with('/') ? "" : "/") + std::string(name);
  const std::string shown = Shown(output);
  if (calls.LinkStatus(output.c_str(), &status) != 0) {
    if (errno != ENOENT) {
      throw PackFailure{shown + ": cannot replace: " + std::strerror(errno)};
    }
    return output;
  }
  if (S_ISDIR(status.st_mode)) {
    throw PackFailure{shown + ": cannot replace: " + std::strerror(EISDIR)};
  }
  if (!S_ISREG(status.st_mode)) {
    throw PackFailure{shown + ": is " + KindOf(status.st_mode) +
                      "; only a regular file is replaced, and it stays as it is"};
  }
  if (SameFile(status, program.Status())) {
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
  OutputProgram out(Destination(directory, carried.outputName, file, calls), calls, kFileMode);
  DecodedFileCalls decodedCalls(out);
  services::OutputFile files(decodedCalls);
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
  decodedCalls.Flush();
  out.Commit();
}

}  // namespace tepimola::tools
