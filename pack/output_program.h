#pragma once

// The packed program (or a file --extract writes) as it is written: under OUTPUT's name only
// when complete and on the disk, OUTPUT untouched until then, nothing left behind by a refusal
// or an interrupt; for "-", standard output, as the bytes come. How each system does it is
// its half's (pack/posix/output_program.cpp, pack/windows/output_program.cpp).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pack/packer_calls.h"

namespace tepimola::tools {

// A program is made runnable where the system has such a mode; a file is not.
enum class OutputKind { kProgram, kFile };

class OutputProgram {
 public:
  // Makes the file to write through `calls`; a refusal throws PackFailure naming OUTPUT.
  OutputProgram(std::string output, PackerCalls& calls, OutputKind kind = OutputKind::kProgram);
  OutputProgram(const OutputProgram&) = delete;
  OutputProgram& operator=(const OutputProgram&) = delete;
  // Removes what was written unless Commit succeeded.
  ~OutputProgram();

  void Write(std::string_view bytes);
  // Writes over bytes written before, at offset `at`. Standard output is left as it went out.
  void WriteAt(std::uint64_t at, std::string_view bytes);
  // Puts the file on the disk and gives it OUTPUT's name, then its directory's entry.
  void Commit();

 private:
  class Half;  // the system's own state and steps
  std::unique_ptr<Half> half_;
};

}  // namespace tepimola::tools
