#pragma once

// A packed program read whole for --check and --extract, never run: opened and mapped read-only
// through the packer's seam. Only a regular file is read: a directory, a FIFO, a device or a
// socket is refused without a byte read (a FIFO without a writer does not block the open).

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "pack/packer_calls.h"

namespace tepimola::tools {

class ProgramFile {
 public:
  // A refusal throws PackFailure naming `path` (as Shown shows it) and what is wrong.
  ProgramFile(std::string path, PackerCalls& calls);
  ProgramFile(const ProgramFile&) = delete;
  ProgramFile& operator=(const ProgramFile&) = delete;
  ~ProgramFile();

  std::string_view Bytes() const { return bytes_; }
  const struct stat& Status() const { return status_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  PackerCalls& calls_;
  struct stat status_ = {};
  std::string_view bytes_;
  void* mapped_ = nullptr;
};

}  // namespace tepimola::tools
