#pragma once

// A packed program read whole for --check and --extract, never run: opened and mapped read-only
// through the packer's seam. Only a regular file is read: a directory, a FIFO, a device or a
// socket is refused without a byte read (a FIFO without a writer does not block the open).
// Each system's half is in its folder.

#include <cstdint>
#include <string>
#include <string_view>

#include "pack/file_status.h"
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
  const FileStatus& Status() const { return status_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  PackerCalls& calls_;
  FileStatus status_;
  std::string_view bytes_;
  const void* mapped_ = nullptr;
  // What the system keeps the mapping by, where it needs one (Windows).
  [[maybe_unused]] std::intptr_t mapping_ = -1;
};

}  // namespace tepimola::tools
