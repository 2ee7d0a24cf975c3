#pragma once

// The packed program as it is written: a temporary file beside OUTPUT, created with mode 0777
// less the umask, renamed over OUTPUT only when complete. Until then OUTPUT is untouched, and a
// failure, or SIGINT, SIGTERM or SIGHUP, removes the temporary file.

#include <string>
#include <string_view>

namespace tepimola::tools {

class OutputProgram {
 public:
  // Creates the temporary file; a refusal throws PackFailure naming OUTPUT.
  explicit OutputProgram(std::string output);
  OutputProgram(const OutputProgram&) = delete;
  OutputProgram& operator=(const OutputProgram&) = delete;
  // Removes the temporary file unless Commit succeeded.
  ~OutputProgram();

  void Write(std::string_view bytes);
  // Closes the file and renames it to OUTPUT.
  void Commit();

 private:
  std::string output_;
  std::string temporary_;
  int fd_ = -1;
};

}  // namespace tepimola::tools
