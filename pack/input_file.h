#pragma once

// The file the packer reads, in large pieces, with what the system says about it. Each
// system's half is in its folder (pack/posix/input_file.cpp, pack/windows/input_file.cpp).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "pack/file_status.h"
#include "pack/packer_calls.h"

namespace tepimola::tools {

class InputFile {
 public:
  // Opens `path` for reading through `calls`; a refusal or a directory throws PackFailure.
  InputFile(std::string path, PackerCalls& calls);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  const FileStatus& Status() const { return status_; }
  const std::string& Path() const { return path_; }
  // Fills `into` as far as the file goes: fewer bytes only at its end.
  std::size_t Read(std::span<unsigned char> into);
  // Whether a plain file still has the size, the modification time and the status-change time
  // it had when opened, and `read` bytes were read of it: else what was packed is no state the
  // file was ever in. Anything but a plain file (a pipe, a device) has nothing to compare and
  // stays as it was.
  bool UnchangedAfterReading(std::uintmax_t read) const;

 private:
  std::string path_;
  PackerCalls& calls_;
  std::intptr_t handle_ = -1;  // the system's descriptor or handle; -1: none
  FileStatus status_;
};

}  // namespace tepimola::tools
