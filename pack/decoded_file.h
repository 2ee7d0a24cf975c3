#pragma once

// The carried file as the program's own output file writes it (services/file/output_file.h:
// its checks of the name, its blocks of 4096 bytes, its close), with the bytes going to the
// packer's own output instead of the current directory: below the program's seam, the one file
// it opens is the OutputProgram given. Nothing else of the system is reached through it.

#include <cstddef>
#include <string>

#include "pack/output_program.h"
#include "services/system/posix/system_calls.h"

namespace tepimola::tools {

class DecodedFileCalls final : public services::PosixSystemCalls {
 public:
  explicit DecodedFileCalls(OutputProgram& out);

  // The bytes still gathered for OUTPUT, written to it.
  void Flush();

  int Open(const char* path, int flags, mode_t mode) override;
  ssize_t Write(int fd, const void* data, std::size_t size) override;
  off_t Seek(int fd, off_t offset, int whence) override;
  int Truncate(int fd, off_t length) override;
  int Close(int fd) override;
  int Lock(int fd, int operation) override;
  int FileStatus(int fd, struct stat* status) override;
  int LinkStatus(const char* path, struct stat* status) override;
  char* CurrentDirectory(char* buffer, std::size_t size) override;

 private:
  OutputProgram& out_;
  // The program's blocks gathered into larger writes: one system call for each megabyte.
  std::string gathered_;
  off_t written_ = 0;
  bool opened_ = false;
};

}  // namespace tepimola::tools
