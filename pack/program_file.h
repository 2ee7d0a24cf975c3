#pragma once

// A packed program read whole for --check and --extract, never run: opened and mapped read-only
// through the packer's seam. Only a regular file is read: its status is asked by name first, so
// a directory, a FIFO, a device or a socket is refused by its kind and never opened; the file
// then opened must be that same regular file. Each system's half is in its folder.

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
  // Whether the file is still what it was when opened, once its bytes are read: not cut short
  // under the mapping, its size and times as they were. Throws PackFailure when its status
  // cannot be read.
  bool Unchanged() const;
  const FileStatus& Status() const { return status_; }
  const std::string& Path() const { return path_; }

 private:
  // The open file, kept to the end for its status after the reading; each system closes it.
  struct Held {
    PackerCalls& calls;
    std::intptr_t handle = -1;
    ~Held();
  };

  std::string path_;
  PackerCalls& calls_;
  Held held_{calls_};
  FileStatus status_;
  std::string_view bytes_;
  const void* mapped_ = nullptr;
  // What the system keeps the mapping by, where it needs one (Windows).
  [[maybe_unused]] std::intptr_t mapping_ = -1;
};

}  // namespace tepimola::tools
