#pragma once

// The carried file as the program's own output file writes it (services/file/output_file.h:
// its checks of the name, its blocks of 4096 bytes, its close), with the bytes going to the
// packer's own output instead of the current directory: below the program's seam, the one file
// it opens is the OutputProgram given. Nothing else of the system is reached through it. Each
// system's half is in its folder, below that system's seam of the program.

#include <memory>

#include "pack/output_program.h"

namespace tepimola::services {
class SystemCalls;
}  // namespace tepimola::services

namespace tepimola::tools {

class DecodedFile {
 public:
  explicit DecodedFile(OutputProgram& out);
  DecodedFile(const DecodedFile&) = delete;
  DecodedFile& operator=(const DecodedFile&) = delete;
  ~DecodedFile();

  // The seam the program's output file is made with.
  services::SystemCalls& Calls();
  // The bytes still gathered for OUTPUT, written to it.
  void Flush();

 private:
  class Seam;
  std::unique_ptr<Seam> seam_;
};

}  // namespace tepimola::tools
